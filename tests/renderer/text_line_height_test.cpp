// Text nodes space their lines by the text style's line height, measured on the laid-out controls.
#include "studio_fixture.h"

#include "renderer/theme.h"
#include "support/temp_support_dir.h"

#include <QFontMetricsF>
#include <QLabel>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

Json lineColumn(Json children) {
  return {{"type", "column"}, {"id", "root"}, {"gap", 0}, {"children", std::move(children)}};
}

int contentHeight(QWidget* w) {
  const QMargins m = w->contentsMargins();
  return w->height() - m.top() - m.bottom();
}

TEST(TextLineHeightTest, ThreeLinesTakeTheirLineHeight) {
  test::TempSupportDir support;
  StudioFixture f(QSize(600, 500));
  const std::string threeLines = "first line\nsecond line\nthird line";
  const double body = ThemeSetup{}.bodySize;
  f.render(lineColumn({{{"type", "text"}, {"id", "plain"}, {"value", threeLines}},
                   {{"type", "selectableText"}, {"id", "sel"}, {"value", threeLines}},
                   {{"type", "text"}, {"id", "head"}, {"value", threeLines}, {"style", "heading"}},
                   {{"type", "text"},
                    {"id", "boldMap"},
                    {"value", threeLines},
                    {"style", {{"fontSize", ThemeSetup{}.headingSize}, {"fontWeight", "bold"}}}}}));

  // The same three lines at a line height of 1.0: a plain label with the node's font.
  QLabel reference(QString::fromStdString(threeLines));
  reference.setFont(f.control("plain")->font());
  const int unspaced = reference.sizeHint().height();
  const double lineSpacing = QFontMetricsF(f.control("plain")->font()).height();
  EXPECT_EQ(f.control("plain")->font().pixelSize(), static_cast<int>(body));

  for (const char* id : {"plain", "sel"}) {
    QWidget* w = f.control(id);
    ASSERT_NE(w, nullptr) << id;
    EXPECT_GT(contentHeight(w), unspaced + 3) << id;
    EXPECT_GE(contentHeight(w), static_cast<int>(3 * lineSpacing * 1.25) - 1) << id;
    EXPECT_LE(contentHeight(w), static_cast<int>(std::ceil(3 * lineSpacing * 1.25)) + 2) << id;
    EXPECT_EQ(qobject_cast<QLabel*>(w)->text(), QString::fromStdString(threeLines)) << id;
  }
  // Same font, heading spacing 1.2 against a style map's 1.25.
  EXPECT_EQ(f.control("head")->font(), f.control("boldMap")->font());
  EXPECT_LT(contentHeight(f.control("head")), contentHeight(f.control("boldMap")));

  // A changed text is laid out again with the same spacing.
  f.render(lineColumn({{{"type", "text"}, {"id", "plain"}, {"value", "one line"}}}));
  EXPECT_LT(contentHeight(f.control("plain")), static_cast<int>(lineSpacing * 1.25) + 3);
  EXPECT_GE(contentHeight(f.control("plain")), static_cast<int>(lineSpacing * 1.25) - 1);
}

}  // namespace
}  // namespace korvane
