// Row decoration on real pixels: padding, background, and border lines only along the edges asked for.
#include "studio_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Pairs the keys added to one row with what they should draw. A border line takes no room, so the
// line cases expect (0, 0) as childOffset. The other offsets equal the left and top padding.
struct Case {
  const char* name;
  Json keys;
  bool topLine;
  bool bottomLine;
  QPoint childOffset;
};

TEST(RowBoxTest, DecorationFollowsTheRowKeys) {
  const QColor red(0xff, 0, 0);
  const Case cases[] = {
      {"border colour alone draws nothing", {{"borderColor", "#ff0000"}}, false, false, {0, 0}},
      {"bottom line", {{"borderColor", "#ff0000"}, {"borderBottom", true}}, false, true, {0, 0}},
      {"top line from the style", {{"borderColor", "#ff0000"}, {"style", {{"borderTop", true}}}}, true, false, {0, 0}},
      {"padding on both axes", {{"padding", 5}}, false, false, {5, 5}},
      {"horizontal padding only", {{"paddingX", 12}}, false, false, {12, 0}},
      {"style padding when the node has none", {{"style", {{"paddingY", 7}}}}, false, false, {0, 7}},
  };
  for (const Case& c : cases) {
    test::StudioFixture f(QSize(400, 200));
    Json row = {{"type", "row"}, {"id", "decorated"}, {"wrap", false},
                {"children", Json::array({{{"type", "text"}, {"id", "inside"}, {"value", "x"}}})}};
    // The case's keys go on last, so they add to or overwrite those of the base row, with `style`
    // as a nested object.
    for (const auto& [key, value] : c.keys.items()) row[key] = value;
    f.render({{"type", "column"}, {"id", "page"}, {"children", Json::array({row})}});

    QWidget* control = f.control("decorated");
    // A failure here leaves the whole test, not just this case, because the lines below use the
    // pointer.
    ASSERT_NE(control, nullptr) << c.name;
    const QImage picture = control->grab().toImage();
    const int mid = picture.width() / 2;
    // Comparing two booleans checks both directions: a missing line fails, and so does a line that
    // was not asked for.
    EXPECT_EQ(picture.pixelColor(mid, 0) == red, c.topLine) << c.name;
    EXPECT_EQ(picture.pixelColor(mid, picture.height() - 1) == red, c.bottomLine) << c.name;
    EXPECT_NE(picture.pixelColor(0, picture.height() / 2), red) << c.name << ": never a line at the sides";
    // Subtracting the corners removes the row's own place in the page, so paddingX 12 gives (12,
    // 0).
    EXPECT_EQ(f.rectOf("inside").topLeft() - f.rectOf("decorated").topLeft(), c.childOffset) << c.name;
  }
}

TEST(RowBoxTest, BackgroundFillsTheRow) {
  test::StudioFixture f(QSize(400, 200));
  f.render({{"type", "column"},
            {"id", "page"},
            {"children", Json::array({{{"type", "row"},
                                       {"id", "filled"},
                                       {"wrap", false},
                                       {"background", "#00ff00"},
                                       {"paddingY", 6},
                                       {"children", Json::array({{{"type", "text"}, {"value", "x"}}})}}})}});
  const QImage picture = f.control("filled")->grab().toImage();
  // Two pixels down lies inside the top padding of 6, above the text, so the sample meets the
  // background and not a glyph.
  EXPECT_EQ(picture.pixelColor(picture.width() - 2, 2), QColor(0, 0xff, 0));
}

}  // namespace
}  // namespace korvane
