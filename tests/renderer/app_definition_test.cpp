/*
 * Checks the functions that build and reshape the app's JSON definition, from the default tree and
 * its column counts to the right panel's accordions and the saved panel widths. Most tests take a
 * new default definition, change it in place through the function under test and then compare
 * parts by index or as compact text. Because the children are addressed by position, adding or
 * moving a default panel or button shifts the indexes used here. The in-place functions are also
 * given input they must leave alone.
 */
#include "plugins/app_definition.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvane {
namespace {

// Assigns through the pointer that rightPanelChildren returns into def, so the tree itself
// changes. The pointer is used without a null check, which relies on the default definition having
// a right panel with a child list.
Json definitionWithRightPanel(Json children) {
  Json def = defaultAppDefinition();
  *rightPanelChildren(def) = std::move(children);
  return def;
}

TEST(DefaultAppDefinition, HasTheThreePanelsInOrderAndIsFreshOnEveryCall) {
  Json def = defaultAppDefinition();
  // Keys are collected in iteration order, so the comparison checks their order as well as their
  // names. A map sorted by key would give layout, theme, title and fail.
  std::vector<std::string> keys;
  for (auto& [k, v] : def.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "theme", "layout"}));
  EXPECT_EQ(def["title"], "Korvane");
  EXPECT_EQ(def["theme"]["colors"]["primary"], "#4f46e5");
  EXPECT_EQ(def["theme"]["typography"]["bodySize"], 14);
  const Json& panels = def["layout"]["children"];
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0]["id"], "leftSidebar");
  EXPECT_EQ(panels[1]["id"], "mainPanel");
  EXPECT_EQ(panels[2]["id"], "rightPanel");
  EXPECT_TRUE(panels[1]["children"].empty());
  EXPECT_EQ(panels[0]["children"][2]["children"][2]["action"],
            (Json{{"type", "native"}, {"name", "scanPluginDirectory"}}));
  // Compact text pins the key order and each value of the row, so a changed default or a moved key
  // shows up here.
  EXPECT_EQ(dumpCompact(panels[0]["children"][0]),
            R"({"type":"row","id":"workspaceToolbar","wrap":false,"align":"center","gap":4,"children":[)"
            R"({"type":"text","value":"WORKSPACE","flex":1,"fontSize":10},)"
            R"({"type":"button","id":"newRequestButton","text":"New Request","command":"core.request.new","height":28,"width":104,"marginX":0}]})");

  // Changes the first definition, then asks for another. Reading 320 there shows that the two
  // calls share no tree.
  def["layout"]["children"][0]["width"] = 1;
  EXPECT_EQ(defaultAppDefinition()["layout"]["children"][0]["width"], 320);
}

TEST(DeepCopyJson, SharesNothing) {
  Json original = defaultAppDefinition();
  Json copy = deepCopyJson(original);
  // The push goes several levels down, where a copy that shared nested nodes would also change the
  // original.
  copy["layout"]["children"][2]["children"].push_back(Json{{"id", "x"}});
  EXPECT_TRUE(original["layout"]["children"][2]["children"].empty());
}

TEST(ParseColumnCount, ClampsAndFallsBack) {
  struct Case {
    const char* name;
    Json value;
    int fallback;
    int expected;
  };
  // A number is cut to an integer and a text must be a whole integer once blanks are trimmed, so
  // 2.7 gives 2 while "2.5" takes the fallback. The outcome is held within 1 to 3, the fallback
  // included: 0 gives 1, and "x" with fallback 9 gives 3.
  const Case cases[] = {
      {"number", 2, 3, 2},
      {"numeric text", "3", 3, 3},
      {"text with blanks", " 2 ", 3, 2},
      {"above three", 7, 3, 3},
      {"zero", 0, 3, 1},
      {"negative text", "-4", 3, 1},
      {"letters", "abc", 3, 3},
      {"fraction as text", "2.5", 3, 3},
      {"fraction as number is truncated", 2.7, 3, 2},
      {"null takes fallback", nullptr, 3, 3},
      {"other fallback", nullptr, 1, 1},
      {"fallback is clamped", "x", 9, 3},
      {"boolean", true, 2, 2},
      {"huge digits", "99999999999999999999999", 3, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(parseColumnCount(c.value, c.fallback), c.expected) << c.name;
}

TEST(FindRightPanel, SearchesLayoutAndChildrenOnly) {
  Json def = defaultAppDefinition();
  ASSERT_NE(findRightPanelNode(def), nullptr);
  EXPECT_EQ((*findRightPanelNode(def))["width"], 320);

  Json inTabs{{"layout", {{"type", "tabs"}, {"tabs", Json::array({{{"id", "rightPanel"}}})}}}};
  EXPECT_EQ(findRightPanelNode(inTabs), nullptr);
  EXPECT_EQ(rightPanelChildren(inTabs), nullptr);

  // The node is found by its id alone, but the child list is null unless "children" is a list, so
  // finding the node doesn't mean its children can be used.
  Json childrenNotList{{"layout", {{"id", "rightPanel"}, {"children", "nope"}}}};
  EXPECT_NE(findRightPanelNode(childrenNotList), nullptr);
  EXPECT_EQ(rightPanelChildren(childrenNotList), nullptr);
}

TEST(WrapRightPanelPlugins, WrapsEachPluginInAnAccordion) {
  // The wrapper's id comes from the plugin's id, then its targetId, then its list position, as in
  // rightPanelPlugin2. "Accordion" is appended unless the id already ends with it, which is why
  // clockAccordion stays as it is.
  Json def = definitionWithRightPanel(Json::array({
      {{"type", "panel"}, {"id", "notes"}},
      {{"type", "panel"}, {"id", "clockAccordion"}, {"pluginName", "Clock"}, {"expanded", false}},
      {{"type", "text"}, {"value", "x"}},
      {{"type", "accordion"}, {"id", "keep"}},
      "not a map",
      {{"type", "panel"}, {"targetId", "t"}, {"pluginId", "p"}, {"pluginName", nullptr},
       {"helpTooltip", nullptr}, {"title", "Titled"}},
  }));
  wrapRightPanelPlugins(def);
  const Json& c = *rightPanelChildren(def);

  EXPECT_EQ(dumpCompact(c[0]),
            R"({"type":"accordion","id":"notesAccordion","targetId":"notesAccordion","title":"notes",)"
            R"("expanded":true,"children":[{"type":"panel","id":"notes"}]})");
  EXPECT_EQ(c[1]["id"], "clockAccordion");
  EXPECT_EQ(c[1]["children"][0]["id"], "clockAccordion");
  EXPECT_EQ(c[1]["title"], "Clock");
  EXPECT_EQ(c[1]["pluginName"], "Clock");
  EXPECT_EQ(c[1]["expanded"], false);
  EXPECT_EQ(c[2]["id"], "rightPanelPlugin2Accordion");
  EXPECT_EQ(c[2]["title"], "rightPanelPlugin2");
  EXPECT_EQ(c[3], (Json{{"type", "accordion"}, {"id", "keep"}}));
  EXPECT_EQ(c[4], "not a map");
  // A null pluginName is left out and the title falls back to "Titled", while a null helpTooltip
  // is carried over. The child's text is taken from the result, so this compares the wrapper's own
  // keys and their order.
  EXPECT_EQ(dumpCompact(c[5]),
            R"({"type":"accordion","id":"tAccordion","targetId":"tAccordion","title":"Titled",)"
            R"("pluginId":"p","helpTooltip":null,"expanded":true,"children":[)" +
                dumpCompact(c[5]["children"][0]) + "]}");

  // A second pass must change nothing, because entries that are already accordions are not wrapped
  // again.
  Json once = def;
  wrapRightPanelPlugins(def);
  EXPECT_EQ(def, once);
}

TEST(WrapRightPanelPlugins, LeavesADefinitionWithoutRightPanelAlone) {
  Json def{{"layout", {{"type", "row"}, {"id", "root"}, {"children", Json::array({{{"id", "x"}}})}}}};
  Json before = def;
  wrapRightPanelPlugins(def);
  EXPECT_EQ(def, before);
}

TEST(ApplyPanelWidths, SetsValidWidthsEverywhereUnderLayout) {
  Json def = defaultAppDefinition();
  def["layout"]["children"][1]["children"] =
      Json::array({{{"id", "leftSidebar"}, {"type", "panel"}}, {{"id", "other"}, {"width", 50}}});
  def["layout"]["children"][1]["extra"] = {{"nested", {{"id", "deep"}}}};
  // Finite numbers above zero are applied. Zero, negative, text and infinite widths leave the node
  // as it was, without adding a width key where there was none.
  Json data{{"workspacePanelWidths",
             {{"leftSidebar", 280},
              {"mainPanel", 0},
              {"rightPanel", -5},
              {"deep", 12.5},
              {"other", "100"},
              {"root", std::numeric_limits<double>::infinity()}}}};
  applyPanelWidths(data, def);
  const Json& panels = def["layout"]["children"];
  EXPECT_TRUE(panels[0]["width"].is_number_float());
  EXPECT_EQ(panels[0]["width"], 280.0);
  // A second node with the id leftSidebar gets the same width, so the walk doesn't stop at the
  // first match.
  EXPECT_EQ(panels[1]["children"][0]["width"], 280.0);
  EXPECT_EQ(panels[1]["children"][1]["width"], 50);
  EXPECT_EQ(panels[1]["extra"]["nested"]["width"], 12.5);
  EXPECT_FALSE(panels[1].contains("width"));
  EXPECT_EQ(panels[2]["width"], 320);
  EXPECT_FALSE(def["layout"].contains("width"));

  Json unchanged = defaultAppDefinition();
  applyPanelWidths(Json{{"workspacePanelWidths", "x"}}, unchanged);
  EXPECT_EQ(unchanged, defaultAppDefinition());
}

TEST(HasIdEqualTo, ComparesIdsAsText) {
  // The number 7 and the text "7" both match, while an object without an id and a plain text
  // don't.
  auto is7 = hasIdEqualTo("7");
  EXPECT_TRUE(is7(Json{{"id", 7}}));
  EXPECT_TRUE(is7(Json{{"id", "7"}}));
  EXPECT_FALSE(is7(Json{{"key", "7"}}));
  EXPECT_FALSE(is7(Json("7")));
  EXPECT_EQ(trimText("  a b \n"), "a b");
}

}  // namespace
}  // namespace korvane
