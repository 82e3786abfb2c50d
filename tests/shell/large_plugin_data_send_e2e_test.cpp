// End to end, from the program's start-up wiring: over a plugin data of 2,000 entries, the user's
// Send runs a beforeRequest hook that reads one entry and fills the request's placeholders from the
// entries; an entry changed between two sends is seen by the second send, by the hook and the
// placeholders alike; a hook's write reaches the store and the next send's hook reads it from there.
// The rebuild after each send runs a transform that reads entries through `ctx.pluginData` and the
// state's map: it sees the entries as the store holds them, never the hidden ones in the state's map
// nor the API key, and what it changes in them never reaches the store or the next rebuild.
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "requests/send_pipeline.h"
#include "support/agreed_install.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvane {
namespace {

constexpr int kSendDeadlineMs = 20000;

constexpr const char* kReaderSource = R"(module.exports = {
  manifest: { id: "bulk-reader-e2e", name: "Bulk Reader", version: "1.0.0" },
  hooks: { beforeRequest: function (ctx) {
    ctx.pm.request.headers.upsert({ key: "X-Read", value: ctx.state.pluginData.bulk1234.value });
  } }
};)";

// The studio with `source` installed, 2,000 plugin data entries bulk0.. of {value: "v<n>"}, and its
// active request aimed at the echo path with `query` after it.
void startWithEntries(test::ComposerStudio& studio, const char* source, const char* id, const std::string& query) {
  ASSERT_NO_FATAL_FAILURE(studio.start());
  ASSERT_EQ(test::installAgreed(*studio.host, QString::fromLatin1(source)), id);
  Json data = studio.store.pluginData.is_object() ? studio.store.pluginData : Json::object();
  auto& items = static_cast<Json::object_t::Container&>(data.get_ref<Json::object_t&>());
  for (int i = 0; i < 2000; ++i) items.emplace_back("bulk" + std::to_string(i), Json{{"value", "v" + std::to_string(i)}});
  studio.store.pluginData = std::move(data);
  studio.server.echo("/echo");
  ASSERT_TRUE(studio.store.activeRequest);
  studio.store.activeRequest->url = studio.server.url("/echo").toStdString() + query;
  studio.store.notify();
}

// Presses Send once the view shows it ready again after the previous send, and waits for send
// number `count` to reach the server and finish.
void sendAndWait(test::ComposerStudio& studio, int count) {
  SendPipeline& pipeline = sendPipelineFor(*studio.host);
  QPushButton* send = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QWidget* control = studio.view->controlForTarget("sendButton");
        send = control ? (qobject_cast<QPushButton*>(control) ? qobject_cast<QPushButton*>(control)
                                                              : control->findChild<QPushButton*>())
                       : nullptr;
        return send && send->isEnabled() && send->isVisible();
      },
      kSendDeadlineMs));
  send->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return studio.server.requestCount("/echo") == count && !pipeline.sendScheduled() && !pipeline.sendInFlight();
      },
      kSendDeadlineMs))
      << "send " << count;
}

TEST(LargePluginDataSendEndToEnd, EachSendSeesTheCurrentEntries) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(startWithEntries(studio, kReaderSource, "bulk-reader-e2e", "?v={{bulk7.value}}"));

  ASSERT_NO_FATAL_FAILURE(sendAndWait(studio, 1));
  EXPECT_EQ(studio.server.lastRequest().target, "/echo?v=v7");
  EXPECT_EQ(studio.server.lastRequest().header("X-Read"), "v1234");

  studio.store.pluginData["bulk7"]["value"] = "changed7";
  studio.store.pluginData["bulk1234"]["value"] = "changed";
  ASSERT_NO_FATAL_FAILURE(sendAndWait(studio, 2));
  EXPECT_EQ(studio.server.lastRequest().target, "/echo?v=changed7");
  EXPECT_EQ(studio.server.lastRequest().header("X-Read"), "changed");
}

constexpr const char* kCounterSource = R"(module.exports = {
  manifest: { id: "bulk-counter-e2e", name: "Bulk Counter", version: "1.0.0" },
  hooks: { beforeRequest: function (ctx) {
    var d = ctx.pluginData;
    d.sends = (d.sends || 0) + 1;
    d.bulk5.value = d.bulk5.value + "+";
    delete d.bulk6;
    ctx.pm.request.headers.upsert({ key: "X-Seen",
        value: JSON.stringify([d.sends, d.bulk5.value, "bulk6" in d, d.added || null, "bulk8" in d]) });
  } }
};)";

TEST(LargePluginDataSendEndToEnd, AHookReadsItsOwnEarlierWritesFromTheStore) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(startWithEntries(studio, kCounterSource, "bulk-counter-e2e", ""));

  ASSERT_NO_FATAL_FAILURE(sendAndWait(studio, 1));
  EXPECT_EQ(studio.server.lastRequest().header("X-Seen"), R"([1,"v5+",false,null,true])");
  studio.store.pluginData["added"] = "new";
  studio.store.pluginData.erase("bulk8");
  ASSERT_NO_FATAL_FAILURE(sendAndWait(studio, 2));
  // The store kept bulk6 (a hook's delete is not written back), so the second hook sees it again.
  EXPECT_EQ(studio.server.lastRequest().header("X-Seen"), R"([2,"v5++",false,"new",false])");
  EXPECT_EQ(studio.store.pluginData["sends"], 2);
  EXPECT_EQ(studio.store.pluginData["bulk5"]["value"], "v5++");
  EXPECT_TRUE(studio.store.pluginData.contains("bulk6"));
}

// The keys the state's map never shows; the transform's own map leaves out only the API key.
const std::set<std::string> kStateHiddenKeysE2e = {"uiTargetRegistry", "uiRobot",         "uiRobotLastRun",
                                                   "pendingUiRobotRun", "pluginDebugLogs", "openAiApiKey"};

constexpr const char* kViewerSource = R"(module.exports = {
  manifest: { id: "bulk-viewer-e2e", name: "Bulk Viewer", version: "1.0.0" },
  hooks: { beforeRequest: function (ctx) { void ctx.state.pluginData.bulk3.value; } },
  transformApp: function (ctx) {
    var d = ctx.pluginData, s = ctx.state.pluginData;
    d.bulk5.value = d.bulk5.value + "+";
    s.bulk9 = "mine";
    var seen = [d.bulk1234.value, s.bulk7.value, s.bulk5.value, "openAiApiKey" in d, "uiRobot" in s, "uiRobot" in d,
                Object.keys(s).length, Object.keys(d).length, d.bulk9.value];
    ctx.api.ui.append(ctx.app, "mainPanel", { type: "text", id: "bulkViewE2e", text: JSON.stringify(seen) });
    return ctx.app;
  }
};)";

// The text of the node the transform added to the published definition, or empty.
std::string shownText(const Json& node) {
  if (node.is_object()) {
    const auto id = node.find("id"), text = node.find("text");
    if (id != node.end() && *id == "bulkViewE2e" && text != node.end() && text->is_string()) return *text;
  }
  if (node.is_object() || node.is_array()) {
    for (const Json& value : node)
      if (std::string text = shownText(value); !text.empty()) return text;
  }
  return {};
}

TEST(LargePluginDataSendEndToEnd, EachRebuildAfterASendShowsTheStoresEntriesAndKeepsNoWrites) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(startWithEntries(studio, kViewerSource, "bulk-viewer-e2e", ""));
  studio.store.pluginData["openAiApiKey"] = "sk-never-shown";
  studio.store.pluginData["uiRobot"] = Json{{"running", false}};

  // The counts of the store's entries as the two maps show them now.
  const auto expected = [&](const char* read1234, const char* read7) {
    int shown = 0, inState = 0;
    for (auto it = studio.store.pluginData.begin(); it != studio.store.pluginData.end(); ++it) {
      shown += it.key() != "openAiApiKey";
      inState += kStateHiddenKeysE2e.count(it.key()) == 0;
    }
    return Json::array({read1234, read7, "v5+", false, false, true, inState, shown, "v9"}).dump();
  };
  ASSERT_NO_FATAL_FAILURE(sendAndWait(studio, 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(studio.host->appDefinition()) == expected("v1234", "v7"); },
                              kSendDeadlineMs))
      << shownText(studio.host->appDefinition());

  studio.store.pluginData["bulk1234"]["value"] = "changed1234";
  studio.store.pluginData["bulk7"]["value"] = "changed7";
  ASSERT_NO_FATAL_FAILURE(sendAndWait(studio, 2));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shownText(studio.host->appDefinition()) == expected("changed1234", "changed7"); },
      kSendDeadlineMs))
      << shownText(studio.host->appDefinition());
  EXPECT_EQ(studio.store.pluginData["bulk5"]["value"], "v5");
  EXPECT_EQ(studio.store.pluginData["bulk9"]["value"], "v9");
}

}  // namespace
}  // namespace korvane
