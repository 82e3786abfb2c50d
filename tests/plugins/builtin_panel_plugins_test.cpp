// The built-in plugins that put the splitter and colour picker nodes to work: the draggable panels
// plugin (splitters between the three panels, a drag-and-drop playground) and the theme plugin's
// Theme Studio (one colour picker per colour its transform applies).
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_host.h"
#include "rebuild_fake_host.h"
#include "renderer/splitter_node.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace/workspace_store.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Ids = std::vector<std::string>;

// One command of a built-in plugin with the ctx functions its commands use standing in for the host's:
// setPluginData answers with its action, api.ui.refresh notes the refresh in the answer's `refreshed`.
Json runCommand(const char* plugin, const std::string& command, const Json& ctx) {
  // ctx is written into the script as JSON, so its functions are attached afterwards. Both
  // setPluginData and ui.refresh set refreshed, so the flag alone does not tell which one ran; the
  // answer does, being null when the command returns nothing.
  const std::string script =
      "var module = { exports: {} };\nvar exports = module.exports;\n" +
      test::builtInPluginSource(QString::fromLatin1(plugin) + ".js") + "\nvar ctx = " + dumpCompact(ctx) +
      ";\nvar refreshed = false;\n"
      "ctx.setPluginData = function (key, value) { refreshed = true; return { __action: 'setPluginData', key: key, value: value }; };\n"
      "ctx.api = { ui: { refresh: function () { refreshed = true; return true; } } };\n"
      "var answer = module.exports.commands[" + jsonStringLiteral(command) + "](ctx);\n"
      "JSON.stringify({ answer: answer === undefined ? null : answer, refreshed: refreshed });\n";
  const QString text = test::waitForTask(evaluateScript(QString::fromStdString(script)));
  return parseJson(text.toStdString()).value_or(Json("unparsable: " + text.toStdString()));
}

constexpr char kThemePlugin[] = "live-theme-colour-picker-plugin";
constexpr char kPanelsPlugin[] = "draggable-panels-test-plugin";

// Tests here install plugins into the fake host, set host.data where stored settings matter,
// rebuild, and then inspect the returned definition. The host and its installed plugins last
// through one test, so several rebuilds in a test run on the same state.
class BuiltInPanelPlugins : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }

  void install(const char* id) {
    const std::string source = test::builtInPluginSource(QString::fromLatin1(id) + ".js");
    // An empty source means that the plugin was not found. The fatal check leaves only this
    // helper, not the calling test.
    ASSERT_FALSE(source.empty()) << id;
    host.plugins.push_back(test::pluginFromSource(id, source));
  }
  // Each call captures its own log, so a failure reported here belongs to this rebuild. The
  // definition is returned by value and stays valid when the next rebuild changes the host's.
  Json rebuild() {
    test::LogCapture log;
    test::waitForTask(rebuilder.rebuildAppDefinition());
    EXPECT_FALSE(log.contains("transformApp failed")) << log.lines.join("\n").toStdString();
    return appDefinitionForPlugins(host.definition);
  }
  static Ids idsOf(const Json& list) {
    Ids ids;
    for (const Json& n : list) ids.push_back(textOf(n, "id"));
    return ids;
  }
  // The plugin UI that the rebuild wrapped in the right panel's accordion of that id.
  static Json rightPanelPlugin(const Json& def, const std::string& accordionId) {
    // The cast is needed because rightPanelChildren takes a non-const definition; nothing is
    // changed through it. The result is dereferenced unchecked, so def must contain a right panel.
    // The accordion is returned as a copy, which lets callers pass a temporary definition.
    for (const Json& accordion : *rightPanelChildren(const_cast<Json&>(def)))
      if (textOf(accordion, "id") == accordionId) return accordion;
    // A missing accordion gives JSON null, which tests can tell apart with is_object or is_null.
    return nullptr;
  }
  // Searches direct children only and returns a pointer into node, so the node must outlive its
  // use. Callers that expect the child to exist dereference the result directly.
  static const Json* child(const Json& node, const std::string& id) {
    for (const Json& c : node["children"])
      if (textOf(c, "id") == id) return &c;
    return nullptr;
  }

  // Declared before the rebuilder, which is constructed from it, because members are built in this
  // order and destroyed in reverse.
  test::FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
};

TEST_F(BuiltInPanelPlugins, DraggablePanelsPutSplittersBetweenThePanelsOnce) {
  install(kPanelsPlugin);
  // The second pass transforms again with the same host; the exact id list would show a splitter
  // inserted twice.
  for (int pass = 0; pass < 2; ++pass) {
    const Json def = rebuild();
    const Json& root = def["layout"];
    EXPECT_EQ(idsOf(root["children"]),
              (Ids{"leftSidebar", "leftSidebarSplitter", "mainPanel", "rightPanelSplitter", "rightPanel"}));
    EXPECT_EQ(root["children"][1]["type"], "splitter");
    // A splitter names its neighbours by id: previousId for the panel on its left, nextId for the
    // one on its right.
    EXPECT_EQ(root["children"][1]["previousId"], "leftSidebar");
    EXPECT_EQ(root["children"][3]["nextId"], "rightPanel");

    const Json playground = rightPanelPlugin(def, "draggablePanelsPlaygroundAccordion");
    ASSERT_TRUE(playground.is_object());
    EXPECT_EQ(playground["title"], "Drag & Drop");
    EXPECT_EQ(playground["expanded"], false);
    // The accordion is only the wrapper; the plugin's own UI is its first child.
    const Json& body = playground["children"][0];
    const Json* zone = child(body, "draggablePanelsDropZone");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ((*zone)["type"], "dropZone");
    EXPECT_EQ((*zone)["command"], "draggablePanels.drop");
    const Json* palette = child(body, "draggablePanelsPalette");
    ASSERT_NE(palette, nullptr);
    for (const Json& chip : (*palette)["children"]) EXPECT_EQ(chip["type"], "dragSource");
  }
}

// The splitters' limits hold the side panels within their ranges while the flexible main panel never
// stops a drag; the widths come back with the next rebuild.
TEST_F(BuiltInPanelPlugins, DraggablePanelsSplittersResizeTheSidePanelsAndAreRemembered) {
  install(kPanelsPlugin);
  const Json def = rebuild();
  // Local objects are destroyed in reverse order, so the temporary folder outlives the store, and
  // the store outlives the plugin host built on it.
  test::TempSupportDir dir;
  WorkspaceStore store;
  PluginHost pluginHost(store);
  pluginHost.publishAppDefinition(def);
  // Both lambdas fetch the definition anew on each call, since every resize changes the widths in
  // it.
  auto limitsOf = [&](const char* id) { return splitterLimitsOf(*child(pluginHost.appDefinition()["layout"], id)); };
  auto widthOf = [&](const char* id) { return (*child(pluginHost.appDefinition()["layout"], id))["width"]; };

  struct Step {
    const char* splitter;
    const char* previous;
    const char* next;
    double dx;
    int left, right;
  };
  // The steps build on each other, and both side panels start at 320. On the left, 320 + 50 gives
  // 370, 370 + 400 is held at 560, and 560 - 500 is held at 220. On the right a negative dx widens
  // the panel: 320 + 100 gives 420, 420 + 300 is held at 560, and 560 - 200 gives 360.
  const Step steps[] = {
      {"leftSidebarSplitter", "leftSidebar", "mainPanel", 50, 370, 320},
      {"leftSidebarSplitter", "leftSidebar", "mainPanel", 400, 560, 320},
      {"leftSidebarSplitter", "leftSidebar", "mainPanel", -500, 220, 320},
      {"rightPanelSplitter", "mainPanel", "rightPanel", -100, 220, 420},
      {"rightPanelSplitter", "mainPanel", "rightPanel", -300, 220, 560},
      {"rightPanelSplitter", "mainPanel", "rightPanel", 200, 220, 360},
  };
  for (const Step& s : steps) {
    // A drag that hits a limit still counts as applied, so true is expected for the clamped steps
    // too.
    ASSERT_TRUE(resizeSplitPanels(pluginHost, store, s.previous, s.next, s.dx, limitsOf(s.splitter))) << s.dx;
    EXPECT_EQ(widthOf("leftSidebar"), s.left) << s.splitter << " " << s.dx;
    EXPECT_EQ(widthOf("rightPanel"), s.right) << s.splitter << " " << s.dx;
  }
  // 2000, then -50 -190 +340 by the left splitter and -100 -300 +200 by the right one.
  EXPECT_EQ(widthOf("mainPanel"), 1900) << "the main panel's notional width follows both splitters";

  // The resizes left their widths in the store's plugin data. Handing that data to the fake host
  // lets the next rebuild read them, which is how the last values, 220 and 360, come back.
  host.data = store.pluginData;
  const Json again = rebuild();
  EXPECT_EQ((*child(again["layout"], "leftSidebar"))["width"], 220);
  EXPECT_EQ((*child(again["layout"], "rightPanel"))["width"], 360);
  pluginHost.disposePluginHost();
}

TEST_F(BuiltInPanelPlugins, DropZoneCommandRecordsWhatWasDropped) {
  // For an object the label comes from its value field, here "New text"; a plain string, as in the
  // second drop, is its own label.
  const Json first = runCommand(kPanelsPlugin, "draggablePanels.drop",
                                Json{{"pluginData", Json::object()},
                                     {"payload", {{"zone", "playground"}, {"dragData", {{"type", "text"}, {"value", "New text"}}}}}})["answer"];
  EXPECT_EQ(first["__action"], "setPluginData");
  EXPECT_EQ(first["key"], kPanelsPlugin);
  EXPECT_EQ(first["value"]["lastDrop"], "Dropped New text (1 in all)");
  // The running count lives in the plugin's stored entry, so the first answer's value is fed back
  // as pluginData. Without it the second drop would be counted as 1 again.
  const Json second = runCommand(kPanelsPlugin, "draggablePanels.drop",
                                 Json{{"pluginData", {{kPanelsPlugin, first["value"]}}}, {"payload", {{"dragData", "plain"}}}})["answer"];
  EXPECT_EQ(second["value"]["lastDrop"], "Dropped plain (2 in all)");
  EXPECT_EQ(second["value"]["lastDropData"], "plain");
}

// Each picker of the Theme Studio is bound to the entry key that the transform applies, so moving it
// and rebuilding recolours that part of the studio.
TEST_F(BuiltInPanelPlugins, ThemeStudioPickersEditTheColoursTheTransformApplies) {
  install(kThemePlugin);
  const Json studio = rightPanelPlugin(rebuild(), "liveThemeColourPickerCardAccordion");
  ASSERT_TRUE(studio.is_object()) << "shown while the entry says nothing of the studio";
  EXPECT_EQ(studio["title"], "Theme Studio");
  EXPECT_EQ(studio["pluginId"], kThemePlugin);

  // A picker's bind is the path of the stored value, for example
  // "pluginData.live-theme-colour-picker-plugin.primary". Cutting off this prefix leaves the entry
  // key "primary", which the loop below then stores.
  const std::string prefix = std::string("pluginData.") + kThemePlugin + ".";
  std::vector<std::string> keys;
  for (const Json& n : studio["children"][0]["children"])
    if (n["type"] == "colourPicker") {
      const std::string bind = n["bind"];
      ASSERT_EQ(bind.rfind(prefix, 0), 0u) << bind;
      keys.push_back(bind.substr(prefix.size()));
    }
  // The list is compared whole, so a new, missing or reordered picker fails here.
  EXPECT_EQ(keys, (Ids{"primary", "secondary", "background", "surface", "text", "leftPanel", "mainPanel", "rightPanel"}));

  // Three keys colour a panel and appear as the background of that layout node. The remaining keys
  // are expected under their own name in theme.colors.
  const std::map<std::string, std::pair<const char*, const char*>> whereShown{
      {"leftPanel", {"leftSidebar", "background"}}, {"mainPanel", {"mainPanel", "background"}},
      {"rightPanel", {"rightPanel", "background"}}};
  for (const std::string& key : keys) {
    // The data is replaced, not extended, so each round stores a single colour and the value found
    // can only come from the key under test.
    host.data = Json{{kThemePlugin, {{key, "#010203"}}}};
    const Json def = rebuild();
    if (auto it = whereShown.find(key); it != whereShown.end())
      EXPECT_EQ((*child(def["layout"], it->second.first))[it->second.second], "#010203") << key;
    else
      EXPECT_EQ(def["theme"]["colors"][key], "#010203") << key;
  }

  host.data = Json{{kThemePlugin, {{"studioVisible", false}, {"primary", "#010203"}}}};
  const Json hidden = rebuild();
  // Hiding removes the accordion altogether, so the lookup yields null rather than a collapsed
  // card.
  EXPECT_TRUE(rightPanelPlugin(hidden, "liveThemeColourPickerCardAccordion").is_null());
  EXPECT_EQ(hidden["theme"]["colors"]["primary"], "#010203") << "the theme stays while the studio is hidden";
}

TEST_F(BuiltInPanelPlugins, ThemeCommandsApplyAndResetAndKeepTheStudioOpen) {
  const Json applied = runCommand(kThemePlugin, "liveTheme.apply", Json{{"pluginData", Json::object()}});
  // The whole reply is compared: a null answer proves that apply stores nothing and returns no
  // action.
  EXPECT_EQ(applied, (Json{{"answer", nullptr}, {"refreshed", true}})) << "apply only asks for a rebuild";

  // The entry mixes changed theme values, a field the theme does not know and a hidden studio, so
  // that one reset shows how each kind is treated.
  const Json reset = runCommand(
      kThemePlugin, "liveTheme.reset",
      Json{{"pluginData", {{kThemePlugin, {{"primary", "#000000"}, {"rounded", false}, {"custom", 1}, {"studioVisible", false}}}}}});
  EXPECT_TRUE(reset["refreshed"]);
  const Json& answer = reset["answer"];
  EXPECT_EQ(answer["__action"], "setPluginData");
  EXPECT_EQ(answer["key"], kThemePlugin);
  // Reset lays the defaults over the stored entry: primary and rounded go back, the colours that
  // were not stored are filled in, and custom stays 1. studioVisible turns true, so a reset also
  // brings back a hidden studio.
  EXPECT_EQ(answer["value"],
            (Json{{"primary", "#2563eb"}, {"rounded", true}, {"custom", 1}, {"studioVisible", true},
                  {"secondary", "#0ea5e9"}, {"background", "#f1f5f9"}, {"surface", "#ffffff"}, {"leftPanel", "#f1f5f9"},
                  {"mainPanel", "#ffffff"}, {"rightPanel", "#f1f5f9"}, {"text", "#111827"}}));
}

}  // namespace
}  // namespace korvane
