/*
 * Pins down the rules of the in-memory workspace store: listener order and removal, merging of
 * plugin data entries, edits of the active request, and copying one store into another. Most cases
 * build a fresh store, change it and compare its fields or its compact JSON text, so key order
 * counts there. The cases that edit the active request also create a temporary support directory
 * first, because such a write ends in app_state.json.
 */
#include "workspace/workspace_store.h"

#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(WorkspaceStore, StartsWithTheDefaults) {
  WorkspaceStore store;
  EXPECT_TRUE(store.pluginData.is_object() && store.pluginData.empty());
  EXPECT_TRUE(store.collections.empty());
  EXPECT_EQ(store.activeCollection, nullptr);
  EXPECT_EQ(store.activeRequest, nullptr);
  EXPECT_FALSE(store.response.statusCode.has_value());
  EXPECT_EQ(store.response.body, "");
  EXPECT_FALSE(store.loading);
}

TEST(WorkspaceStore, ListenersRunInOrderAndCanBeRemoved) {
  WorkspaceStore store;
  std::vector<int> calls;
  auto first = store.addListener([&] { calls.push_back(1); });
  store.addListener([&] { calls.push_back(2); });
  {
    // The third listener is tied to this object. The first notify adds 1, 2, 3; then the context
    // dies with the block and the first listener is removed, so the second notify adds only 2.
    QObject context;
    store.addListener([&] { calls.push_back(3); }, &context);
    store.notify();
  }
  store.removeListener(first);
  store.notify();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 2}));
}

TEST(WorkspaceStore, ListenerRemovingAnotherDuringNotifySkipsIt) {
  WorkspaceStore store;
  std::vector<int> calls;
  // Declared ahead of the first listener, which captures it by reference. The real id is filled in
  // below, before notify runs the lambda.
  WorkspaceStore::ListenerId second = 0;
  store.addListener([&] {
    calls.push_back(1);
    store.removeListener(second);
    // Listeners added while notify runs must wait for a later round, so 9 never shows up in calls.
    store.addListener([&] { calls.push_back(9); });
  });
  second = store.addListener([&] { calls.push_back(2); });
  store.notify();
  EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST(WorkspaceStore, SetPluginDataEntryMergesMapsOneLevel) {
  struct Case {
    const char* name;
    const char* before;  // the entry "k" before the write, or "absent"
    const char* value;
    const char* after;
  };
  // The merge goes one level deep: "n" is replaced whole and loses "x", while "a" stays in front
  // and "b" is appended. Without a map on both sides the new value simply takes over, null
  // included.
  const Case cases[] = {
      {"map over map keeps old keys", R"({"a":1,"n":{"x":1}})", R"({"b":2,"n":{"y":2}})", R"({"a":1,"n":{"y":2},"b":2})"},
      {"list over map replaces", R"({"a":1})", "[1]", "[1]"},
      {"text over map replaces", R"({"a":1})", R"("t")", R"("t")"},
      {"null over map stores null", R"({"a":1})", "null", "null"},
      {"map over missing", "absent", R"({"b":2})", R"({"b":2})"},
      {"map over text", R"("t")", R"({"b":2})", R"({"b":2})"},
  };
  for (const auto& c : cases) {
    WorkspaceStore store;
    if (std::string(c.before) != "absent") store.pluginData["k"] = Json::parse(c.before);
    store.setPluginDataEntry("k", Json::parse(c.value));
    // Must come before the read below: operator[] on a missing key would create a null entry, and
    // the null case would then pass without anything having been stored.
    ASSERT_TRUE(store.pluginData.contains("k")) << c.name;
    EXPECT_EQ(dumpCompact(store.pluginData["k"]), c.after) << c.name;
  }
}

TEST(WorkspaceStore, SetPluginDataEntryLeavesEarlierViewsAndHonoursNotify) {
  WorkspaceStore store;
  int notified = 0;
  store.addListener([&] { ++notified; });
  store.setPluginDataEntry("k", Json{{"a", 1}});
  Json earlier = store.pluginData;
  // The false argument changes the data without telling listeners, so the count stays at the 1
  // from the first write.
  store.setPluginDataEntry("k", Json{{"a", 2}}, false);
  EXPECT_EQ(earlier["k"]["a"], 1);
  EXPECT_EQ(store.pluginData["k"]["a"], 2);
  EXPECT_EQ(notified, 1);
}

TEST(WorkspaceStore, ActiveRequestFieldWritesKnownFieldsThenSavesAndNotifies) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  int notified = 0;
  store.addListener([&] { ++notified; });
  // Without an active request the write is dropped: no notification, and no state file at this
  // point.
  store.setActiveRequestField("url", "http://x");
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(QFile::exists(dir.file("app_state.json")));

  store.activeRequest = newDefaultRequest();
  // All six writes notify, including "headers" and "id", although those two leave the record as it
  // was.
  for (auto [field, value] : {std::pair{"name", "N"}, {"method", "post"}, {"url", "http://x"}, {"body", "B"},
                              {"headers", "H"}, {"id", "I"}})
    store.setActiveRequestField(field, value);
  EXPECT_EQ(notified, 6);
  EXPECT_EQ(store.activeRequest->name, "N");
  EXPECT_EQ(store.activeRequest->method, "post");
  EXPECT_EQ(store.activeRequest->url, "http://x");
  EXPECT_EQ(store.activeRequest->body, "B");
  EXPECT_TRUE(store.activeRequest->headers.empty());
  EXPECT_NE(store.activeRequest->id, "I");
  // The save lands later, from the event loop, so this keeps events running until the file appears
  // or 20 seconds pass.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.file("app_state.json")); }, 20000));
}

TEST(WorkspaceStore, ReplaceActiveRequestFieldsKeepsTheId) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  store.replaceActiveRequestFields(RequestRecord{});  // no active request: nothing happens
  store.activeRequest = requestFromJson(Json{{"id", "keep"}});
  auto source = requestFromJson(Json::parse(R"({"id": "other", "name": "n", "method": "PUT", "url": "u",
                                                "headers": {"A": "1"}, "body": "b"})"));
  store.replaceActiveRequestFields(*source);
  // Compares the whole record as JSON with only the id put back, so name, method, url, headers and
  // body must all come from the source.
  Json expected = requestToJson(*source);
  expected["id"] = "keep";
  EXPECT_EQ(requestToJson(*store.activeRequest), expected);
}

TEST(WorkspaceStore, FindCollectionByIdTakesTheFirst) {
  WorkspaceStore store;
  store.collections = {collectionFromJson(Json{{"id", "a"}, {"name", "one"}}),
                       collectionFromJson(Json{{"id", "a"}, {"name", "two"}})};
  EXPECT_EQ(findCollectionById(store, "a")->name, "one");
  EXPECT_EQ(findCollectionById(store, "b"), nullptr);
}

TEST(WorkspaceStore, ReadPluginDataMapCopiesOnlyMaps) {
  WorkspaceStore store;
  store.pluginData = Json::parse(R"({"m": {"a": 1}, "t": "x"})");
  Json copy = store.readPluginDataMap("m");
  copy["a"] = 2;
  EXPECT_EQ(store.pluginData["m"]["a"], 1);
  // A text entry and a missing one both read as an empty map, so callers need no type check.
  EXPECT_EQ(store.readPluginDataMap("t"), Json::object());
  EXPECT_EQ(store.readPluginDataMap("none"), Json::object());
}

TEST(WorkspaceStore, StripRuntimeKeysAndStoreJson) {
  WorkspaceStore store;
  store.pluginData = Json::parse(R"({"uiRobot": 1, "pluginDebugLogs": [], "keep": 1, "openAiApiKey": "k"})");
  store.loading = true;
  Json live = storeToJson(store);
  EXPECT_EQ(dumpCompact(live),
            R"({"collections":[],"activeCollectionId":null,"activeRequest":null,"response":{"statusCode":null,"headers":{},"body":""},"loading":true,"pluginData":{"uiRobot":1,"pluginDebugLogs":[],"keep":1,"openAiApiKey":"k"}})");
  // Drops uiRobot and pluginDebugLogs, which the live JSON above still carries; ordinary entries
  // stay in their order.
  store.stripStoreRuntimeKeys();
  EXPECT_EQ(dumpCompact(store.pluginData), R"({"keep":1,"openAiApiKey":"k"})");
}

TEST(WorkspaceStore, SyncManagerStoreCopiesAndLogs) {
  WorkspaceStore view, host;
  view.activeRequest = requestFromJson(Json{{"id", "r"}, {"url", "http://v"}});
  view.pluginData = Json{{"a", 1}};
  view.loading = true;
  test::LogCapture log;
  syncManagerStore(view, host);
  // Compares shared pointers: both stores now hold the same request record, so an edit through one
  // shows in the other.
  EXPECT_EQ(host.activeRequest, view.activeRequest);
  EXPECT_TRUE(host.loading);
  EXPECT_EQ(host.pluginData, view.pluginData);
  ASSERT_EQ(log.lines.size(), 2);
  EXPECT_EQ(log.lines[0], R"(PLUGIN MANAGER SYNC rendererUrl="http://v" managerBefore="" identical=false)");
  EXPECT_EQ(log.lines[1], R"(PLUGIN MANAGER SYNC managerAfter="http://v")");
  log.lines.clear();
  // Passing one store as both sides is allowed and is reported as identical.
  syncManagerStore(view, view);
  EXPECT_TRUE(log.lines[0].endsWith("identical=true"));
}

}  // namespace
}  // namespace korvane
