// The plugin data handed to hooks and commands in kept parts: a script on the real worker always reads
// the map as it is now (never a part kept from an earlier content), the entries it never uses are not
// written again, and the hooks' change detection still finds what a hook changed among them.
#include "plugins/js_worker.h"
#include "plugins/plugin_data_texts.h"
#include "plugins/plugin_state.h"
#include "request_hook_fixture.h"
#include "support/wait_task.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPrefix = "__testPluginData";

// What a script is shown of `data` in `view`, read back as JSON, on `worker`.
Json shownOn(CommandWorker& worker, PluginDataTexts& texts, const Json& data, PluginDataView view,
             const std::string& body = "return JSON.stringify(data);") {
  PluginDataHandOver given = texts.handOver(data, view, QLatin1String(kPrefix));
  ScriptRun run;
  run.texts = std::move(given.texts);
  run.heldTexts = std::move(given.heldTexts);
  run.code = QStringLiteral("(function () { var data = (") + pluginDataViewScript() +
             QStringLiteral(")(globalThis, '") + QLatin1String(kPrefix) + QStringLiteral("');\n") +
             QString::fromStdString(body) + QStringLiteral("})()");
  const QString text = test::waitForTask(worker.runOnWorker(std::move(run), 8000ms));
  return Json::parse(text.toStdString());
}

Json manyEntries(int count) {
  Json data = Json::object();
  for (int i = 0; i < count; ++i) data["entry" + std::to_string(i)] = Json{{"n", i}, {"tags", {"a", "b"}}};
  return data;
}

struct Change {
  const char* name;
  std::function<void(Json&)> apply;
};

TEST(PluginDataTexts, ScriptsReadTheMapAsItIsNowThroughEveryKindOfChange) {
  CommandWorker worker;
  PluginDataTexts texts;
  Json data = manyEntries(300);  // several parts
  data["long"] = Json{{"list", {std::string(70000, 'l') + "\"\xC3\xA9\\"}}};
  data["__proto__"] = Json{{"own", true}};
  data["quoted \"name\" \xE2\x82\xAC"] = "value";
  data["uiTargetRegistry"] = Json{{"hidden", true}};
  data["openAiApiKey"] = "sk-never-shown";
  const std::vector<Change> changes = {
      {"nothing", [](Json&) {}},
      {"a nested value in place", [](Json& d) { d["entry150"]["tags"].push_back("c"); }},
      {"an entry removed", [](Json& d) { d.erase("entry3"); }},
      {"an entry added in the middle of the order", [](Json& d) { d["entry299"] = "replaced"; d["added"] = 1; }},
      {"a long string changed", [](Json& d) { d["long"]["list"][0] = std::string(70000, 'm'); }},
      {"a long string gone", [](Json& d) { d["long"] = "short"; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply(data);
    EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks), pluginDataForPlugins(data));
  }
}

TEST(PluginDataTexts, OnlyChangedEntriesAreWrittenAgain) {
  PluginDataTexts texts;
  Json data = manyEntries(500);
  texts.handOver(data, PluginDataView::hooks, QLatin1String(kPrefix));
  const auto written = texts.entriesWritten();
  texts.handOver(data, PluginDataView::hooks, QLatin1String(kPrefix));
  texts.handOver(data, PluginDataView::commands, QLatin1String(kPrefix));
  EXPECT_EQ(texts.entriesWritten(), written);
  data["entry7"]["n"] = -1;
  texts.handOver(data, PluginDataView::hooks, QLatin1String(kPrefix));
  EXPECT_EQ(texts.entriesWritten(), written + 1);
}

TEST(PluginDataTexts, CommandsGetTheMarkerOfAValueOverTheLimitAndHooksTheValue) {
  CommandWorker worker;
  PluginDataTexts texts;
  const Json slot{{"stdout", std::string(2 * kPluginValueLimit, 'o')}, {"ok", true}};
  const Json data{{"slot", slot}, {"small", 1}};

  const PluginDataHandOver given = texts.handOver(data, PluginDataView::commands, QLatin1String(kPrefix));
  ASSERT_NE(given.seenValue("slot"), nullptr);
  EXPECT_EQ(*given.seenValue("slot"), truncateValueForPlugin(slot));
  EXPECT_EQ(*given.seenValue("small"), 1);
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::commands), truncateValuesForPlugins(data));
  // The hook after the command still gets the whole value (its long string kept meanwhile).
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks), data);
}

TEST(PluginDataTexts, EntriesSetOrFrozenBehaveAsPlainMembers) {
  CommandWorker worker;
  PluginDataTexts texts;
  const Json data{{"a", {{"n", 1}}}, {"b", 2}};
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks,
                    "data.a = 5; delete data.b; data.c = [1];\n"
                    "var d = Object.getOwnPropertyDescriptor(data, 'a');\n"
                    "return JSON.stringify([data, Object.keys(data), d.value, d.writable]);"),
            Json::parse(R"([{"a":5,"c":[1]},["a","c"],5,true])"));
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks,
                    "Object.freeze(data); data.b = 9; return JSON.stringify([data.a, data.b, Object.isFrozen(data)]);"),
            Json::parse(R"([{"n":1},2,true])"));
}

using PluginDataHooks = test::RequestHookFixture;

TEST_F(PluginDataHooks, AHookReportsTheEntriesItChangedAndLeavesTheOnesItOnlyRead) {
  for (int i = 0; i < 200; ++i) store.pluginData["entry" + std::to_string(i)] = Json{{"n", i}};
  // The hook changes entry5 in place and only reads entry6, which another flow changes meanwhile.
  installBefore("changer", R"(ctx.pluginData.entry5.n = 'changed'; var seen = ctx.pluginData.entry6.n;
                              var until = Date.now() + 500; while (Date.now() < until) {}
                              ctx.pluginData.entry7 = { n: 7 };
                              ctx.request.headers["X-Seen"] = String(seen); return ctx.request;)");
  QTimer::singleShot(150, &store, [this] { store.setPluginDataEntry("entry6", Json{{"n", "elsewhere"}}, false); });
  const RequestRecord prepared = before(request("/r"));
  EXPECT_EQ(textForm(prepared.headers["X-Seen"]), "6");
  EXPECT_EQ(store.pluginData["entry5"], (Json{{"n", "changed"}}));
  EXPECT_EQ(store.pluginData["entry6"], (Json{{"n", "elsewhere"}}));
  EXPECT_EQ(store.pluginData["entry7"], (Json{{"n", 7}}));
  EXPECT_EQ(store.pluginData["entry199"], (Json{{"n", 199}}));
}

}  // namespace
}  // namespace korvane
