/*
 * Follows workspace tabs from their labels, through storage in the store's plugin data and the
 * target registry, to switching, closing and restoring. The fixture gives each test a live
 * workspace and a fake plugin set; a test usually stores tabs with snapshots, changes the live
 * state, then waits for the switch or close task and compares the two. Tabs must be stored before
 * a switch, which looks them up by id. The fake's call list shows which plugin steps ran and in
 * what order.
 */
#include "workspace/workspace_tabs.h"

#include "core/error.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace_tabs_fakes.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::FakeWorkspacePlugins;
using test::waitForTask;

// Makes a new record each time, so two requests with equal ids still differ when compared as
// pointers.
RequestPtr makeTabRequest(const std::string& id, const std::string& name) {
  auto request = std::make_shared<RequestRecord>();
  request->id = id;
  request->name = name;
  request->url = "https://example.test/" + name;
  return request;
}

CollectionPtr makeCollection(const std::string& id, std::vector<RequestPtr> requests) {
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = id;
  collection->name = "Collection " + id;
  collection->requests = std::move(requests);
  return collection;
}

// A null name leaves the key out entirely, which gives an unnamed tab rather than one with a null
// name.
Json tab(const std::string& id, Json name = nullptr) {
  Json t = Json::object();
  t["id"] = id;
  if (!name.is_null()) t["name"] = name;
  return t;
}

class WorkspaceTabsTest : public ::testing::Test {
 protected:
  // Starts with r1 of c1 active, an empty c2 to switch to, and the theme plugin off while the
  // other two are on.
  void SetUp() override {
    store.collections = {makeCollection("c1", {makeTabRequest("r1", "List users")}), makeCollection("c2", {})};
    store.activeCollection = store.collections[0];
    store.activeRequest = store.collections[0]->requests[0];
    fake->plugins = {{"core-request-composer", true}, {"user-plugin", true}, {kTabThemePluginId, false}};
  }
  // A tab made from the live workspace, then the live workspace changed away from it.
  Json takeTab(const std::string& id, const std::string& name) {
    // The snapshot takes its plugin list from the fake and the rest from the store, so both must
    // be in the wanted state before this call.
    return snapshotAppStateTab(store, fake.get(), id, name);
  }

  // Declared before the store so that the directory exists first and is destroyed last.
  test::TempSupportDir support;
  WorkspaceStore store;
  std::shared_ptr<FakeWorkspacePlugins> fake = std::make_shared<FakeWorkspacePlugins>();
};

TEST(WorkspaceTabLabels, BlankAndDefaultNamesTakeTheirPosition) {
  // Names are trimmed, and "App State" counts as no name. The number is the tab's place in the
  // list, not a count of unnamed tabs: "b" is second and becomes "New Tab 2".
  const Json tabs = Json::array({tab("a", "  Users  "), tab("b", "App State"), tab("c", "   "), tab("d")});
  const Json labelled = labelAppStateTabs(tabs);
  std::vector<std::string> names;
  for (const auto& t : labelled) names.push_back(textOf(t, "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"Users", "New Tab 2", "New Tab 3", "New Tab 4"}));
  // A tab that is not in the list is labelled as if appended: four tabs, so place 5.
  EXPECT_EQ(appStateTabLabel(tabs, tab("zz")), "New Tab 5");
}

// The bar reads ids and labels in place; they are the ones labelAppStateTabs gives the tabs read
// from the store: entries that are no tab are left out before counting places, a repeated unnamed
// tab takes the first one's place, and a tab without an id (or with a null one) has none.
TEST(WorkspaceTabLabels, LabelsReadInPlaceMatchTheLabelledTabs) {
  WorkspaceStore store;
  Json noId = Json::object();
  Json nullId{{"id", nullptr}, {"name", "Null"}};
  // The bare 7 drops out, so eight entries give seven labels. Index 2 is the repeated "b", and
  // index 6 is the tab whose numeric id and name are read as text.
  const Json list = Json::array({tab("a", "Users"), 7, tab("b"), tab("b"), noId, nullId, tab("c", "App State"),
                                 Json{{"id", 42}, {"name", 3}}});
  store.pluginData[kWorkspaceTabsKey] = {{"activeId", "a"}, {"tabs", list}};
  const Json labelled = labelAppStateTabs(readAppStateTabs(store));
  const std::vector<AppStateTabLabel> labels = appStateTabLabels(store);
  ASSERT_EQ(labels.size(), labelled.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].label, textOf(labelled[i], "name")) << i;
    // Missing and null ids are both covered: find gives no pointer for the first and a null value
    // for the second.
    const Json* id = find(labelled[i], "id");
    EXPECT_EQ(labels[i].id.has_value(), id && !id->is_null()) << i;
  }
  EXPECT_EQ(labels[2].label, "New Tab 2");  // the repeated "b" takes the first one's place
  EXPECT_EQ(labels[6].id, "42");
  EXPECT_EQ(labels[6].label, "3");
}

TEST(WorkspaceTabLabels, NextNewTabNameTakesTheFirstGap) {
  EXPECT_EQ(nextNewTabName(Json::array()), "New Tab 1");
  // Names are trimmed before comparing, so 1 and 3 are taken and 2 is the first free number.
  EXPECT_EQ(nextNewTabName(Json::array({tab("a", "New Tab 1"), tab("b", " New Tab 3 ")})), "New Tab 2");
}

TEST_F(WorkspaceTabsTest, StoringKeepsAKnownActiveIdElseTakesTheFirst) {
  // The revision is shared by the whole process and other tests may have moved it, so only the
  // difference is checked.
  const int before = WorkspaceRevision::instance().value();
  int notified = 0;
  store.addListener([&] { ++notified; });
  storeAppStateTabs(store, Json::array({tab("a"), tab("b")}), std::string("b"));
  EXPECT_EQ(activeAppStateTabId(store), "b");
  // No stored tab has the id "gone", so the first tab becomes active instead of leaving a dangling
  // id.
  storeAppStateTabs(store, readAppStateTabs(store), std::string("gone"));
  EXPECT_EQ(activeAppStateTabId(store), "a");
  EXPECT_EQ(textOf(readAppStateTabs(store)[1], "name"), "New Tab 2");
  // Each of the two stores raises the revision once and notifies once.
  EXPECT_EQ(WorkspaceRevision::instance().value(), before + 2);
  EXPECT_EQ(notified, 2);
  // Storing tabs also schedules a save; the timer is the sign of it.
  EXPECT_NE(store.saveState().saveTimer, nullptr);
}

TEST_F(WorkspaceTabsTest, RegistryHoldsOneRecordPerTargetAndDropsClosedTabs) {
  // One entry of a closed tab, which must go, and one foreign entry, which must stay and keep its
  // place in front.
  store.pluginData[kTargetRegistryEntry] = {{"appStateTab.old", Json::object()}, {"other", Json::object()}};
  // The tab with an empty id gets no records, since its target names would have nothing to tell
  // them apart.
  registerAppStateTargets(store, labelAppStateTabs(Json::array({tab("a", "Users"), tab("", "No id")})));
  const Json registry = store.pluginData[kTargetRegistryEntry];
  std::vector<std::string> keys;
  for (const auto& [key, value] : registry.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"other", kNewWorkspaceTarget, kSaveTabTarget, kSaveWorkspaceFileTarget,
                                            kLoadWorkspaceFileTarget, "appStateTab.a", "appStateTabClose.a"}));
  EXPECT_EQ(registry["appStateTabClose.a"]["label"], "Close Users");
  EXPECT_EQ(registry["appStateTab.a"]["aliases"], Json::array({"workspace tab Users", "Users"}));
}

// Two tabs under one id: one pair of records, in the first one's place, with the later one's label.
TEST_F(WorkspaceTabsTest, RegistryKeepsOneRecordForARepeatedTabId) {
  registerAppStateTargets(store, labelAppStateTabs(Json::array({tab("a", "Users"), tab("b", "Orders"), tab("a", "Again")})));
  const Json registry = store.pluginData[kTargetRegistryEntry];
  std::vector<std::string> keys;
  for (const auto& [key, value] : registry.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{kNewWorkspaceTarget, kSaveTabTarget, kSaveWorkspaceFileTarget,
                                            kLoadWorkspaceFileTarget, "appStateTab.a", "appStateTabClose.a",
                                            "appStateTab.b", "appStateTabClose.b"}));
  EXPECT_EQ(registry["appStateTabClose.a"]["label"], "Close Again");
}

// "save workspace" once also named New workspace, which resets the live workspace.
TEST_F(WorkspaceTabsTest, EveryAliasNamesOneTarget) {
  registerAppStateTargets(store, Json::array());
  // Turns the registry round, from alias to the keys of the records that carry it. A shared alias
  // would list two keys and fail the size check below.
  std::map<std::string, std::vector<std::string>> owners;
  for (const auto& [key, record] : store.pluginData[kTargetRegistryEntry].items())
    for (const auto& alias : record["aliases"]) owners[alias.get<std::string>()].push_back(key);
  for (const auto& [alias, keys] : owners) EXPECT_EQ(keys.size(), 1u) << alias;
  EXPECT_EQ(owners["save workspace"], std::vector<std::string>{kSaveWorkspaceFileTarget});
}

TEST_F(WorkspaceTabsTest, SnapshotLeavesOutSharedEntriesAndListsEnabledPlugins) {
  store.pluginData = {{"keep", 1}, {"uiRobot", 1}, {"runtimeAppStateSharedData", 1}, {"pluginDebugLogs", Json::array()},
                      {"uiRobotLastRun", 1}, {"openAiApiKey", "sk"}};
  const Json t = takeTab("t1", "  Mine ");
  EXPECT_EQ(t["name"], "Mine");
  EXPECT_TRUE(t["sourceFile"].is_null());
  // Of the six entries only "keep" belongs to the tab; the shared runtime entries and openAiApiKey
  // stay out of the snapshot.
  EXPECT_EQ(t["snapshot"]["pluginData"], (Json{{"keep", 1}}));
  // The theme plugin is off in the fixture, so it is not listed.
  EXPECT_EQ(t["snapshot"][kEnabledPluginIdsKey], Json::array({"core-request-composer", "user-plugin"}));
  // A name that is blank after trimming is left out, so labelling can later give the tab its place
  // number.
  EXPECT_FALSE(takeTab("t2", "   ").contains("name"));
}

TEST_F(WorkspaceTabsTest, FullSwitchRestoresTheTabAndCarriesTheLiveRuntimeEntries) {
  store.pluginData = {{"tabOwn", "before"}};
  Json tabs = Json::array({takeTab("t1", "One")});
  // The live collection is c1, so pointing the snapshot at c2 proves that the active collection
  // comes from the tab.
  tabs[0]["snapshot"]["activeCollectionId"] = "c2";
  storeAppStateTabs(store, tabs, std::nullopt);

  // The live workspace moves on: other plugins, other data, runtime entries.
  fake->plugins = {{"core-request-composer", false}, {"user-plugin", true}, {"user-two", true}, {kTabThemePluginId, true}};
  // Three kinds of entry are mixed here: runtime entries that survive the switch, three that are
  // dropped, and "tabOwn", which the snapshot overwrites.
  const Json live = {{"uiTargetRegistry", {{"x", 1}}}, {"pluginDebugLogs", Json::array({"l"})},
                     {"runtimeInteractionRecorder", 1}, {"uiRobot", 2}, {"pendingUiRobotRun", nullptr},
                     {"runtimeNodeOverrides", {{"a", 1}}}, {"runtimeAppStateSharedData", 3}, {"appStateTabRuns", 4},
                     {"uiRobotLastRun", {{"status", "done"}}}, {kTabThemePluginId, {{"c", 1}}},
                     {"runtimeStyleRules", 5}, {"runtimeHiddenTargets", Json::array({"h"})},
                     {"runtimeNodeMutations", 6}, {"mcpClientSession", 7}, {"tabOwn", "after"}};
  // Written key by key because the stored tabs also live in pluginData; assigning the whole map
  // would lose t1 before the switch.
  for (const auto& [key, value] : live.items()) store.pluginData[key] = value;
  store.collections.push_back(makeCollection("c3", {}));

  waitForTask(switchAppStateTab(&store, fake, "t1"));

  // A full switch keeps the live collections: c3 was added after the snapshot and is still there.
  EXPECT_EQ(store.collections.size(), 3u);
  EXPECT_EQ(store.activeCollection->id, "c2");
  EXPECT_EQ(store.activeRequest->name, "List users");
  // rfind with position 0 is a starts-with test. The restored request gets a detached id instead
  // of r1, so it is not mistaken for the one in c1.
  EXPECT_EQ(store.activeRequest->id.rfind(kDetachedRequestPrefix, 0), 0u);
  EXPECT_EQ(store.pluginData["tabOwn"], "before");
  for (const char* kept : {"uiTargetRegistry", "pluginDebugLogs", "runtimeInteractionRecorder", "uiRobot",
                           "pendingUiRobotRun", "runtimeNodeOverrides", "runtimeAppStateSharedData",
                           "appStateTabRuns", "uiRobotLastRun", kTabThemePluginId, "runtimeStyleRules"})
    EXPECT_EQ(store.pluginData[kept], live[kept]) << kept;
  for (const char* gone : {"runtimeHiddenTargets", "runtimeNodeMutations", "mcpClientSession"})
    EXPECT_FALSE(store.pluginData.contains(gone)) << gone;
  EXPECT_EQ(activeAppStateTabId(store), "t1");
  // The tab's plugins come back; the theme plugin keeps its live flag.
  EXPECT_TRUE(fake->enabled("core-request-composer"));
  EXPECT_FALSE(fake->enabled("user-two"));
  EXPECT_TRUE(fake->enabled(kTabThemePluginId));
  // The flags are set before the definition is rebuilt, and saving comes last. The snapshot has a
  // plugin list, so no starter mode is applied.
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{"applyEnabledPluginIds", "rebuildAppDefinition", "savePlugins"}));
}

TEST_F(WorkspaceTabsTest, MinimalSwitchReplacesOnlyRequestAndResponse) {
  store.pluginData = {{"own", 1}};
  // The snapshot carries different plugin data and an empty plugin list on purpose: a minimal
  // switch must ignore both, or "own" would become 2 and user-plugin would go off.
  Json snapshot = {{"activeRequest", requestToJson(*makeTabRequest("rx", "Minimal"))},
                   {"response", {{"statusCode", 201}, {"headers", Json::object()}, {"body", "made"}}},
                   {"pluginData", {{"own", 2}}}, {kMinimalSnapshotKey, true}, {kEnabledPluginIdsKey, Json::array()}};
  storeAppStateTabs(store, Json::array({{{"id", "m"}, {"snapshot", snapshot}}}), std::nullopt);
  // Copies the list of shared pointers, so the comparison after the switch demands the very same
  // records.
  const auto collections = store.collections;
  waitForTask(switchAppStateTab(&store, fake, "m"));
  EXPECT_EQ(store.collections, collections);
  EXPECT_EQ(store.activeRequest->name, "Minimal");
  EXPECT_EQ(store.response.body, "made");
  EXPECT_EQ(store.pluginData["own"], 1);
  EXPECT_TRUE(fake->enabled("user-plugin"));
  // No flags changed, so there is nothing to apply or save; only the rebuild runs.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"rebuildAppDefinition"});

  // With no request in the snapshot, the live one from the previous switch stays.
  snapshot.erase("activeRequest");
  storeAppStateTabs(store, Json::array({{{"id", "m2"}, {"snapshot", snapshot}}}), std::nullopt);
  waitForTask(switchAppStateTab(&store, fake, "m2"));
  EXPECT_EQ(store.activeRequest->name, "Minimal");
}

// The mode is checked before the restore: the live workspace must survive a bad snapshot whole.
TEST_F(WorkspaceTabsTest, UnknownStarterModeFailsBeforeTheWorkspaceChanges) {
  store.pluginData = {{"own", "live"}};
  // The snapshot has no plugin list, so its starter mode is looked at, and that mode is not a
  // known one.
  const Json snapshot = {{"collections", Json::array()}, {"activeRequest", requestToJson(*makeTabRequest("x", "Tab"))},
                         {"pluginData", {{"starterExperienceMode", " Arcade "}}}};
  storeAppStateTabs(store, Json::array({{{"id", "bad"}, {"snapshot", snapshot}}}), std::nullopt);
  // Taken after storing the tab, since storing itself changes pluginData.
  const Json dataBefore = store.pluginData;
  const RequestPtr requestBefore = store.activeRequest;
  try {
    waitForTask(switchAppStateTab(&store, fake, "bad"));
    FAIL() << "the switch should fail";
  } catch (const AppException& error) {
    // The message quotes the mode untrimmed, hence the two spaces before "Arcade" and the one
    // after it.
    EXPECT_EQ(error.sentence(), "Unknown starter mode:  Arcade ");
  }
  EXPECT_EQ(store.pluginData, dataBefore);
  EXPECT_EQ(store.activeRequest, requestBefore);
  // The failure comes before the first plugin call, so the plugins are as untouched as the store.
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(WorkspaceTabsTest, StarterModeAppliesOnlyWithoutAPluginList) {
  struct Case {
    const char* name;
    Json pluginData;
    std::vector<std::string> calls;
  };
  // None of these snapshots lists enabled plugins, so the starter mode decides. A hub entry takes
  // precedence just by being there: with no selection inside it, "rest" is not used as a fallback
  // and no mode is applied.
  const std::vector<Case> cases = {
      {"hub selection wins", {{"first-launch-starter-hub", {{"selected", "App"}}}, {"starterExperienceMode", "rest"}},
       {"applyStarterMode:App", "rebuildAppDefinition", "savePlugins"}},
      {"hub without selection gives none", {{"first-launch-starter-hub", Json::object()}, {"starterExperienceMode", "rest"}},
       {"rebuildAppDefinition", "savePlugins"}},
      {"plain mode", {{"starterExperienceMode", "workflow"}},
       {"applyStarterMode:workflow", "rebuildAppDefinition", "savePlugins"}},
  };
  for (const auto& c : cases) {
    // The fake is shared by all cases, so calls from the previous one must go first.
    fake->calls.clear();
    storeAppStateTabs(store, Json::array({{{"id", "s"}, {"snapshot", {{"pluginData", c.pluginData}}}}}), std::nullopt);
    waitForTask(switchAppStateTab(&store, fake, "s"));
    EXPECT_EQ(fake->calls, c.calls) << c.name;
  }
}

TEST_F(WorkspaceTabsTest, ClosingTabsPicksTheNeighbourOrLeavesTheWorkspace) {
  Json tabs = Json::array();
  // Each tab gets a request named after itself, so the active request's name tells which tab was
  // restored.
  for (const char* name : {"A", "B", "C"}) {
    store.activeRequest = makeTabRequest(std::string("r") + name, name);
    tabs.push_back(takeTab(name, name));
  }
  storeAppStateTabs(store, tabs, std::string("B"));
  // Closing the active B moves to the tab that takes its place, C, and switches to it.
  waitForTask(closeAppStateTab(&store, fake, "B"));
  EXPECT_EQ(activeAppStateTabId(store), "C");
  EXPECT_EQ(store.activeRequest->name, "C");

  // C is the last in the list, so the choice falls back to the tab before it, A.
  waitForTask(closeAppStateTab(&store, fake, "C"));
  EXPECT_EQ(activeAppStateTabId(store), "A");
  EXPECT_EQ(store.activeRequest->name, "A");

  // X is active and A is not, so closing A must only drop it from the list, without a switch that
  // would replace the live request.
  storeAppStateTabs(store, Json::array({tab("A"), tab("X")}), std::string("X"));
  store.activeRequest = makeTabRequest("live", "Live");
  waitForTask(closeAppStateTab(&store, fake, "A"));
  EXPECT_EQ(activeAppStateTabId(store), "X");
  EXPECT_EQ(store.activeRequest->name, "Live");

  // An unknown id is accepted without an error.
  waitForTask(closeAppStateTab(&store, fake, "nope"));
  // Planted to show that closing the last tab clears the runs entry along with the tabs, while the
  // live request stays.
  store.pluginData[kTabRunsEntry] = 1;
  waitForTask(closeAppStateTab(&store, fake, "X"));
  EXPECT_FALSE(store.pluginData.contains(kWorkspaceTabsKey));
  EXPECT_FALSE(store.pluginData.contains(kTabRunsEntry));
  EXPECT_EQ(store.activeRequest->name, "Live");
}

TEST_F(WorkspaceTabsTest, RestoreWithoutKeepingCollectionsPlacesTheActiveRequest) {
  const Json collections = Json::array({collectionToJson(*makeCollection("k", {makeTabRequest("r9", "Old")}))});
  // Same id as the request in the collection but a new name: the restore must put it in that place
  // instead of adding a second r9.
  Json request = requestToJson(*makeTabRequest("r9", "Renamed"));
  restoreFromAppState(store, {{"collections", collections}, {"activeCollectionId", "k"}, {"activeRequest", request}});
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->requests.size(), 1u);
  EXPECT_EQ(store.collections[0]->requests[0]->name, "Renamed");
  // The active request and the collection's entry are one shared record, so an edit of one reaches
  // the other.
  EXPECT_EQ(store.activeRequest, store.collections[0]->requests[0]);

  // An id the collection does not hold puts the request at the front, so the list grows from one
  // to two.
  request["id"] = "fresh";
  restoreFromAppState(store, {{"collections", collections}, {"activeRequest", request}});
  EXPECT_EQ(store.collections[0]->requests.size(), 2u);
  EXPECT_EQ(store.collections[0]->requests[0]->id, "fresh");

  // Collections of the wrong type give a default collection with one request, which becomes
  // active. Both plugin data entries are filtered out, leaving an empty map.
  restoreFromAppState(store, {{"collections", "not a list"}, {"pluginData", {{"openAiApiKey", "sk"}, {"uiRobot", 1}}}});
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->name, "My Collection");
  EXPECT_EQ(store.activeRequest, store.collections[0]->requests.at(0));
  EXPECT_EQ(store.pluginData, Json::object());
}

}  // namespace
}  // namespace korvane
