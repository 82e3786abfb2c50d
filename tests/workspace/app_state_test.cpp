/*
 * Checks how the workspace store becomes a saved document and which plugin data goes with it. The
 * tests fill a store or a JSON map by hand, run the export or clean-up function, and compare the
 * result with literal JSON. Filtering works on copies, so several tests look at the source again
 * afterwards, while tab normalisation changes the map it is given. The last test follows the
 * two-step save copy: take the long body out, note its places, put it back.
 */
#include "workspace/app_state.h"

#include "core/clock.h"
#include "workspace/workspace_store.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Wraps a tab list with a fixed activeId and updatedAt, so a test can tell whether normalising
// touches the fields beside the tabs.
Json tabsOf(const char* tabsJson) {
  return Json{{"runtimeAppStateTabs", Json{{"activeId", "t1"}, {"tabs", Json::parse(tabsJson)}, {"updatedAt", "u"}}}};
}

std::vector<Json> namesOf(const Json& map) {
  std::vector<Json> names;
  // A tab without a name gives null here and fails the comparison instead of throwing. The tabs
  // themselves must be maps, since value() throws on other types.
  for (const auto& tab : map["runtimeAppStateTabs"]["tabs"]) names.push_back(tab.value("name", Json()));
  return names;
}

TEST(AppState, DocumentHasItsKeysInOrderWithoutRuntimeKeys) {
  // The fake time is in microseconds; its last six digits, 250000, become the .250 of exportedAt.
  test::FakeClock clock(1772357400250000);
  WorkspaceStore store;
  store.collections = {collectionFromJson(Json::parse(R"({"id": "c", "name": "C", "requests": [{"id": "r"}]})"))};
  store.activeCollection = store.collections[0];
  store.activeRequest = store.collections[0]->requests[0];
  store.loading = true;
  // Two ordinary entries, of which the export may keep only "keep": the API key is left out just
  // like the runtime-only keys added below.
  store.pluginData = Json{{"keep", 1}, {"openAiApiKey", "sk-x"}};
  for (const auto& key : runtimeOnlyKeys()) store.pluginData[key] = 1;

  Json doc = exportAppState(store);
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "exportedAt", "collections", "activeCollectionId",
                                            "activeRequest", "response", "loading", "pluginData"}));
  EXPECT_EQ(doc["format"], "korvane.appState");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["exportedAt"], "2026-03-01T09:30:00.250Z");
  EXPECT_EQ(doc["activeCollectionId"], "c");
  EXPECT_EQ(doc["activeRequest"]["id"], "r");
  EXPECT_EQ(doc["loading"], false);
  EXPECT_EQ(dumpCompact(doc["pluginData"]), R"({"keep":1})");
  EXPECT_EQ(runtimeOnlyKeys().size(), 9u);
  // "keep", the API key and the nine runtime keys make 11, so the export filtered a copy.
  EXPECT_EQ(store.pluginData.size(), 11u);  // the store itself is untouched
}

TEST(AppState, OverrideReplacesPluginDataButLosesTheMcpSession) {
  WorkspaceStore store;
  store.pluginData = Json{{"a", 1}};
  // The override takes the place of the store's plugin data without merging, so "a" is gone, yet
  // it passes through the same filter.
  Json override = Json{{"b", 2}, {"mcpClientSession", 1}};
  EXPECT_EQ(dumpCompact(exportAppState(store, &override)["pluginData"]), R"({"b":2})");
  Json doc = exportAppState(WorkspaceStore());
  EXPECT_TRUE(doc["activeCollectionId"].is_null());
  EXPECT_TRUE(doc["activeRequest"].is_null());
}

TEST(AppState, NormalizeNamesTheTabs) {
  struct Case {
    const char* name;
    const char* tabs;
    std::vector<Json> names;
  };
  // Names are trimmed, and a missing, null or "App State" name gets a numbered one. Numbering
  // looks back only: a name taken by an earlier tab is avoided, one that comes later is not, which
  // is why [{}, "New Tab 1"] ends with two equal names.
  const Case cases[] = {
      {"two unnamed", R"([{}, {"name": null}])", {"New Tab 1", "New Tab 2"}},
      {"App State and blanks", R"([{"name": "  App State "}, {"name": " Alpha "}, {"name": 5}])",
       {"New Tab 1", "Alpha", "5"}},
      {"earlier name is skipped", R"([{"name": "New Tab 1"}, {}])", {"New Tab 1", "New Tab 2"}},
      {"later name may repeat", R"([{}, {"name": "New Tab 1"}])", {"New Tab 1", "New Tab 1"}},
      {"non-maps dropped", R"(["x", {"name": "A"}, 3, {"name": "B"}])", {"A", "B"}},
  };
  for (const auto& c : cases) {
    Json map = tabsOf(c.tabs);
    normalizeAppStateTabs(map);
    EXPECT_EQ(namesOf(map), c.names) << c.name;
    EXPECT_EQ(map["runtimeAppStateTabs"]["activeId"], "t1") << c.name;
    EXPECT_EQ(map["runtimeAppStateTabs"]["updatedAt"], "u") << c.name;
    Json again = map;
    normalizeAppStateTabs(again);
    EXPECT_EQ(again, map) << c.name << ": normalising twice changes nothing more";
  }
}

TEST(AppState, NormalizeLeavesOddEntriesAlone) {
  // An entry that is no map, tabs that are no list, and no entry at all: the map must come back
  // equal, without a key added by the lookup.
  for (const char* text : {R"({"runtimeAppStateTabs": 3})", R"({"runtimeAppStateTabs": {"tabs": {}}})", R"({})"}) {
    Json map = Json::parse(text);
    normalizeAppStateTabs(map);
    EXPECT_EQ(map, Json::parse(text)) << text;
  }
}

TEST(AppState, TabSnapshotsLoseTheTabEntries) {
  Json tab = Json::parse(R"({"name": "A", "snapshot": {"pluginData": {"keep": 1, "mcpClientSession": 1,
      "runtimeAppStateTabs": {}, "runtimeAppStateSharedData": 1, "appStateTabRuns": 1}}})");
  Json cleaned = cleanTabSnapshot(tab);
  EXPECT_EQ(dumpCompact(cleaned["snapshot"]["pluginData"]), R"({"keep":1})");
  // The cleaned tab is a copy; the argument still has its five entries.
  EXPECT_EQ(tab["snapshot"]["pluginData"].size(), 5u);
  Json odd = Json::parse(R"({"snapshot": {"pluginData": "x"}})");
  EXPECT_EQ(cleanTabSnapshot(odd), odd);
  EXPECT_EQ(cleanTabSnapshot(Json::parse(R"({"snapshot": 1})")), Json::parse(R"({"snapshot": 1})"));
}

TEST(AppState, PersistableDataNormalisesTheStoreTabs) {
  WorkspaceStore store;
  store.pluginData = tabsOf(R"([{"snapshot": {"pluginData": {"mcpClientSession": 1}}}])");
  store.pluginData["uiTargetRegistry"] = 1;
  Json data = persistablePluginData(store);
  EXPECT_FALSE(data.contains("uiTargetRegistry"));
  EXPECT_EQ(data["runtimeAppStateTabs"]["tabs"][0]["name"], "New Tab 1");
  EXPECT_EQ(data["runtimeAppStateTabs"]["tabs"][0]["snapshot"]["pluginData"], Json::object());
  EXPECT_TRUE(store.pluginData.contains("uiTargetRegistry"));
}

// The save pass copies a long response body once: its other copies are left out of the plugin data
// copy and put back on the worker, which must give the persistable plugin data itself.
TEST(AppState, TextsLeftOutOfTheCopyComeBackInPlace) {
  const std::string body(kSharedBodyMinimum + 1, 'b');
  // Guards against matching by length alone.
  std::string twin = body;
  twin.back() = 'c';  // as long, not the same
  WorkspaceStore store;
  // Copies of the body lie at the top level, one map down and deeper, and also under entries that
  // are never persisted.
  store.pluginData = Json{{"lastResponseBody", body},
                          {"lastResponse", {{"statusCode", 200}, {"body", body}}},
                          {"deep", {{"a", {{"b", body}}}}},
                          {"twin", twin},
                          {"empty", ""},
                          {"holder", {{"blank", ""}, {"response", body}}},
                          {"uiTargetRegistry", {{"response.body", {{"value", body}}}}},
                          {kOpenAiApiKeyEntry, body}};
  Json places;
  Json copy = persistablePluginDataWithout(store, body, places);
  // Only the first two levels are searched, so deep/a/b stays in the copy as a full text. Dropped
  // entries such as the API key give no place either.
  EXPECT_EQ(places, Json::parse(R"([["lastResponseBody"], ["lastResponse", "body"], ["holder", "response"]])"));
  // A left-out text leaves an empty string under its key. Only the list of places tells it from
  // "blank", which was empty from the start.
  EXPECT_EQ(copy["holder"], Json({{"blank", ""}, {"response", ""}}));
  restoreLeftOutTexts(copy, places, body);
  EXPECT_EQ(copy, persistablePluginData(store));

  // A text shorter than a shared body is copied where it is.
  const std::string shortText(kSharedBodyMinimum - 1, 'b');
  // places still holds the three paths of the first call, so this also shows that a call resets
  // the list.
  store.pluginData = Json{{"lastResponseBody", shortText}, {"holder", {{"response", shortText}}}};
  EXPECT_EQ(persistablePluginDataWithout(store, shortText, places), persistablePluginData(store));
  EXPECT_EQ(places, Json::array());
}

}  // namespace
}  // namespace korvane
