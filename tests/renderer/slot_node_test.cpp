// The slot node: no space without children, and a column whose children keep their controls when
// the view rebuilds.
#include "studio_fixture.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// The title is the only thing that differs between two calls with the same children, so a second
// render changes the page around the slot but not the slot's content.
Json slotRoot(Json children, const std::string& title) {
  return Json{{"type", "column"},
              {"id", "root"},
              {"children",
               Json::array({Json{{"type", "text"}, {"id", "title"}, {"value", title}},
                            Json{{"type", "slot"}, {"id", "main"}, {"children", std::move(children)}}})}};
}

// The empty slot still has a control that can be found by its id; only its size is zero.
TEST(SlotNodeTest, AnEmptySlotTakesNoSpace) {
  StudioFixture f(QSize(400, 300));
  f.render(slotRoot(Json::array(), "Title"));
  ASSERT_NE(f.control("main"), nullptr);
  EXPECT_EQ(f.control("main")->size(), QSize(0, 0));
}

TEST(SlotNodeTest, ChildrenStackAtTheSlotsWidthAndKeepTheirControls) {
  StudioFixture f(QSize(400, 300));
  const Json children = Json::array({Json{{"type", "input"}, {"id", "name"}}, Json{{"type", "input"}, {"id", "url"}}});
  f.render(slotRoot(children, "Title"));
  QWidget* slot = f.control("main");
  QWidget* name = f.control("name");
  QWidget* url = f.control("url");
  ASSERT_TRUE(slot && name && url);
  EXPECT_LT(f.rectOf("name").bottom(), f.rectOf("url").top());
  EXPECT_EQ(name->width(), slot->width());
  f.render(slotRoot(children, "Another title"));
  // Comparing pointers proves that the same widgets are reused. Newly made inputs would lose typed
  // text and focus on each rebuild.
  EXPECT_EQ(f.control("name"), name);
  EXPECT_EQ(f.control("url"), url);
}

}  // namespace
}  // namespace korvane
