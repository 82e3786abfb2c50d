// Layout nodes checked on real widget geometry: rows (wrapping, flexible, fixed), columns with gaps,
// responsive column grids, fixed cell grids, panels with width limits, and cards built from keys.
#include "studio_fixture.h"

#include "renderer/node_values.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// The id goes on the column, while the inner grid gets the id plus ".g". That grid has one column
// and a single hidden child, so its one row of cellHeight gives the box its height without any
// visible content.
Json box(const std::string& id, int height = 30) {
  // A fixed-height column stands in for any child; its natural width is 0.
  return {{"type", "column"}, {"id", id}, {"children", Json::array({{{"type", "grid"}, {"id", id + ".g"}, {"columns", 1},
                                                                     {"cellHeight", height}, {"children",
                                                                      Json::array({{{"type", "hidden"}}})}}})}};
}

Json label(const std::string& id, const std::string& text) { return {{"type", "text"}, {"id", id}, {"value", text}}; }

// The explicit limits let widths from 80 to 1600 through unchanged; with the defaults, PanelWidths
// shows 50 raised to 180 and 2000 cut to 900.
Json within(int width, Json child) {
  // A panel of an exact width around the node under test (padding 0, so the content is that wide).
  return {{"type", "panel"}, {"id", "host"}, {"width", width}, {"minWidth", 80}, {"maxWidth", 1600},
          {"padding", 0}, {"children", Json::array({std::move(child)})}};
}

TEST(LayoutNodesTest, NonWrappingRowSharesFlexAndKeepsFixedWidths) {
  StudioFixture f(QSize(1000, 400));
  f.render({{"type", "row"},
            {"id", "root"},
            {"children", Json::array({within(600, {{"type", "row"}, {"id", "r"}, {"wrap", false},
                                                   {"children", Json::array({
                                                       {{"type", "panel"}, {"id", "two"}, {"flex", 2}},
                                                       {{"type", "panel"}, {"id", "one"}, {"flex", 1}},
                                                       {{"type", "panel"}, {"id", "fixed"}, {"width", 120}, {"minWidth", 80}},
                                                   })}})})}});
  // The fixed panel keeps its 120 pixels, and the flexible ones stand 2 to 1: 300 and 150.
  EXPECT_EQ(f.rectOf("fixed").width(), 120);
  EXPECT_EQ(f.rectOf("two").width(), 300);
  EXPECT_EQ(f.rectOf("one").width(), 150);
  // QRect::right() is the last pixel inside the rectangle, so left equal to right plus one means
  // the two panels touch.
  EXPECT_EQ(f.rectOf("one").left(), f.rectOf("two").right() + 1);
}

TEST(LayoutNodesTest, InputsInARowTakeTheFreeWidth) {
  StudioFixture f(QSize(1000, 400));
  f.render(within(500, {{"type", "row"}, {"id", "workspaceToolbar"}, {"wrap", false}, {"gap", 10},
                        {"children", Json::array({{{"type", "panel"}, {"id", "w"}, {"width", 190}},
                                                  {{"type", "input"}, {"id", "in"}}})}}));
  // The input has no flex key and still takes what the fixed panel and one gap leave: 500 - 190 -
  // 10 = 300.
  EXPECT_EQ(f.rectOf("in").width(), 500 - 190 - 10);
}

TEST(LayoutNodesTest, RowWrapsUnlessWrapIsFalse) {
  StudioFixture f(QSize(1000, 400));
  Json children = Json::array();
  for (int i = 0; i < 4; ++i) children.push_back({{"type", "panel"}, {"id", "c" + std::to_string(i)}, {"width", 200}});
  // Two panels need 200 + 4 + 200 = 404 and fit in 500; a third would need 608, so c2 starts a
  // second line at the left edge of c0.
  f.render(within(500, {{"type", "row"}, {"id", "r"}, {"gap", 4}, {"children", children}}));
  EXPECT_EQ(f.rectOf("c1").top(), f.rectOf("c0").top());
  EXPECT_GT(f.rectOf("c2").top(), f.rectOf("c0").top());
  EXPECT_EQ(f.rectOf("c2").left(), f.rectOf("c0").left());

  // Without wrapping the four panels need at least 800 pixels in a host of 500, yet they must stay
  // on one line.
  f.render(within(500, {{"type", "row"}, {"id", "r"}, {"wrap", false}, {"children", children}}));
  EXPECT_EQ(f.rectOf("c3").top(), f.rectOf("c0").top());
}

TEST(LayoutNodesTest, ColumnGaps) {
  struct Case {
    const char* what;
    // Keys merged over the plain column, so each case changes just the gap setting; an empty
    // object leaves the default in force.
    Json extra;
    int gap;
  };
  const Case cases[] = {
      {"default", Json::object(), 6},
      {"zero", {{"gap", 0}}, 0},
      {"style gap", {{"style", {{"gap", 10}}}}, 10},
      {"text gap counts as absent", {{"gap", "10"}}, 6},
  };
  for (const auto& c : cases) {
    StudioFixture f;
    Json column = {{"type", "column"}, {"id", "col"}, {"children", Json::array({box("a"), box("b"), box("c")})}};
    column.update(c.extra);
    f.render(within(400, column));
    // bottom() is the last pixel row of the upper box, so the extra 1 turns the difference into
    // the count of empty rows between the boxes.
    EXPECT_EQ(f.rectOf("b").top() - f.rectOf("a").bottom() - 1, c.gap) << c.what;
    // The boxes have no natural width, so 400 shows that the column stretches its children to its
    // full width.
    EXPECT_EQ(f.rectOf("a").width(), 400) << c.what;
  }
}

TEST(LayoutNodesTest, ResponsiveColumnGrid) {
  struct Case {
    const char* what;
    int width;
    // Held as Json so that a case can pass the column count as text, which is accepted here
    // although a text gap is not.
    Json columns;
    int cellWidth;
    bool sideBySide;
  };
  // Widths follow from the default gap of 6: two columns give (500 - 6) / 2 = 247, and three give
  // (700 - 12) / 3 = 229 after rounding down. Requests for five or seven columns end up as three,
  // and a width of 300 falls back to one full-width column.
  const Case cases[] = {
      {"two columns of 247", 500, 2, 247, true},
      {"one column when narrow", 300, 3, 300, false},
      {"five is three", 700, 5, 229, true},
      {"text seven is three", 700, "7", 229, true},
  };
  for (const auto& c : cases) {
    StudioFixture f;
    f.render(within(c.width, {{"type", "column"}, {"id", "col"}, {"columns", c.columns},
                              {"children", Json::array({box("a"), box("b"), box("c")})}}));
    EXPECT_EQ(f.rectOf("a").width(), c.cellWidth) << c.what;
    EXPECT_EQ(f.rectOf("b").top() == f.rectOf("a").top(), c.sideBySide) << c.what;
  }
}

TEST(LayoutNodesTest, FixedCellGrid) {
  StudioFixture f;
  Json cells = Json::array();
  for (int i = 0; i < 4; ++i) cells.push_back(box("g" + std::to_string(i)));
  // Four columns are asked for, but two cells of 190 with a gap of 12 take 392 while three would
  // take 594, so a width of 500 holds two per row.
  f.render(within(500, {{"type", "grid"}, {"id", "grid"}, {"columns", 4}, {"gap", 12}, {"minCellWidth", 190},
                        {"children", cells}}));
  EXPECT_EQ(f.rectOf("g1").top(), f.rectOf("g0").top());
  EXPECT_EQ(f.rectOf("g2").left(), f.rectOf("g0").left());
  // The grid sets the cell height, not the child: the boxes ask for 30 and get 270 when no
  // cellHeight is given. The second row therefore starts at 270 + 12 = 282, and two rows end at
  // 552.
  EXPECT_EQ(f.rectOf("g0").height(), 270);
  EXPECT_EQ(f.rectOf("g2").top() - f.rectOf("g0").top(), 282);
  EXPECT_EQ(f.rectOf("grid").height(), 552);

  // With the default gap and minimum cell width, 600 pixels hold three of the four requested
  // columns, so g3 opens the second row.
  f.render(within(600, {{"type", "grid"}, {"id", "grid"}, {"columns", 4}, {"children", cells}}));
  EXPECT_EQ(f.rectOf("g2").top(), f.rectOf("g0").top());
  EXPECT_EQ(f.rectOf("g3").left(), f.rectOf("g0").left());
}

TEST(LayoutNodesTest, PanelWidths) {
  struct Case {
    Json node;
    // An empty value means the node gets no constrained width: either flex takes precedence over
    // the width, or the width is text that is not a number.
    std::optional<double> width;
  };
  // Numeric text counts as a width. A node's own limits replace the defaults but are bounded
  // themselves: a maximum of 5000 still yields 1600, and a minimum of 40 still yields 80. When the
  // minimum exceeds the maximum, the result is 1000, neither limit as given.
  const Case cases[] = {
      {{{"width", "320"}}, 320},
      {{{"width", 2000}}, 900},
      {{{"width", 300}, {"flex", 1}}, std::nullopt},
      {{{"width", 50}}, 180},
      {{{"width", 2000}, {"maxWidth", 5000}}, 1600},
      {{{"width", 50}, {"minWidth", 40}}, 80},
      {{{"width", 950}, {"minWidth", 1200}, {"maxWidth", 500}}, 1000},
      {{{"width", "wide"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(constrainedPanelWidth(c.node), c.width) << c.node.dump();

  StudioFixture f(QSize(1200, 500));
  f.render({{"type", "row"},
            {"id", "root"},
            {"children", Json::array({{{"type", "panel"}, {"id", "p"}, {"width", "320"}},
                                      {{"type", "panel"}, {"id", "mainPanel"}, {"flex", 1}, {"width", 100}}})}});
  EXPECT_EQ(f.rectOf("p").width(), 320);
  // Flex overrides the width of 100, so the panel fills 1200 - 320 = 880.
  EXPECT_EQ(f.rectOf("mainPanel").width(), 880);
  EXPECT_EQ(f.rectOf("p").height(), 500);
}

TEST(LayoutNodesTest, CardFromKeys) {
  StudioFixture f;
  f.render(within(400, {{"type", "card"}, {"id", "card"}, {"title", "Title"},
                        {"items", Json::array({label("inner", "node"), nullptr, 42})}}));
  QWidget* card = f.control("card");
  ASSERT_NE(card, nullptr);
  QStringList texts;
  // Direct children only, so the labels must sit in the card itself: the title first, then the
  // items in order. The null item adds no label, and the bare number is shown as text.
  for (auto* l : card->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) texts << l->text();
  EXPECT_EQ(texts, (QStringList{"Title", "node", "42"}));
}

TEST(LayoutNodeValuesTest, ColoursAndRadii) {
  EXPECT_EQ(parseNodeColour(nullptr), std::nullopt);
  const Json fff = "#FFF";
  // Three digits are not doubled as in CSS; the result has full blue but zero alpha.
  EXPECT_EQ(parseNodeColour(&fff)->alpha(), 0);
  EXPECT_EQ(parseNodeColour(&fff)->blue(), 0xFF);
  // With eight digits the alpha comes first, so 80 is the opacity and FF the red.
  const Json halfRed = "#80FF0000";
  EXPECT_EQ(*parseNodeColour(&halfRed), QColor(255, 0, 0, 0x80));
  const Json bad = "#GG0000";
  EXPECT_EQ(parseNodeColour(&bad), std::nullopt);
  // Surrounding spaces and a repeated hash sign are tolerated, and six digits give an opaque
  // colour.
  const Json spaced = "  ##4f46e5 ";
  EXPECT_EQ(*parseNodeColour(&spaced), QColor(0x4f, 0x46, 0xe5));

  const Json root = {{"theme", {{"shape", {{"buttonRadius", 4}, {"radius", "7"}}}}}};
  // The lookup goes from the node's own radius to the named theme key, then to the theme's general
  // radius, and ends at 10 for a button when there is no theme. Numeric text works at both the
  // node and the theme level.
  EXPECT_EQ(radiusValueFor(Json::object(), root, "buttonRadius"), 4);
  EXPECT_EQ(radiusValueFor(Json::object(), root, "cardRadius"), 7);
  EXPECT_EQ(radiusValueFor({{"radius", "12"}}, root, "cardRadius"), 12);
  // An unreadable radius falls through to the theme's 7; the node's borderRadius of 3 is not used
  // in its place.
  EXPECT_EQ(radiusValueFor({{"radius", "x"}, {"borderRadius", 3}}, root, "cardRadius"), 7);
  EXPECT_EQ(radiusValueFor(Json::object(), Json::object(), "buttonRadius"), 10);
}

TEST(LayoutNodeValuesTest, TextStyles) {
  const ThemeSetup theme = defaultThemeSetup();
  EXPECT_EQ(nodeTextStyle({{"style", {{"fontWeight", 700}}}}, theme).fontWeight, 700);
  // Unlike radii and panel widths, font weight and size must be real numbers: text leaves the
  // defaults of 400 and 14.
  EXPECT_EQ(nodeTextStyle({{"style", {{"fontWeight", "600"}}}}, theme).fontWeight, 400);
  EXPECT_EQ(nodeTextStyle({{"style", {{"fontSize", "18"}}}}, theme).fontSize, 14);
  // Here style is a name rather than an object. An explicit colour replaces the muted one, and the
  // named style leaves the weight unset.
  const NodeTextStyle muted = nodeTextStyle({{"style", "muted"}, {"color", "#ef4444"}}, theme);
  EXPECT_EQ(muted.colour, QColor(0xef, 0x44, 0x44));
  EXPECT_FALSE(muted.fontWeight);
  // Without an explicit colour, muted text is drawn at about 65 percent opacity; the tolerance
  // allows for rounding in the stored alpha.
  EXPECT_NEAR(nodeTextStyle({{"style", "muted"}}, theme).colour.alphaF(), 0.65, 0.01);
  // The foreground key sets the colour just as color does, while size and line height still come
  // from the heading style.
  const NodeTextStyle heading = nodeTextStyle({{"style", "heading"}, {"foreground", "#00ff00"}}, theme);
  EXPECT_EQ(heading.colour, QColor(0, 255, 0));
  EXPECT_EQ(heading.fontSize, 20);
  EXPECT_DOUBLE_EQ(heading.lineHeight, 1.2);
}

}  // namespace
}  // namespace korvane
