// The right panel's plugin accordions: how each child becomes one accordion (wrappers, repeated
// headings and nested panels cleaned up), which plugins a search keeps, and the panel as drawn in the
// body and in the end drawer, with its search field and no-match text.
#include "renderer/accordion_node.h"
#include "renderer/right_panel_accordions.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "shell/workspace_drawers.h"
#include "shell/workspace_shell.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Feeds hand-written panel descriptions to the functions that shape and search the right panel's
// children, then shows the same kind of panel in real widgets. The first group of tests compares
// JSON with JSON and needs no window. The second group builds a view or a whole shell over a fresh
// store, lets the event loop settle after each change, and reads back the accordion titles that
// can be seen. Both drawn tests use the same panel, so the two titles expected in the body are
// also those expected in the drawer.
Json text(const std::string& value, Json extra = Json::object()) {
  Json node{{"type", "text"}, {"value", value}};
  // Keys in extra are written last, so they can add an id or style and would also replace type or
  // value.
  for (auto it = extra.begin(); it != extra.end(); ++it) node[it.key()] = it.value();
  return node;
}

// ---- turning children into accordions ----

TEST(RightPanelAccordions, ChildrenBecomeOnePluginAccordionEach) {
  // The wrapping case depends on this accordion having its own id and expanded: both must survive
  // while the title Inner gives way to the card's pluginName.
  const Json inner{{"type", "accordion"}, {"id", "inner"}, {"title", "Inner"}, {"expanded", true},
                   {"children", Json::array({text("x")})}};
  // Only the listed keys are compared, so a case stays valid when the result carries more. The id
  // is derived from the child's: samples becomes samplesAccordion, while a child that wraps one
  // accordion hands over that accordion's id unchanged.
  struct Case {
    const char* name;
    Json child;
    Json expected;  // the keys that must hold these values
  } cases[] = {
      {"a card of a plugin that starts collapsed",
       {{"type", "card"}, {"id", "samples"}, {"pluginId", "curl-code-samples-plugin"}, {"pluginName", "Code samples"},
        {"expanded", true}, {"children", Json::array({text("a")})}},
       {{"id", "samplesAccordion"}, {"title", "Code samples"}, {"expanded", false}, {"rightPanelPluginAccordion", true},
        {"type", "accordion"}, {"children", Json::array({text("a")})}}},
      {"a child without id", {{"type", "column"}, {"children", Json::array()}},
       {{"id", "rightPluginAccordion"}, {"title", "Plugin"}, {"expanded", false}}},
      {"a card wrapping one accordion keeps its id and expanded and takes the card's name",
       {{"type", "card"}, {"id", "outer"}, {"pluginName", "Named"}, {"children", Json::array({inner})}},
       {{"id", "inner"}, {"title", "Named"}, {"pluginName", "Named"}, {"expanded", true}}},
      {"a blank heading gives way to the next accordion's title",
       {{"type", "card"}, {"id", "c"},
        {"children", Json::array({text("  ", {{"style", "heading"}}), {{"type", "accordion"}, {"title", "From accordion"}}})}},
       {{"title", "From accordion"}}},
      {"no offered title: the child's own label", {{"type", "card"}, {"id", "c"}, {"label", "Labelled"}},
       {{"title", "Labelled"}, {"children", Json::array()}}},
      {"no offered title nor label: the id", {{"type", "row"}, {"id", "bare"}}, {{"title", "bare"}}},
      {"layout keys are copied, even null",
       {{"type", "column"}, {"id", "g"}, {"columns", 2}, {"gap", nullptr}},
       {{"columns", 2}, {"gap", nullptr}}},
      {"an accordion takes its pluginName as title",
       {{"type", "accordion"}, {"id", "a"}, {"title", "Old"}, {"pluginName", "New"}},
       {{"id", "a"}, {"title", "New"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json out = toRightPanelPluginAccordion(c.child);
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      // Presence is checked before the value, so an expected null such as gap has to be a key that
      // was really copied and not one that is absent.
      ASSERT_TRUE(out.contains(it.key())) << it.key() << " in " << out.dump();
      EXPECT_EQ(out[it.key()], it.value()) << it.key();
    }
  }
  // Input that is not an object, here a string and a list, gives an empty object instead of an
  // accordion.
  EXPECT_EQ(toRightPanelPluginAccordion("text"), Json::object());
  EXPECT_EQ(toRightPanelPluginAccordion(Json::array()), Json::object());
}

TEST(RightPanelAccordions, WrappersHeadingsAndNestedPanelsAreCleanedUp) {
  // The title repeated in other letter case and with a trailing blank is dropped.
  Json accordion{{"type", "accordion"}, {"id", "a"}, {"title", "Auth Helper"},
                 {"children", Json::array({text("auth helper "), text("body")})}};
  EXPECT_EQ(normaliseRightPanelAccordion(accordion)["children"], Json::array({text("body")}));

  // A single card around the content is unwrapped, a nested accordion flattened to a flat section.
  accordion["children"] = Json::array({{{"type", "card"},
                                        {"children", Json::array({text("x"), {{"type", "accordion"},
                                                                              {"expanded", true},
                                                                              {"children", Json::array()}}})}}});
  // The card disappears and its two children move up one level: the text x stays first and the
  // nested accordion becomes the second item.
  const Json out = normaliseRightPanelAccordion(accordion)["children"];
  ASSERT_EQ(out.size(), 2u);
  // The nested accordion had no title, so the section gets the default Section, and its expanded
  // key is gone because a flat section does not collapse.
  EXPECT_EQ(out[1], Json({{"type", "section"}, {"children", Json::array()}, {"title", "Section"},
                          {"collapsible", false}, {"flat", true}}));

  // A heading inside the first child goes; a first child left empty goes with it.
  const Json nested = Json::array({{{"type", "column"}, {"children", Json::array({text("Title"), text("rest")})}}});
  // The comparison ignores letter case, so Title matches title and only rest is left in the
  // column.
  EXPECT_EQ(dropDuplicateHeading(nested, "title")[0]["children"], Json::array({text("rest")}));
  EXPECT_EQ(dropDuplicateHeading(Json::array({{{"type", "column"}, {"children", Json::array({text("Title")})}}}), "title"),
            Json::array());
  // A null title has nothing to match, so the children come back unchanged.
  EXPECT_EQ(dropDuplicateHeading(nested, nullptr), nested);

  // Wrappers: a section holding one accordion gives the accordion's children; `columns` keeps it.
  const Json sectionWrap = Json::array(
      {{{"type", "section"}, {"children", Json::array({{{"type", "accordion"}, {"children", Json::array({text("deep")})}}})}}});
  // Two levels are peeled in one call: the section gives way to its accordion, and the accordion
  // to its children.
  EXPECT_EQ(unwrapSingleWrapper(sectionWrap), Json::array({text("deep")}));
  Json gridWrap = sectionWrap;
  gridWrap[0]["columns"] = 2;
  EXPECT_EQ(unwrapSingleWrapper(gridWrap), gridWrap);

  // Cards become flat sections; a section keeps an explicit flat value; `columns` stops the change.
  EXPECT_EQ(flattenNestedPanel(Json{{"type", "card"}, {"title", "C"}}),
            Json({{"type", "section"}, {"title", "C"}, {"collapsible", false}, {"flat", true}}));
  EXPECT_EQ(flattenNestedPanel(Json{{"type", "section"}, {"flat", false}})["flat"], false);
  EXPECT_EQ(flattenNestedPanel(Json{{"type", "card"}, {"columns", 2}})["type"], "card");
}

TEST(RightPanelAccordions, SearchMatchesTextsOfThePluginAndItsChildren) {
  // The word hidden is only in content, and this plugin also has children, so the search must miss
  // it here and find it in the later case that has content alone.
  const Json plugin{{"type", "card"},
                    {"pluginName", "Secret Vault"},
                    {"title", "Tokens"},
                    {"children", Json::array({text("Refresh interval")})},
                    {"content", {{"text", "hidden by children"}}}};
  // The search text is trimmed and compared without regard to case, so " refresh " finds Refresh
  // interval inside a child. Blank text matches everything, a bare list is searched item by item,
  // and a bare number does not match its own digits.
  struct Case {
    const char* search;
    Json value;
    bool matches;
  } cases[] = {
      {"", plugin, true},
      {"   ", plugin, true},
      {"TOKENS", plugin, true},
      {" refresh ", plugin, true},
      {"vault", plugin, false},  // the plugin's name is not searched
      {"hidden", plugin, false},  // content counts only without a children list
      {"hidden", {{"content", {{"label", "hidden here"}}}}, true},
      {"two", Json::array({text("one"), text("two")}), true},
      {"7", 7, false},
      {"on", {{"command", "plugin.run"}, {"targetId", nullptr}}, false},
      {"run", {{"command", "plugin.run"}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesRightPluginSearch(c.value, c.search), c.matches) << c.search << " " << c.value.dump();
}

// ---- the panel as drawn ----

Json rightPanel() {
  // The last child is a plain string, and the drawn tests expect no accordion for it: three
  // children, two titles. The text with the id tokenLine gives the view test a control to look up
  // inside the open accordion.
  return {{"type", "panel"},
          {"id", "rightPanel"},
          {"width", 320},
          {"children",
           Json::array({{{"type", "card"}, {"id", "auth"}, {"pluginName", "Auth helper"}, {"expanded", true},
                         {"children", Json::array({text("Token", {{"id", "tokenLine"}})})}},
                        {{"type", "column"}, {"id", "notes"}, {"title", "Notes"}, {"children", Json::array()}},
                        "not a map"})}};
}

// Accordions hidden below the root are left out, so a filtered plugin does not count even if its
// control still exists. The titles are sorted, which makes the comparison independent of the order
// of the controls; the tests using this therefore say nothing about the order on screen.
std::vector<QString> shownTitles(QWidget* root) {
  std::vector<QString> titles;
  for (auto* a : root->findChildren<AccordionControl*>())
    if (a->isVisibleTo(root)) titles.push_back(a->titleText());
  std::sort(titles.begin(), titles.end());
  return titles;
}

// Returns null both when the label does not exist and when it is hidden, so callers test only
// whether the user would see it.
QLabel* noMatch(QWidget* root) {
  for (auto* label : root->findChildren<QLabel*>())
    if (label->isVisibleTo(root) && label->text() == QString::fromUtf8(kNoRightPluginsMatch)) return label;
  return nullptr;
}

// Several passes let work that was posted while handling one pass run in the next. It does not
// wait for time to go by, so a timer due later would need a real wait.
void settleAccordions() {
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

TEST(RightPanelView, SearchFieldFiltersThePluginsAndTellsWhenNoneMatch) {
  // The registry is reached through a shared instance, so it is emptied at the start and end to
  // keep targets of one test out of the next.
  TargetRegistry::instance().clear();
  // The store is declared before the window because locals are destroyed in reverse order: the
  // window takes the view down with it while the store the view points to still exists.
  WorkspaceStore store;
  QWidget window;
  window.resize(400, 700);
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setGeometry(0, 0, 400, 700);
  window.show();
  view->setRoot(rightPanel());
  view->rebuildNow();
  settleAccordions();

  // The guarded pointer turns null if a rebuild deletes the field. Filtering must keep this same
  // field, or the user would lose focus and cursor while typing.
  QPointer<QLineEdit> search = view->findChild<QLineEdit*>(kRightPluginSearchKey);
  ASSERT_TRUE(search);
  EXPECT_EQ(search->placeholderText(), "Search plugins");
  QAction* clear = nullptr;
  for (QAction* action : search->actions())
    if (action->toolTip() == QString::fromUtf8(kRightPluginSearchClearTooltip)) clear = action;
  ASSERT_NE(clear, nullptr);
  EXPECT_FALSE(clear->isVisible());
  EXPECT_EQ(shownTitles(view), (std::vector<QString>{"Auth helper", "Notes"}));
  EXPECT_NE(view->controlForTarget("tokenLine"), nullptr) << "the open accordion shows its plugin's controls";

  // The text token is found in a child of Auth helper, whereas helper occurs only in the plugin's
  // name and so leaves no accordion and shows the no-match text.
  struct Case {
    const char* typed;
    std::vector<QString> titles;
    bool noMatchShown;
  } cases[] = {
      {"token", {"Auth helper"}, false},
      {"helper", {}, true},  // only the plugin's name says it
      {"   ", {"Auth helper", "Notes"}, false},
      {"zzz", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Selecting everything first makes the typed keys replace the previous search instead of
    // adding to it.
    search->selectAll();
    QTest::keyClicks(search, c.typed);
    settleAccordions();
    EXPECT_EQ(view->findChild<QLineEdit*>(kRightPluginSearchKey), search.data()) << "the field is kept";
    EXPECT_EQ(search->text(), c.typed);
    // The state keeps the text exactly as typed, blanks included; trimming happens only when
    // matching.
    EXPECT_EQ(view->state().rightPluginSearchText, c.typed);
    EXPECT_EQ(shownTitles(view), c.titles);
    EXPECT_EQ(noMatch(view) != nullptr, c.noMatchShown);
    // The clear button follows the raw text, so it shows even for three blanks, which filter
    // nothing.
    EXPECT_TRUE(clear->isVisible());
  }

  // Clearing has to reset the field, the stored search text and the filter together, so each is
  // checked, along with the button hiding itself again.
  clear->trigger();
  settleAccordions();
  EXPECT_EQ(search->text(), "");
  EXPECT_EQ(view->state().rightPluginSearchText, "");
  EXPECT_FALSE(clear->isVisible());
  EXPECT_EQ(noMatch(view), nullptr);
  EXPECT_EQ(shownTitles(view), (std::vector<QString>{"Auth helper", "Notes"}));
  TargetRegistry::instance().clear();
}

TEST(RightPanelView, BodyAndEndDrawerBothShowTheAccordionsUnderTheSearchField) {
  test::TempSupportDir support;
  const Json layout{{"type", "row"},
                    {"id", "root"},
                    {"children", Json::array({{{"type", "panel"}, {"id", "leftSidebar"}, {"width", 200}},
                                              {{"type", "panel"}, {"id", "mainPanel"}, {"flex", 1}},
                                              rightPanel()})}};
  // The window width decides where the panel goes: at 1380 it is part of the body, at 900 it moves
  // to the end drawer.
  struct Case {
    int width;
    bool inDrawer;
  } cases[] = {{1380, false}, {900, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    TargetRegistry::instance().clear();
    WorkspaceStore store;
    QWidget window;
    window.resize(c.width, 800);
    auto* shell = new WorkspaceShell(&store, nullptr, nullptr, &window);
    shell->setGeometry(0, 0, c.width, 800);
    window.show();
    shell->setAppDefinition({{"title", "Shell"}, {"layout", layout}});
    settleAccordions();
    // Only the expected holder is searched, so a panel drawn in the other place fails the checks
    // below.
    QWidget* holder = c.inDrawer ? static_cast<QWidget*>(shell->endDrawer()) : shell->mainStudioView();
    ASSERT_NE(holder, nullptr);
    if (c.inDrawer) {
      // The drawer is opened and settled before its contents are read, since accordions in it
      // count only when they are visible within the drawer.
      shell->openEndDrawer();
      settleAccordions();
    }
    EXPECT_NE(holder->findChild<QLineEdit*>(kRightPluginSearchKey), nullptr);
    EXPECT_EQ(shownTitles(holder), (std::vector<QString>{"Auth helper", "Notes"}));
    TargetRegistry::instance().clear();
  }
}

}  // namespace
}  // namespace korvane
