// The plugin host keeps a published definition's state snapshot and plugin data outside it, shared
// with the rebuild pass that read them, and lets them go before the next pass reads the store: plugins
// and commands must still be handed the definition whole, with the workspace as the pass read it.
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/rebuild_host.h"
#include "workspace/workspace_store.h"
#include "rebuild_fake_host.h"
#include "support/await_task.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

InstalledPluginPtr installed(const std::string& id, const std::string& source) {
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = id;
  plugin->manifest.name = id;
  plugin->mainJs = source;
  return plugin;
}

// Reads the state it is handed into the title and leaves the host values where they are.
constexpr const char* kStateReader =
    "module.exports = { transformApp: function (app, api) {"
    "  var s = app.state; app.title = s.collections.length + ':' + s.collections[0].name + ':' +"
    "    Object.keys(s).join(',') + ':' + s.pluginData.note; return app; } };";

void addCollection(WorkspaceStore& store, const std::string& name) {
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = "c" + std::to_string(store.collections.size() + 1);
  collection->name = name;
  store.collections.push_back(collection);
}

// The host hands plugins and commands the definition whole, the state as the last pass read it,
// while what it publishes for display holds no copy of the snapshot.
TEST(RebuildOutsideState, HostGivesTheStateWholeAndKeepsItOutsideThePublishedDefinition) {
  WorkspaceStore store;
  addCollection(store, "First");
  store.pluginData = Json{{"note", "n1"}, {"openAiApiKey", "secret"}};
  PluginHost host(store);
  host.installedPlugins().push_back(installed("reader", kStateReader));
  test::awaitTask(host.rebuildAppDefinition());

  const Json whole = host.appDefinitionForPlugins();
  EXPECT_EQ(textOf(whole, "title"), "1:First:collections,activeCollectionId,activeRequest,response,loading,pluginData:n1");
  EXPECT_EQ(whole["state"]["collections"][0]["name"], "First");
  EXPECT_EQ(whole["state"]["pluginData"], (Json{{"note", "n1"}}));
  EXPECT_EQ(whole["pluginData"], (Json{{"note", "n1"}}));
  EXPECT_FALSE(whole.contains(kOutsideValuesKey));
  EXPECT_FALSE(whole.contains(kSharedHostValuesKey));
  // What is shown holds neither the snapshot's collections nor the plugin data; the rebuild's own
  // view of the definition has them.
  EXPECT_FALSE(host.appDefinition()["state"].contains("collections"));
  EXPECT_TRUE(host.appDefinition()["pluginData"].is_null());
  const Json forRebuild = host.rebuildHost().appDefinition();
  EXPECT_EQ(forRebuild["state"]["collections"], whole["state"]["collections"]);
  EXPECT_EQ(forRebuild["pluginData"], whole["pluginData"]);

  // The next rebuild shows the store as it is then.
  addCollection(store, "Second");
  store.pluginData["note"] = "n2";
  test::awaitTask(host.rebuildAppDefinition());
  const Json next = host.appDefinitionForPlugins();
  EXPECT_EQ(textOf(next, "title"), "2:First:collections,activeCollectionId,activeRequest,response,loading,pluginData:n2");
  EXPECT_EQ(next["state"]["collections"][1]["name"], "Second");
  EXPECT_EQ(next["state"]["pluginData"], (Json{{"note", "n2"}}));

  // A definition published whole keeps nothing outside, whatever snapshot comes with it.
  host.publishAppDefinition(Json{{"title", "plain"}, {"layout", Json::object()}},
                            {std::make_shared<const Json>(Json{{"collections", Json::array()}}),
                             std::make_shared<const Json>(Json{{"note", "stray"}})});
  EXPECT_EQ(host.appDefinitionForPlugins(), (Json{{"title", "plain"}, {"layout", Json::object()}}));
}

// A host recording what a rebuild shares with it.
class SharingHost : public test::FakeRebuildHost {
 public:
  using RebuildHost::publishAppDefinition;
  void publishAppDefinition(Json d, OutsideHostValues values) override {
    definition = std::move(d);
    published = std::move(values);
    ++publications;
  }
  void replaceOutsideValues(OutsideHostValues values) override {
    replacements.push_back(values);
    held = std::move(values);
  }
  OutsideHostValues held;
  OutsideHostValues published;
  std::vector<OutsideHostValues> replacements;
};

// The old values go before the store is read again, and those published are the pass's own, not
// copies; filled in, the definition is the one a host keeping whole definitions publishes.
TEST(RebuildOutsideState, ThePassSharesItsSnapshotWithThePublicationAndLetsTheOldOneGoFirst) {
  SharingHost host;
  host.data = Json{{"note", "n1"}};
  host.plugins.push_back(test::pluginFromSource(
      "reader", "module.exports = { transformApp: function (app, api) { app.title = Object.keys(app.state).join(','); return app; } };"));
  AppDefinitionRebuild rebuild(host);
  test::waitForTask(rebuild.rebuildAppDefinition());
  ASSERT_EQ(host.replacements.size(), 2u);
  EXPECT_EQ(host.replacements[0].state, nullptr);
  EXPECT_EQ(host.replacements[0].pluginData, nullptr);
  ASSERT_NE(host.replacements[1].state, nullptr);
  ASSERT_NE(host.replacements[1].pluginData, nullptr);
  EXPECT_EQ(host.published.state.get(), host.replacements[1].state.get());
  EXPECT_EQ(host.published.pluginData.get(), host.replacements[1].pluginData.get());
  EXPECT_EQ(*host.published.pluginData, host.data);
  EXPECT_EQ(host.definition["state"], (Json{{"pluginData", nullptr}}));
  EXPECT_TRUE(host.definition["pluginData"].is_null());
  EXPECT_EQ(host.definition[kOutsideValuesKey], (Json{{"pluginData", "pluginData"}, {"state", true}}));

  Json filled = host.definition;
  fillOutsideValues(filled, host.published);
  expandSharedHostValues(filled);
  test::FakeRebuildHost whole;
  whole.plugins = host.plugins;
  whole.data = host.data;
  AppDefinitionRebuild wholeRebuild(whole);
  test::waitForTask(wholeRebuild.rebuildAppDefinition());
  EXPECT_EQ(filled, appDefinitionForPlugins(whole.definition));
  EXPECT_EQ(textOf(filled, "title"), "collections,activeCollectionId,activeRequest,response,loading,pluginData");

  // The next pass: the old snapshot let go first again, then the new one held and published.
  const std::shared_ptr<const Json> first = host.published.state;
  test::waitForTask(rebuild.rebuildAppDefinition());
  ASSERT_EQ(host.replacements.size(), 4u);
  EXPECT_EQ(host.replacements[2].state, nullptr);
  EXPECT_EQ(host.replacements[2].pluginData, nullptr);
  EXPECT_NE(host.replacements[3].state, first);
  EXPECT_EQ(host.held.state, host.published.state);
  EXPECT_EQ(host.held.pluginData, host.published.pluginData);
}

TEST(RebuildOutsideState, FillingInTakesTheValuesAndTheViewTheStatePlaceHolds) {
  const OutsideHostValues values{std::make_shared<const Json>(Json{{"collections", Json::array({1})}, {"loading", false}}),
                                 std::make_shared<const Json>(Json{{"note", "n"}})};
  const Json both{{"pluginData", "appData"}, {"state", true}};
  struct Case {
    const char* name;
    Json definition;
    OutsideHostValues values;
    Json expected;
  };
  const Case cases[] = {
      {"both, view last", Json{{"appData", nullptr}, {"state", {{"pluginData", {{"a", 1}}}}}, {"x", 1}, {kOutsideValuesKey, both}},
       values,
       Json{{"appData", {{"note", "n"}}}, {"state", {{"collections", {1}}, {"loading", false}, {"pluginData", {{"a", 1}}}}}, {"x", 1}}},
      {"state only", Json{{"pluginData", {{"own", 1}}}, {"state", {{"pluginData", nullptr}}}, {kOutsideValuesKey, {{"state", true}}}},
       values, Json{{"pluginData", {{"own", 1}}}, {"state", {{"collections", {1}}, {"loading", false}, {"pluginData", nullptr}}}}},
      {"values gone keep the places", Json{{"appData", nullptr}, {"state", {{"pluginData", nullptr}}}, {kOutsideValuesKey, both}},
       OutsideHostValues{}, Json{{"appData", nullptr}, {"state", {{"pluginData", nullptr}}}}},
      {"no marker: nothing outside", Json{{"appData", nullptr}, {"state", {{"own", true}}}}, values,
       Json{{"appData", nullptr}, {"state", {{"own", true}}}}},
  };
  for (const Case& c : cases) {
    Json definition = c.definition;
    fillOutsideValues(definition, c.values);
    EXPECT_EQ(definition, c.expected) << c.name;
    EXPECT_EQ(dumpCompact(definition), dumpCompact(c.expected)) << c.name << ": member order";
  }
}

}  // namespace
}  // namespace korvane
