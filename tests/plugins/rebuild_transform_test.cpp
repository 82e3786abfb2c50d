#include "plugins/app_definition_rebuild.h"
#include "plugins/transform_script.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"

#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::builtInPluginSource;
using test::FakeRebuildHost;
using test::LogCapture;
using test::pluginFromSource;

class RebuildTest : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }

  Json rebuild() {
    test::waitForTask(rebuilder.rebuildAppDefinition());
    return appDefinitionForPlugins(host.definition);
  }
  Json mainPanelChildren(const Json& def) {
    for (const Json& panel : def["layout"]["children"])
      if (textOf(panel, "id") == "mainPanel") return panel["children"];
    return nullptr;
  }
  std::vector<std::string> idsOf(const Json& list) {
    std::vector<std::string> ids;
    for (const Json& n : list) ids.push_back(textOf(n, "id"));
    return ids;
  }

  FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
};

// A transform that adds one marker child to the main panel, to show which plugins applied.
std::string markerPlugin(const std::string& id) {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "' },\n"
         "  transformApp: function (app, api) { api.ui.append(app, 'mainPanel', { type: 'text', id: '" + id +
         "' }); return app; } };";
}

TEST_F(RebuildTest, WithoutPluginsPublishesTheDefaultWithColumnsOverlaysAndWidths) {
  struct Case {
    Json columns;
    int expected;
  };
  for (const Case& c : {Case{nullptr, 3}, Case{"5", 3}, Case{0, 1}, Case{2, 2}}) {
    host.data = Json{{"workspaceLayout", {{"columns", c.columns}}},
                     {"workspacePanelWidths", {{"leftSidebar", 280}}},
                     {"notes", {{"type", "card"}, {"title", "Notes"}}},
                     {"dup", {{"type", "panel"}, {"id", "notes"}}},
                     {"plain", {{"type", "text"}}}};
    Json def = rebuild();
    EXPECT_EQ(def["layout"]["columns"], c.expected);
    for (const char* key : {"pluginData", "appData", "pluginBus", "state"}) EXPECT_FALSE(def.contains(key));
    EXPECT_EQ(def["layout"]["children"][0]["width"], 280.0);
    const Json& right = *rightPanelChildren(def);
    ASSERT_EQ(right.size(), 1u) << "only one overlay with the id notes";
    EXPECT_EQ(right[0]["id"], "notesAccordion");
    EXPECT_EQ(right[0]["title"], "Notes");
    EXPECT_EQ(right[0]["children"][0]["id"], "notes");
  }
}

TEST_F(RebuildTest, BuiltInPluginsBuildTheRequestScreen) {
  for (const char* name : {"request-tabs-plugin", "core-request-composer", "curl-import-plugin",
                           "collection-export-hierarchy-plugin", "live-theme-colour-picker-plugin"}) {
    std::string source = builtInPluginSource(QString::fromLatin1(name) + ".js");
    ASSERT_FALSE(source.empty()) << name;
    host.plugins.push_back(pluginFromSource(name, source));
  }
  host.data = Json{{"live-theme-colour-picker-plugin",
                    {{"primary", "#2563eb"}, {"mainPanel", "#ffffff"}, {"rounded", true}}}};
  LogCapture log;
  Json def = rebuild();
  EXPECT_FALSE(log.contains("transformApp failed")) << log.lines.join("\n").toStdString();

  Json main = mainPanelChildren(def);
  EXPECT_EQ(idsOf(main),
            (std::vector<std::string>{"requestTabsPluginStrip", "requestTopBar", "requestPanel", "responsePanel"}));
  EXPECT_EQ(main[0]["type"], "row");
  const Json& bar = main[1]["children"];
  std::map<std::string, Json> byId;
  for (const Json& n : bar) byId[textOf(n, "id")] = n;
  EXPECT_EQ(byId["requestNameInput"]["bind"], "activeRequest.name");
  EXPECT_EQ(byId["methodDropdown"]["bind"], "activeRequest.method");
  EXPECT_EQ(byId["methodDropdown"]["type"], "dropdown");
  EXPECT_EQ(byId["urlInput"]["bind"], "activeRequest.url");
  EXPECT_EQ(byId["sendButton"]["command"], "core.request.send");
  EXPECT_EQ(byId["saveRequestToCollectionButton"]["command"], "core.request.saveToCollection");
  const std::string text = dumpCompact(def);
  for (const char* type : {"\"type\":\"headersEditor\"", "\"type\":\"bodyEditor\"", "\"type\":\"responseViewer\"",
                           "\"id\":\"exportCollectionButton\""})
    EXPECT_NE(text.find(type), std::string::npos) << type;

  EXPECT_EQ(def["theme"]["colors"]["primary"], "#2563eb");
  EXPECT_EQ(def["layout"]["children"][1]["background"], "#ffffff");
}

TEST_F(RebuildTest, ABadTransformCostsOnlyItsOwnContributionAndIsReportedOnce) {
  struct Case {
    const char* name;
    std::string source;
    std::string error;
  };
  const Case cases[] = {
      {"throws", "module.exports = { transformApp: function (app) { throw new Error('boom'); } };", "boom"},
      {"non-object", "module.exports = { transformApp: function (app, api) { return 42; } };", kTransformNotAMap},
      {"deletes layout", "module.exports = { transformApp: function (app, api) { delete app.layout; return app; } };",
       kTransformLostLayout},
      {"async", "module.exports = { transformApp: async function (ctx) { return ctx.app; } };",
       kTransformNotSynchronous},
      {"async two-argument",
       "module.exports = { transformApp: async function (app, api) { return app; } };", kTransformNotSynchronous},
      {"syntax error", "module.exports = { transformApp: function (app) { ", "SyntaxError"},
  };
  for (const Case& c : cases) {
    host.plugins = {pluginFromSource("first", markerPlugin("first")), pluginFromSource("bad", c.source),
                    pluginFromSource("last", markerPlugin("last"))};
    host.plugins[1].name = "Bad Plugin";
    LogCapture log;
    Json def = rebuild();
    EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"first", "last"})) << c.name;
    ASSERT_EQ(log.lines.size(), 1) << c.name;
    EXPECT_TRUE(log.lines[0].startsWith("transformApp failed for Bad Plugin: ")) << c.name;
    EXPECT_TRUE(log.lines[0].contains(QString::fromStdString(c.error))) << log.lines[0].toStdString();

    rebuild();
    EXPECT_EQ(log.lines.size(), 1) << c.name << ": the same failure is not reported again";
  }
}

TEST_F(RebuildTest, AnOversizedAnswerIsRefused) {
  host.plugins = {pluginFromSource("first", markerPlugin("first")),
                  pluginFromSource("huge", "module.exports = { transformApp: function (app, api) {"
                                           " app.blob = new Array(50 * 1024 * 1024 + 1).join('x'); return app; } };")};
  LogCapture log;
  Json def = rebuild();
  EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"first"}));
  EXPECT_FALSE(def.contains("blob"));
  EXPECT_TRUE(log.contains(kTransformTooLarge));
}

// The size limit is the plugin's own answer: plugin data larger than the limit, handed to every
// transform, does not make the transforms fail, and the published definition still carries it.
TEST_F(RebuildTest, LargePluginDataDoesNotMakeTransformsTooLarge) {
  const std::string large(kTransformResultLimit + 1024, 'x');
  host.data = Json{{"lastResponseBody", large}};
  host.plugins = {pluginFromSource("first", markerPlugin("first")), pluginFromSource("last", markerPlugin("last"))};
  LogCapture log;
  Json def = rebuild();
  EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"first", "last"}));
  EXPECT_FALSE(log.contains(kTransformTooLarge));
  EXPECT_EQ(textOf(def["pluginData"], "lastResponseBody").size(), large.size());
  EXPECT_EQ(textOf(def["appdata"], "lastResponseBody").size(), large.size());
  EXPECT_EQ(textOf(def["state"]["pluginData"], "lastResponseBody").size(), large.size());
}

// Host values a plugin replaces are answered as it left them; the untouched ones are put back.
TEST_F(RebuildTest, HostValuesThePluginReplacedStayAsItLeftThem) {
  host.data = Json{{"marker", "m"}};
  host.plugins = {pluginFromSource("p", "module.exports = { transformApp: function (app, api) {"
                                        " app.state = { mine: true }; delete app.pluginBus; return app; } };")};
  Json def = rebuild();
  EXPECT_EQ(def["state"], (Json{{"mine", true}}));
  EXPECT_FALSE(def.contains("pluginBus"));
  EXPECT_EQ(def["pluginData"]["marker"], "m");
  EXPECT_EQ(def["appData"]["marker"], "m");
  EXPECT_FALSE(def.contains(kTransformRestoreKey));
}

TEST_F(RebuildTest, ATransformThatNeverEndsIsStoppedAndTheNextPluginStillApplies) {
  setTestEnvironment(false);
  CommandWorker worker;
  worker.setLimits(CommandWorkerLimits{std::chrono::milliseconds(5000), std::chrono::milliseconds(300),
                                       std::chrono::milliseconds(5000)});
  host.evaluator = [&worker](QString code, QString url) -> QCoro::Task<QString> {
    co_return co_await worker.runOnWorker(code, worker.limits().script, url);
  };
  host.plugins = {pluginFromSource("loops", "module.exports = { transformApp: function (app) { while (true) {} } };"),
                  pluginFromSource("last", markerPlugin("last"))};
  LogCapture log;
  Json def = rebuild();
  EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"last"}));
  EXPECT_TRUE(log.contains("transformApp failed for loops"));
}

TEST_F(RebuildTest, CtxAndApiFormsOfTransformApp) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<std::string> mainIds;
  };
  const Case cases[] = {
      {"ctx.app replaced", "function (ctx) { var a = JSON.parse(JSON.stringify(ctx.app));"
                           " a.layout.children[1].children.push({id: 'viaCtx'}); ctx.app = a; }",
       {"viaCtx"}},
      {"returns {app}", "function (ctx) { var a = ctx.app; a.layout.children[1].children.push({id: 'wrapped'});"
                        " return {app: a}; }",
       {"wrapped"}},
      {"insertBefore and setProps",
       "function (app, api) { api.ui.append(app, 'mainPanel', {id: 'b'});"
       " api.ui.insertBefore(app, 'b', {id: 'a'}); api.ui.insertAfter(app, 'b', {id: 'c'});"
       " api.ui.setProps(app, 'c', {id: 'd'}); api.ui.insertAtIndex(app, 'mainPanel', 99, {id: 'e'});"
       " api.ui.replaceAtIndex(app, 'mainPanel', 0, {id: 'z'}); return app; }",
       {"z", "b", "d", "e"}},
  };
  for (const Case& c : cases) {
    host.plugins = {pluginFromSource("p", std::string("module.exports = { transformApp: ") + c.body + " };")};
    Json def = rebuild();
    EXPECT_EQ(idsOf(mainPanelChildren(def)), c.mainIds) << c.name;
  }
}

TEST_F(RebuildTest, ApiTreeOperationsOnTheLayout) {
  host.plugins = {pluginFromSource("p", "module.exports = { transformApp: function (app, api) {"
                                        " api.ui.remove(app, 'root'); return app; } };")};
  EXPECT_EQ(rebuild()["layout"]["type"], "hidden");

  host.plugins = {pluginFromSource("p", "module.exports = { transformApp: function (app, api) {"
                                        " api.ui.wrap(app, 'root', {type: 'column'}); return app; } };")};
  Json wrapped = rebuild();
  EXPECT_EQ(wrapped["layout"]["id"], "rootWrapper");
  EXPECT_EQ(wrapped["layout"]["children"][0]["id"], "root");

  host.plugins = {pluginFromSource("p", "module.exports = { manifest: {id: 'notes-plugin', name: 'Notes'},"
                                        " transformApp: function (app, api) {"
                                        " api.ui.append(app, 'rightPanel', {type: 'panel', id: 'notes'}); return app; } };")};
  Json def = rebuild();
  const Json& accordion = (*rightPanelChildren(def))[0];
  EXPECT_EQ(accordion["title"], "Notes");
  EXPECT_EQ(accordion["pluginId"], "notes-plugin");
  EXPECT_EQ(accordion["children"][0]["pluginName"], "Notes");
}

TEST_F(RebuildTest, PluginDataEntersTheScriptOnceAndNeverTheApiKey) {
  host.data = Json{{"marker", "unique-value-123"}, {"openAiApiKey", "sk-hidden"}, {"uiRobot", {{"x", 1}}}};
  host.plugins = {pluginFromSource(
      "p", "module.exports = { transformApp: function (app, api) {"
           " app.seen = { pd: app.pluginData.openAiApiKey === undefined, st: app.state.pluginData.openAiApiKey === undefined,"
           " robotInState: app.state.pluginData.uiRobot !== undefined, robotInApp: app.pluginData.uiRobot !== undefined,"
           " same: app.appData === app.pluginData && app.appdata === app.pluginData && api.appData === app.appData };"
           " return app; } };")};
  Json def = rebuild();
  EXPECT_EQ(def["seen"], (Json{{"pd", true}, {"st", true}, {"robotInState", false}, {"robotInApp", true}, {"same", true}}));
  ASSERT_EQ(host.scripts.size(), 1u);
  const QString& script = host.scripts[0];
  EXPECT_EQ(script.count(QStringLiteral("unique-value-123")), 1);
  EXPECT_FALSE(script.contains(QStringLiteral("sk-hidden")));
  EXPECT_FALSE(dumpCompact(def).find("sk-hidden") != std::string::npos);
}

TEST_F(RebuildTest, TheLoopFoldsRequestsIntoOneMoreRun) {
  host.plugins = {pluginFromSource("first", markerPlugin("first"))};
  auto first = rebuilder.runAppRebuildLoop();
  rebuilder.requestRebuild();
  auto second = rebuilder.runAppRebuildLoop();
  test::waitForTask(std::move(first));
  test::waitForTask(std::move(second));
  EXPECT_EQ(host.publications, 2);
  EXPECT_FALSE(rebuilder.isRebuildRunning());
}

}  // namespace
}  // namespace korvane
