// An accordion's open state and its body's reveal survive every kind of rebuild (store notification,
// new definition, runtime registry change) in every kind of studio view, also for an accordion without
// an id, whose generated target id takes a new suffix at each build of a modal or drawer view.
#include "accordion_fixture.h"

#include "support/temp_support_dir.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json body(const std::string& prefix, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i)
    list.push_back({{"type", "text"}, {"id", prefix + std::to_string(i)}, {"value", prefix}});
  return list;
}

Json definition(const std::string& heading) {
  return {{"type", "column"},
          {"id", "root"},
          {"children",
           Json::array({{{"type", "text"}, {"id", "heading"}, {"value", heading}},
                        {{"type", "accordion"}, {"id", "logs"}, {"title", "Logs"}, {"expanded", true},
                         {"children", body("l", 40)}},
                        {{"type", "accordion"}, {"title", "Unnamed"}, {"expanded", true}, {"children", body("u", 1)}},
                        {{"type", "section"}, {"title", "Unnamed section"}, {"children", body("s", 1)}}})}};
}

AccordionControl* byTitle(test::AccordionFixture& f, const QString& title) {
  for (auto* a : f.view->findChildren<AccordionControl*>())
    if (a->titleText() == title && a->isVisibleTo(f.view)) return a;
  return nullptr;
}

class AccordionRoleTest : public ::testing::TestWithParam<StudioViewRole> {};

TEST_P(AccordionRoleTest, OpenStateAndRevealSurviveRebuilds) {
  test::TempSupportDir support;
  test::AccordionFixture f(GetParam());
  f.render(definition("First"));
  QPointer<AccordionControl> logs = f.accordion("logs");
  QPointer<AccordionControl> unnamed = byTitle(f, "Unnamed");
  QPointer<AccordionControl> section = byTitle(f, "Unnamed section");
  ASSERT_TRUE(logs && unnamed && section);
  f.advance(16);
  ASSERT_EQ(logs->bodyControls().size(), 4u);

  // The user closes the unnamed accordion and opens the closed section.
  QTest::mouseClick(unnamed->header(), Qt::LeftButton);
  QTest::mouseClick(section->header(), Qt::LeftButton);
  f.advance(260);
  ASSERT_FALSE(unnamed->headerOpen());
  ASSERT_TRUE(section->bodyVisible());
  const size_t revealed = logs->bodyControls().size();
  ASSERT_LT(revealed, 40u);

  // Everything that rebuilds the view, with no time passing for the reveal.
  f.store.notify();
  f.settle();
  f.view->setRoot(definition("Second"));
  f.settle();
  f.registry().setOverride("heading", {{"value", "Overridden"}});
  f.registry().setHidden("somethingElse", true);
  f.settle();

  EXPECT_EQ(f.accordion("logs"), logs.data()) << "the same control is kept";
  EXPECT_EQ(logs->bodyControls().size(), revealed) << "the reveal keeps its progress";
  AccordionControl* unnamedNow = byTitle(f, "Unnamed");
  ASSERT_NE(unnamedNow, nullptr);
  EXPECT_FALSE(unnamedNow->headerOpen());
  EXPECT_FALSE(unnamedNow->bodyVisible());
  AccordionControl* sectionNow = byTitle(f, "Unnamed section");
  ASSERT_NE(sectionNow, nullptr);
  EXPECT_TRUE(sectionNow->headerOpen());
  EXPECT_TRUE(sectionNow->bodyVisible());

  f.advance(1000);
  EXPECT_EQ(logs->bodyControls().size(), 40u);
}

std::string roleName(const ::testing::TestParamInfo<StudioViewRole>& info) {
  switch (info.param) {
    case StudioViewRole::main: return "Main";
    case StudioViewRole::modal: return "Modal";
    case StudioViewRole::drawer: return "Drawer";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryViewRole, AccordionRoleTest,
                         ::testing::Values(StudioViewRole::main, StudioViewRole::modal, StudioViewRole::drawer),
                         roleName);

}  // namespace
}  // namespace korvane
