// End to end: a large saved workspace, with texts that need every kind of escape, numbers of every
// kind and workspace tabs, starts as the program's entry starts it with every request, tab and
// plugin data value as saved; the program quits, starts again from what it wrote, and reads the same.
#include "core/support_directory.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/app_state.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Bodies and names holding quotes, backslashes, control characters, escaped and raw non-ASCII text.
std::string bodyOf(int n) {
  std::string body = R"({"items":[{"id":)" + std::to_string(n) + R"(,"note":"a \"quoted\" C:\\path"}]})";
  // UTF-8 sequences of two, three and four bytes. The space after \x01 has to stay: a hex escape
  // takes every hex digit that follows, so without it the c, a and f would join the number.
  body += "\n\ttab\r\x01 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ";
  while (body.size() < 3000) body += "lorem ipsum dolor ";
  return body;
}

// Builds 3 collections of 10 folders with 10 requests each: 300 requests, and with bodies of at
// least 3000 bytes some 900 KB of body text.
Json savedCollections() {
  Json collections = Json::array();
  int n = 0;
  for (int c = 0; c < 3; ++c) {
    Json folders = Json::array();
    for (int f = 0; f < 10; ++f) {
      Json requests = Json::array();
      // n runs on through all three loops, so ids stay unique: collection 1, folder 2, request 3
      // is req-123, a POST because 123 is odd.
      for (int r = 0; r < 10; ++r, ++n) {
        requests.push_back(Json{{"id", "req-" + std::to_string(n)},
                                {"name", "Request \"" + std::to_string(n) + "\" \xC3\xA9"},
                                {"method", n % 2 ? "POST" : "GET"},
                                {"url", "https://api.example.test/v1/items/" + std::to_string(n) + "?q=a%20b"},
                                {"headers", {{"Accept", "application/json"}, {"X-Trace", std::to_string(n)}}},
                                {"body", bodyOf(n)}});
      }
      // Empty lists are written out because expectSavedWorkspace compares whole collections, and a
      // missing key does not equal an empty array.
      folders.push_back(Json{{"id", "folder-" + std::to_string(c) + "-" + std::to_string(f)},
                             {"name", "Folder " + std::to_string(f)},
                             {"folders", Json::array()},
                             {"requests", std::move(requests)}});
    }
    collections.push_back(Json{{"id", "c" + std::to_string(c)},
                               {"name", "Collection " + std::to_string(c)},
                               {"requests", Json::array()},
                               {"folders", std::move(folders)}});
  }
  return collections;
}

Json savedTab(const std::string& id, const std::string& url) {
  Json request{{"id", "req-" + id}, {"name", "Tab " + id}, {"method", "GET"}, {"url", url},
               {"headers", Json::object()}, {"body", bodyOf(7)}};
  Json snapshot{{"format", "korvane.appState"}, {"version", 1},          {"collections", Json::array()},
                {"activeCollectionId", nullptr}, {"activeRequest", request}, {"loading", false},
                {"pluginData", {{"notes", id}}}};
  return Json{{"id", id}, {"name", "Tab " + id}, {"sourceFile", nullptr},
              {"savedAt", "2026-12-01T10:00:00.000000Z"}, {"snapshot", std::move(snapshot)}};
}

Json savedPluginData() {
  // large is 2^64 - 1, the top of the unsigned 64-bit range: a signed 64-bit integer cannot hold
  // it and a double rounds it up to 2^64.
  return Json{{"theme", "light"},
              {"numbers", {{"small", 7}, {"negative", -12}, {"real", 0.25}, {"large", 18446744073709551615ULL}}},
              {"runtimeAppStateTabs",
               {{"activeId", "t-two"},
                {"tabs", Json::array({savedTab("t-one", "https://api.example.test/one"),
                                      savedTab("t-two", "https://api.example.test/two")})}}}};
}

// The store holds every saved request (the built-in collections come after them), every tab and the
// saved plugin data values.
void expectSavedWorkspace(const WorkspaceStore& store, const Json& collections, const Json& pluginData) {
  // Checked first, as the loop indexes the store by the saved count. A fatal failure only returns
  // from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_GE(store.collections.size(), collections.size());
  for (std::size_t i = 0; i < collections.size(); ++i)
    EXPECT_EQ(collectionToJson(*store.collections[i]), collections[i]) << "collection " << i;
  ASSERT_TRUE(store.activeCollection);
  EXPECT_EQ(store.activeCollection->id, "c1");
  EXPECT_EQ(store.pluginData["numbers"], pluginData["numbers"]);
  // Equality alone would not show a changed kind: JSON numbers compare by value, so large read
  // back as a double would still equal the saved integer.
  EXPECT_TRUE(store.pluginData["numbers"]["large"].is_number_unsigned());
  EXPECT_TRUE(store.pluginData["numbers"]["negative"].is_number_integer());
  const Json tabs = readAppStateTabs(store);
  const Json& savedTabs = pluginData["runtimeAppStateTabs"]["tabs"];
  ASSERT_EQ(tabs.size(), savedTabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(textOf(tabs[i], "id"), textOf(savedTabs[i], "id"));
    EXPECT_EQ(tabs[i]["snapshot"]["activeRequest"], savedTabs[i]["snapshot"]["activeRequest"]) << i;
  }
  // The saved active tab is the second one, so falling back to the first would fail here.
  EXPECT_EQ(activeAppStateTabId(store), "t-two");
}

TEST(LargeWorkspaceRestartEndToEnd, RequestsTabsAndPluginDataReadBackEqualOnEveryStart) {
  const Json collections = savedCollections();
  const Json pluginData = savedPluginData();
  const Json document{{"format", "korvane.appState"},
                      {"version", 1},
                      {"collections", collections},
                      {"activeCollectionId", "c1"},
                      {"pluginData", pluginData}};
  // Declared outside the block so the bytes outlive the first program, which is destroyed at the
  // closing brace before the second one is made.
  QByteArray written;
  {
    test::WiredProgram program;
    ASSERT_NO_FATAL_FAILURE(test::writeStateFile(QByteArray::fromStdString(dumpCompact(document))));
    ASSERT_NO_FATAL_FAILURE(program.start());
    WorkspaceStore& store = *program.root()->store();
    ASSERT_NO_FATAL_FAILURE(expectSavedWorkspace(store, collections, pluginData));
    // Lets the event loop run until no save is in flight or timed. The flush comes before the read
    // so that a change still pending gets into the bytes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.saveState().inFlightSave && !store.saveState().saveTimer; }, 20000));
    flushPendingSave(store);
    written = test::stateFileBytes();
  }
  ASSERT_FALSE(written.isEmpty());

  test::WiredProgram restarted;
  // The second start gets the bytes the program wrote, not the document built above, yet is held
  // to the same expected values, so a loss in either reading or writing shows.
  ASSERT_NO_FATAL_FAILURE(test::writeStateFile(written));
  ASSERT_NO_FATAL_FAILURE(restarted.start());
  ASSERT_NO_FATAL_FAILURE(expectSavedWorkspace(*restarted.root()->store(), collections, pluginData));
}

}  // namespace
}  // namespace korvane
