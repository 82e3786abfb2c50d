// The plugin data crosses into the engine once per rebuild pass, however many plugins run, and every
// transform still sees it; a context lost midway (a time-out, a restarted worker) gets it again and the
// plugins that had applied apply again. The published definition carries the keys the last transform added.
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_state.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"

#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace korvane {
namespace {

using test::FakeRebuildHost;
using test::pluginFromSource;

std::string appending(const std::string& id) {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "' },\n"
         "  transformApp: function (app, api) { api.ui.append(app, 'mainPanel', { type: 'text', id: '" + id +
         "', seen: String(app.pluginData.marker).length === 16 });\n"
         "  return app; } };";
}

class RebuildPluginDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    host.data = Json{{"marker", "unique-value-456"}};
  }
  void TearDown() override { setTestEnvironment(false); }
  Json rebuild() {
    host.scripts.clear();
    test::waitForTask(rebuilder.rebuildAppDefinition());
    return appDefinitionForPlugins(host.definition);
  }

  FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
};

int markersIn(const std::vector<QString>& scripts) {
  int count = 0;
  for (const QString& script : scripts) count += script.count(QStringLiteral("unique-value-456"));
  return count;
}

std::vector<std::string> mainIds(const Json& def) {
  std::vector<std::string> ids;
  for (const Json& child : def["layout"]["children"][1]["children"]) ids.push_back(textOf(child, "id"));
  return ids;
}

TEST_F(RebuildPluginDataTest, ThePluginDataCrossesOncePerPassAndEveryTransformSeesIt) {
  host.plugins = {pluginFromSource("a", appending("a")), pluginFromSource("b", appending("b")),
                  pluginFromSource("c", appending("c"))};
  for (int pass = 0; pass < 2; ++pass) {
    const Json def = rebuild();
    ASSERT_EQ(host.scripts.size(), 3u);
    EXPECT_EQ(host.scripts[0].count(QStringLiteral("unique-value-456")), 1);
    EXPECT_EQ(markersIn(host.scripts), 1) << "pass " << pass << ": later transforms read what the first handed over";

    const Json& main = def["layout"]["children"][1]["children"];
    ASSERT_EQ(main.size(), 3u);
    for (const Json& child : main) EXPECT_EQ(child["seen"], true) << "each plugin saw the data";
    for (const char* key : {"pluginData", "appData", "appdata", "pluginBus", "state"})
      EXPECT_TRUE(def.contains(key)) << key;
    EXPECT_EQ(def["pluginData"]["marker"], "unique-value-456");
  }
}

// One plugin changing the data it was handed does not change what the next one sees.
TEST_F(RebuildPluginDataTest, EachTransformGetsItsOwnCopyOfTheValues) {
  host.plugins = {pluginFromSource("w", "module.exports = { transformApp: function (app, api) {"
                                        " app.pluginData.marker = 'changed'; app.state.loading = 'x'; return app; } };"),
                  pluginFromSource("r", "module.exports = { transformApp: function (app, api) {"
                                        " app.sawMarker = app.pluginData.marker; app.sawLoading = app.state.loading;"
                                        " return app; } };")};
  const Json def = rebuild();
  EXPECT_EQ(def["sawMarker"], "unique-value-456");
  EXPECT_EQ(def["sawLoading"], false);
}

// On the real worker: a transform that runs out of time takes the context, with the pass's values and
// the definition the plugins before it left; a worker restarted by something else between two
// transforms does the same. The values go again and the earlier plugins apply again.
TEST_F(RebuildPluginDataTest, ALostContextGetsTheValuesAgainAndKeepsEarlierPlugins) {
  setTestEnvironment(false);
  CommandWorker worker;
  worker.setLimits(CommandWorkerLimits{std::chrono::milliseconds(5000), std::chrono::milliseconds(300),
                                       std::chrono::milliseconds(5000)});
  int calls = 0;
  int resetBeforeCall = 0;
  // Each script comes with the host's steps written into it, so all of them run in one realm (the one
  // of scripts that name no plugin), where the pass is kept.
  host.evaluator = [&](QString code, QString) -> QCoro::Task<QString> {
    if (++calls == resetBeforeCall) worker.resetWorker();
    co_return co_await worker.runOnWorker(code, worker.limits().script);
  };

  struct Case {
    const char* name;
    std::string middle;  // the second plugin's source
    int resetBeforeCall;
    std::vector<std::string> ids;
    int handOvers;
    bool failureLogged;
  };
  const Case cases[] = {
      {"time-out", "module.exports = { transformApp: function (app) { while (true) {} } };", 0, {"a", "c"}, 2, true},
      {"restart between transforms", appending("b"), 2, {"a", "b", "c"}, 2, false},
  };
  for (const Case& c : cases) {
    host.plugins = {pluginFromSource("a", appending("a")), pluginFromSource("b", c.middle),
                    pluginFromSource("c", appending("c"))};
    calls = 0;
    resetBeforeCall = c.resetBeforeCall;
    test::LogCapture log;
    const Json def = rebuild();
    EXPECT_EQ(mainIds(def), c.ids) << c.name;
    for (const Json& child : def["layout"]["children"][1]["children"]) EXPECT_EQ(child["seen"], true) << c.name;
    EXPECT_EQ(markersIn(host.scripts), c.handOvers) << c.name;
    EXPECT_EQ(log.contains("transformApp failed for b"), c.failureLogged) << c.name;
    EXPECT_EQ(def["pluginData"]["marker"], "unique-value-456") << c.name;
  }
}

TEST_F(RebuildPluginDataTest, ALastTransformThatFailsLeavesTheKeysAsItWasHandedThem) {
  host.plugins = {pluginFromSource("a", appending("a")),
                  pluginFromSource("bad", "module.exports = { transformApp: function () { throw new Error('no'); } };")};
  test::LogCapture log;
  const Json def = rebuild();
  EXPECT_EQ(def["layout"]["children"][1]["children"].size(), 1u);
  for (const char* key : {"pluginData", "appData", "appdata", "pluginBus", "state"})
    EXPECT_TRUE(def.contains(key)) << key;
  EXPECT_EQ(def["appdata"]["marker"], "unique-value-456");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> keysOf(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

// The published definition holds the plugin data once, however many places of the definition show
// it; read as plugins read it, every place holds what the transform left there, in the same order.
TEST_F(RebuildPluginDataTest, ThePublishedDefinitionHoldsThePluginDataOnce) {
  host.data = Json{{"marker", "unique-value-456"}, {"uiRobot", 1}, {"openAiApiKey", "sk-secret"}};
  const Json hostView{{"marker", "unique-value-456"}, {"uiRobot", 1}};
  const Json mine{{"mine", 1}};
  const Json stateView{{"marker", "unique-value-456"}};
  const std::string replacing = "module.exports = { transformApp: function (app, api) { app.pluginData = { mine: 1 };";
  struct Case {
    const char* name;
    std::vector<std::string> sources;
    std::vector<std::string> ownKeys;  // the keys holding the plugin's { mine: 1 } instead of the host's data
  };
  const Case cases[] = {
      {"every transform applied", {appending("a"), appending("b")}, {}},
      {"the last transform failed", {appending("a"), "module.exports = { transformApp: function () { throw 1; } };"}, {}},
      {"the plugin data replaced", {appending("a"), replacing + " return app; } };"}, {"pluginData"}},
      {"all three places replaced",
       {replacing + " app.appData = app.pluginData; app.appdata = app.pluginData; return app; } };"},
       {"pluginData", "appData", "appdata"}},
  };
  for (const Case& c : cases) {
    host.plugins.clear();
    for (std::size_t i = 0; i < c.sources.size(); ++i)
      host.plugins.push_back(pluginFromSource("p" + std::to_string(i), c.sources[i]));
    test::LogCapture log;
    const Json def = rebuild();
    EXPECT_EQ(occurrences(dumpCompact(host.definition), "unique-value-456"), 1) << c.name;

    const std::vector<std::string> keys = keysOf(def);
    ASSERT_GE(keys.size(), 5u) << c.name;
    EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
              (std::vector<std::string>{"pluginData", "appData", "appdata", "pluginBus", "state"}))
        << c.name;
    for (const char* key : {"pluginData", "appData", "appdata"}) {
      const bool own = std::find(c.ownKeys.begin(), c.ownKeys.end(), key) != c.ownKeys.end();
      EXPECT_EQ(def[key], own ? mine : hostView) << c.name << ": " << key;
    }
    EXPECT_EQ(def["state"]["pluginData"], stateView) << c.name;
    EXPECT_EQ(keysOf(def["state"]).back(), "pluginData") << c.name;
    EXPECT_FALSE(def.contains(kSharedHostValuesKey)) << c.name;
  }
}

// The text of an unchanged plugin data is kept from one pass to the next: every change, in place
// or not, long strings included, must reach the next pass, and the published values follow it.
TEST_F(RebuildPluginDataTest, EachPassSeesThePluginDataAsItIsNowThoughItsTextIsKept) {
  host.plugins = {pluginFromSource("echo", "module.exports = { manifest: { id: 'echo', name: 'echo' },\n"
                                           "  transformApp: function (app, api) { api.ui.append(app, 'mainPanel', { type: 'text', id: 'echo',"
                                           " value: JSON.stringify([app.pluginData, app.state.pluginData]) });"
                                           " return app; } };")};
  host.data = Json{{"slot", {{"n", 1}, {"text", std::string(70000, 'a')}}}, {"other", "x"},
                   {"openAiApiKey", "sk-never-shown"}};
  struct Step {
    const char* name;
    std::function<void(Json&)> change;
  };
  const std::vector<Step> steps = {
      {"first pass", [](Json&) {}},
      {"unchanged", [](Json&) {}},
      {"a nested value in place", [](Json& d) { d["slot"]["n"] = 2; }},
      {"a long string in place", [](Json& d) { d["slot"]["text"] = std::string(70000, 'b'); }},
      {"only the hidden key", [](Json& d) { d["openAiApiKey"] = "sk-other"; }},
      {"an entry removed", [](Json& d) { d.erase("other"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(host.data);
    const Json def = rebuild();
    Json shown = pluginDataForTransform(host.data);
    std::string echoed;
    for (const Json& child : def["layout"]["children"][1]["children"])
      if (textOf(child, "id") == "echo") echoed = textOf(child, "value");
    ASSERT_FALSE(echoed.empty());
    EXPECT_EQ(Json::parse(echoed), Json::array({shown, pluginDataForPlugins(shown)}));
    EXPECT_EQ(def["pluginData"], shown);
  }
}

}  // namespace
}  // namespace korvane
