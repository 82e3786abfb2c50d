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

// Hands maps of plugin data to scripts on a worker and compares what they read with the map on the
// C++ side. PluginDataTexts::handOver turns the map into texts, shownOn puts these into a run
// whose view script builds `data` from the globals under kPrefix, and the script's answer comes
// back as JSON. A test keeps one PluginDataTexts throughout, so later hand-overs meet what earlier
// ones left behind; that is the state under test. The fixture tests go through installed hooks and
// store.pluginData instead.
constexpr const char* kPrefix = "__testPluginData";

// What a script is shown of `data` in `view`, read back as JSON, on `worker`.
Json shownOn(CommandWorker& worker, PluginDataTexts& texts, const Json& data, PluginDataView view,
             const std::string& body = "return JSON.stringify(data);") {
  PluginDataHandOver given = texts.handOver(data, view, QLatin1String(kPrefix));
  ScriptRun run;
  run.texts = std::move(given.texts);
  run.heldTexts = std::move(given.heldTexts);
  // The view script is a function expression called with the global object and the prefix; the
  // prefix must be the one given to handOver, or the texts would not be found. The body runs
  // inside the same outer function and must return JSON text, because the result is parsed below.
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
  // Assigning to this name in a script would set the prototype of the map; it has to arrive as an
  // own entry instead.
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
    // The same texts, worker and map have served the earlier steps, and changes add up. A part
    // kept from before would show here, for example as tags ["a","b"] for entry150 after "c" was
    // added.
    EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks), pluginDataForPlugins(data));
  }
}

TEST(PluginDataTexts, OnlyChangedEntriesAreWrittenAgain) {
  PluginDataTexts texts;
  Json data = manyEntries(500);
  texts.handOver(data, PluginDataView::hooks, QLatin1String(kPrefix));
  // The count after the first hand-over is the mark: the same map again, and the same map for
  // commands, must add nothing to it, and the new n of entry7 adds exactly 1 although 499 other
  // entries are handed over too.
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
  // seenValue gives what the view showed for an entry, so for slot it is the truncated value and
  // not the stored one.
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
  // The descriptor must have a value and be writable, as an assigned member has; an accessor would
  // have neither, and both places in the answer would be null. The key order also shows that b is
  // gone and c comes last.
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks,
                    "data.a = 5; delete data.b; data.c = [1];\n"
                    "var d = Object.getOwnPropertyDescriptor(data, 'a');\n"
                    "return JSON.stringify([data, Object.keys(data), d.value, d.writable]);"),
            Json::parse(R"([{"a":5,"c":[1]},["a","c"],5,true])"));
  // A new hand-over of the same data, so a is {"n":1} again and b is back. The freeze comes before
  // the entries are read, yet they must still give their values, and the write of 9 is dropped
  // silently because the script is not in strict mode.
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks,
                    "Object.freeze(data); data.b = 9; return JSON.stringify([data.a, data.b, Object.isFrozen(data)]);"),
            Json::parse(R"([{"n":1},2,true])"));
}

// What a script makes of `data` parsed whole into a plain map, on `worker`: the reference the shown
// map is held to.
Json plainOn(CommandWorker& worker, const Json& data, const std::string& body) {
  ScriptRun run;
  run.texts.push_back(ScriptText{QStringLiteral("__testPlainData"),
                                 std::make_shared<const std::string>(dumpCompact(pluginDataForPlugins(data)))});
  run.code = QStringLiteral("(function () { var data = JSON.parse(__testPlainData); delete globalThis.__testPlainData;\n") +
             QString::fromStdString(body) + QStringLiteral("})()");
  const QString text = test::waitForTask(worker.runOnWorker(std::move(run), 8000ms));
  return Json::parse(text.toStdString());
}

TEST(PluginDataTexts, TheMapBehavesAsAPlainMapWhateverAScriptDoesFirst) {
  CommandWorker worker;
  PluginDataTexts texts;
  Json data = manyEntries(120);
  // Scripts list integer-like names first and in rising order, so the keys begin with 2, 10
  // although "10" was set first and both came after the 120 entries.
  data["10"] = "ten";
  data["2"] = "two";
  data["__proto__"] = Json{{"own", true}};
  // The bodies differ in what they touch first: reading, writing, deleting, freezing or listing.
  // In the second, entry3 is deleted and set again after z, so a plain map lists z before entry3
  // at the end; Object.keys comes back as a list, so the comparison covers such order.
  const char* bodies[] = {
      "return JSON.stringify([Object.keys(data), data]);",
      "data.entry5.n = 'x'; delete data.entry3; data.z = 1; data.entry3 = 3; void data.entry90;\n"
      "return JSON.stringify([Object.keys(data), data.entry5, data]);",
      "var k = []; for (var x in data) k.push(x);\n"
      "return JSON.stringify([k, 'entry9' in data, 'nope' in data, data.hasOwnProperty('entry9'), data.nope === undefined]);",
      "void data.entry50; data.added = { a: 1 }; data.entry1 = null; delete data.entry50; data.entry50 = 'again';\n"
      "return JSON.stringify([Object.keys(data), data['2'], data['10']]);",
      "void data.entry2; Object.freeze(data); data.entry2 = 0; data.entry4 = 0; data.newKey = 1;\n"
      "return JSON.stringify([Object.isFrozen(data), data.entry2, data.entry4, data.newKey === undefined, Object.keys(data)]);",
      "var copy = Object.assign({}, data); var spread = Object.fromEntries(Object.entries(data));\n"
      "return JSON.stringify([Object.keys(copy), spread.entry4, Object.getOwnPropertyNames(data).length, copy]);",
      "return JSON.stringify([data['__proto__'], Object.getPrototypeOf(data) === Object.prototype, typeof data.toString,\n"
      "                       Object.prototype.hasOwnProperty.call(data, '__proto__'), 'toString' in data]);",
      "delete data.entry0; delete data.nope; Object.defineProperty(data, 'entry8', { enumerable: false });\n"
      "return JSON.stringify([Object.keys(data), 'entry0' in data, data.entry0 === undefined, data.entry8]);",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    // Twice: the second run finds the index known already and must not see what the first changed.
    EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks, body), plainOn(worker, data, body));
    EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks, body), plainOn(worker, data, body));
  }
}

TEST(PluginDataTexts, WhatAScriptChangesIsNotSeenByTheNextAndWhatTheHostChangesIs) {
  CommandWorker worker;
  PluginDataTexts texts;
  Json data = manyEntries(300);
  // Touches the map at several depths: nested values, whole entries, a removed and an added one,
  // and an entry fixed by defineProperty, which the next script must nevertheless find as it was.
  const std::string meddle =
      "data.entry1.n = -1; data.entry1.tags.push('z'); data.entry2 = 'w'; delete data.entry3; data.fresh = 1;\n"
      "Object.defineProperty(data, 'entry4', { value: 'fixed', writable: false, configurable: false });\n"
      "return JSON.stringify(null);";
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks, meddle), Json());
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks), pluginDataForPlugins(data));
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks, meddle), Json());
  data["entry1"]["n"] = "host";
  data.erase("entry2");
  data["entry300"] = "added";
  // The host's change to entry1 shows, but without the script's 'z' in tags. Of the 300 entries
  // entry2 is gone and entry300 is new, so 300 keys are left, entry3 among them, and entry4 has
  // its old value again.
  EXPECT_EQ(shownOn(worker, texts, data, PluginDataView::hooks,
                    "return JSON.stringify([data.entry1, 'entry2' in data, data.entry300, data.fresh === undefined,\n"
                    "                       Object.keys(data).length, data.entry4]);"),
            Json::parse(R"([{"n":"host","tags":["a","b"]},false,"added",true,300,{"n":4,"tags":["a","b"]}])"));
}

using PluginDataHooks = test::RequestHookFixture;

TEST_F(PluginDataHooks, AHookReportsTheEntriesItChangedAndLeavesTheOnesItOnlyRead) {
  for (int i = 0; i < 200; ++i) store.pluginData["entry" + std::to_string(i)] = Json{{"n", i}};
  // The hook changes entry5 in place and only reads entry6, which another flow changes meanwhile.
  installBefore("changer", R"(ctx.pluginData.entry5.n = 'changed'; var seen = ctx.pluginData.entry6.n;
                              var until = Date.now() + 500; while (Date.now() < until) {}
                              ctx.pluginData.entry7 = { n: 7 };
                              ctx.request.headers["X-Seen"] = String(seen); return ctx.request;)");
  // Set before the hook starts and due after 150 ms, while the hook has read entry6 and is
  // spinning for 500 ms. The hook saw 6, the store then gets "elsewhere", and writing back the
  // hook's whole view would put 6 in its place.
  QTimer::singleShot(150, &store, [this] { store.setPluginDataEntry("entry6", Json{{"n", "elsewhere"}}, false); });
  const RequestRecord prepared = before(request("/r"));
  EXPECT_EQ(textForm(prepared.headers["X-Seen"]), "6");
  EXPECT_EQ(store.pluginData["entry5"], (Json{{"n", "changed"}}));
  EXPECT_EQ(store.pluginData["entry6"], (Json{{"n", "elsewhere"}}));
  EXPECT_EQ(store.pluginData["entry7"], (Json{{"n", 7}}));
  EXPECT_EQ(store.pluginData["entry199"], (Json{{"n", 199}}));
}

// Hooks of two plugins, sent twice: each hook reads the plugin data as the store holds it when it
// starts (the other plugin's writes and the host's changes included), never its own earlier view.
TEST_F(PluginDataHooks, EachHookSeesTheStoreAsItIsNotItsOwnEarlierView) {
  for (int i = 0; i < 200; ++i) store.pluginData["entry" + std::to_string(i)] = Json{{"n", i}};
  // The header is built after the delete, so the hook finds entry4 missing in its own view, while
  // the hook after it still finds the entry.
  installBefore("first", R"(var d = ctx.pluginData;
      d.shared = (d.shared || 0) + 1; d.entry3.n = 'first'; delete d.entry4;
      ctx.request.headers["X-First"] = JSON.stringify([d.shared, d.fromSecond || null, 'entry4' in d, d.entry5, 'entry6' in d]);
      return ctx.request;)",
                1);
  installBefore("second", R"(var d = ctx.pluginData;
      ctx.request.headers["X-Second"] = JSON.stringify([d.shared, d.entry3.n, 'entry4' in d]);
      d.fromSecond = 'second' + d.shared;
      return ctx.request;)",
                2);
  RequestRecord prepared = before(request("/r"));
  EXPECT_EQ(textForm(prepared.headers["X-First"]), R"([1,null,false,{"n":5},true])");
  EXPECT_EQ(textForm(prepared.headers["X-Second"]), R"([1,"first",true])");
  store.pluginData["entry5"] = "host";
  store.pluginData.erase("entry6");
  prepared = before(request("/r"));
  // shared goes from 1 to 2, and fromSecond is the "second1" written during the first send; entry4
  // reads false again because the hook deletes it anew, not because the store lost it.
  EXPECT_EQ(textForm(prepared.headers["X-First"]), R"([2,"second1",false,"host",false])");
  EXPECT_EQ(textForm(prepared.headers["X-Second"]), R"([2,"first",true])");
  EXPECT_EQ(store.pluginData["fromSecond"], "second2");
  EXPECT_EQ(store.pluginData["entry3"], (Json{{"n", "first"}}));
  EXPECT_TRUE(store.pluginData.contains("entry4"));  // a hook's delete does not reach the store
}

}  // namespace
}  // namespace korvane
