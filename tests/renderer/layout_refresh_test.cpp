// Layouts keep the size hints of their controls between passes; a control whose content changes in
// place must still get the room it now needs.
#include "studio_fixture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json narrowColumn(const std::string& text) {
  return {{"type", "row"},
          {"id", "root"},
          {"children", Json::array({{{"type", "column"},
                                     {"id", "narrow"},
                                     {"width", 160},
                                     {"children", Json::array({{{"type", "text"}, {"id", "grows"}, {"value", text}},
                                                               {{"type", "text"}, {"id", "below"}, {"value", "x"}}})}}})}};
}

TEST(LayoutRefreshTest, AWrappedTextThatGrowsInPlacePushesItsSiblingDown) {
  test::StudioFixture f(QSize(600, 400));
  f.render(narrowColumn("short"));
  QWidget* grows = f.control("grows");
  const int before = f.rectOf("below").top();

  std::string longer;
  for (int i = 0; i < 12; ++i) longer += "several words ";
  f.render(narrowColumn(longer));
  ASSERT_EQ(f.control("grows"), grows) << "the text control is updated in place";
  EXPECT_GT(f.rectOf("grows").height(), 3 * f.rectOf("below").height());
  EXPECT_GE(f.rectOf("below").top(), f.rectOf("grows").bottom());
  EXPECT_GT(f.rectOf("below").top(), before);

  f.render(narrowColumn("short"));
  EXPECT_EQ(f.rectOf("below").top(), before);
}

// A text measured once on one line is measured again when its room shrinks and grows, unchanged.
TEST(LayoutRefreshTest, AnUnchangedTextWrapsAndUnwrapsWithItsRoom) {
  std::string words;
  for (int i = 0; i < 6; ++i) words += "several words ";
  const Json root = {{"type", "column"},
                     {"id", "root"},
                     {"children", Json::array({{{"type", "text"}, {"id", "wraps"}, {"value", words}},
                                               {{"type", "text"}, {"id", "below"}, {"value", "x"}}})}};
  test::StudioFixture f(QSize(900, 400));
  f.render(root);
  const int oneLine = f.rectOf("wraps").height();
  ASSERT_GT(oneLine, 0);

  f.view->setGeometry(0, 0, 160, 400);
  f.settle();
  EXPECT_GT(f.rectOf("wraps").height(), 2 * oneLine);
  EXPECT_GE(f.rectOf("below").top(), f.rectOf("wraps").bottom());

  f.view->setGeometry(0, 0, 900, 400);
  f.settle();
  EXPECT_EQ(f.rectOf("wraps").height(), oneLine);
}

}  // namespace
}  // namespace korvane
