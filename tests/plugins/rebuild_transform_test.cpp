/*
 * Runs plugin transforms over the default app definition and checks what gets published. A test
 * fills a fake host with plugins and plugin data, lets `AppDefinitionRebuild` run the transforms
 * in plugin order, and reads the result back from the host as JSON. Each transform works on what
 * the one before it left, and a failing one drops out without taking the others along. Failures
 * are seen through the captured log, so a test creates its `LogCapture` before it rebuilds.
 * Scripts run on the calling thread while the test environment is on; the worker tests switch it
 * off and give the host an evaluator.
 */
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

// Holds one host and one rebuilder per test. Tests with several cases go on using the same pair,
// so what the rebuilder remembers from an earlier case, such as failures already reported, is
// still there in the next.
class RebuildTest : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  // Resets the flag even when an ASSERT ends a test early, so it does not carry over into the next
  // test.
  void TearDown() override { setTestEnvironment(false); }

  // Blocks until the rebuild coroutine has finished, since `host.definition` is only worth reading
  // after that. The return value is a separate JSON value, so a later rebuild does not change it.
  Json rebuild() {
    test::waitForTask(rebuilder.rebuildAppDefinition());
    return appDefinitionForPlugins(host.definition);
  }
  // Answers null when there is no main panel. Iterating null yields nothing, so `idsOf` then gives
  // an empty list and the comparison fails with a readable message.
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

  // Declared before the rebuilder, which works on this host: members are destroyed in reverse
  // order, so the host outlives it.
  FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
};

// A transform that adds one marker child to the main panel, to show which plugins applied.
std::string transformMarkerPlugin(const std::string& id) {
  // The id goes into single-quoted script text as it is, so it must not contain a quote or a
  // backslash. The node carries the plugin's id, which lets `idsOf` show both which plugins
  // applied and in what order.
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "' },\n"
         "  transformApp: function (app, api) { api.ui.append(app, 'mainPanel', { type: 'text', id: '" + id +
         "' }); return app; } };";
}

// Covers the path with no transform at all: column count, sidebar width and overlays come from the
// plugin data alone.
TEST_F(RebuildTest, WithoutPluginsPublishesTheDefaultWithColumnsOverlaysAndWidths) {
  struct Case {
    Json columns;
    int expected;
  };
  // A column count that is not a number falls back to 3, so null and the text "5" both give 3. A
  // number is used but raised to at least 1: 0 becomes 1, and 2 stays 2.
  for (const Case& c : {Case{nullptr, 3}, Case{"5", 3}, Case{0, 1}, Case{2, 2}}) {
    // The "notes" entry has no id and takes its key, while "dup" names the id "notes" itself. Both
    // claim the same overlay, and only the card titled "Notes" is kept. "plain" has a type that
    // makes no overlay, so the right panel ends up with one child.
    host.data = Json{{"workspaceLayout", {{"columns", c.columns}}},
                     {"workspacePanelWidths", {{"leftSidebar", 280}}},
                     {"notes", {{"type", "card"}, {"title", "Notes"}}},
                     {"dup", {{"type", "panel"}, {"id", "notes"}}},
                     {"plain", {{"type", "text"}}}};
    Json def = rebuild();
    EXPECT_EQ(def["layout"]["columns"], c.expected);
    // With no plugin to read them, the host values are not part of the published definition.
    for (const char* key : {"pluginData", "appData", "pluginBus", "state"}) EXPECT_FALSE(def.contains(key));
    EXPECT_EQ(def["layout"]["children"][0]["width"], 280.0);
    // Refers into `def`, so `def` has to stay alive and unchanged while `right` is in use.
    const Json& right = *rightPanelChildren(def);
    ASSERT_EQ(right.size(), 1u) << "only one overlay with the id notes";
    EXPECT_EQ(right[0]["id"], "notesAccordion");
    EXPECT_EQ(right[0]["title"], "Notes");
    EXPECT_EQ(right[0]["children"][0]["id"], "notes");
  }
}

// Runs the real plugin sources together, in the listed order, because they build on one another's
// nodes in a single main panel.
TEST_F(RebuildTest, BuiltInPluginsBuildTheRequestScreen) {
  for (const char* name : {"request-tabs-plugin", "core-request-composer", "curl-import-plugin",
                           "collection-export-hierarchy-plugin", "live-theme-colour-picker-plugin"}) {
    std::string source = builtInPluginSource(QString::fromLatin1(name) + ".js");
    ASSERT_FALSE(source.empty()) << name;
    host.plugins.push_back(pluginFromSource(name, source));
  }
  // The colours are stored under the plugin's own name. They must come out as the theme's primary
  // colour and as the background of the main panel, the second child of the layout.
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
  // Indexing by id keeps the checks below independent of the order in the bar. A missing id yields
  // a null entry whose members are null too, so it fails an expectation instead of ending the
  // test.
  for (const Json& n : bar) byId[textOf(n, "id")] = n;
  EXPECT_EQ(byId["requestNameInput"]["bind"], "activeRequest.name");
  EXPECT_EQ(byId["methodDropdown"]["bind"], "activeRequest.method");
  EXPECT_EQ(byId["methodDropdown"]["type"], "dropdown");
  EXPECT_EQ(byId["urlInput"]["bind"], "activeRequest.url");
  EXPECT_EQ(byId["sendButton"]["command"], "core.request.send");
  EXPECT_EQ(byId["saveRequestToCollectionButton"]["command"], "core.request.saveToCollection");
  // These nodes may sit at any depth, so they are looked for in the compact text, where no space
  // follows the colon.
  const std::string text = dumpCompact(def);
  for (const char* type : {"\"type\":\"headersEditor\"", "\"type\":\"bodyEditor\"", "\"type\":\"responseViewer\"",
                           "\"id\":\"exportCollectionButton\""})
    EXPECT_NE(text.find(type), std::string::npos) << type;

  EXPECT_EQ(def["theme"]["colors"]["primary"], "#2563eb");
  EXPECT_EQ(def["layout"]["children"][1]["background"], "#ffffff");
}

// The failing plugin stands between two good ones. "first" shows that work done before the failure
// is kept, "last" that the chain goes on from there.
TEST_F(RebuildTest, ABadTransformCostsOnlyItsOwnContributionAndIsReportedOnce) {
  struct Case {
    const char* name;
    std::string source;
    std::string error;
  };
  // The cases fail at different stages: the source does not parse, the function throws, or it
  // returns something that cannot be used. An async function returns a promise, so it is refused
  // even though it would resolve to a proper app. The two async cases share a plugin id and a
  // sentence, yet each must log a line of its own.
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
    host.plugins = {pluginFromSource("first", transformMarkerPlugin("first")), pluginFromSource("bad", c.source),
                    pluginFromSource("last", transformMarkerPlugin("last"))};
    // Unlike the id "bad", this name is what the log line has to show.
    host.plugins[1].name = "Bad Plugin";
    LogCapture log;
    Json def = rebuild();
    EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"first", "last"})) << c.name;
    ASSERT_EQ(log.lines.size(), 1) << c.name;
    EXPECT_TRUE(log.lines[0].startsWith("transformApp failed for Bad Plugin: ")) << c.name;
    EXPECT_TRUE(log.lines[0].contains(QString::fromStdString(c.error))) << log.lines[0].toStdString();

    // Same records, same failure: the count stays at 1 because the rebuilder remembers what it
    // reported.
    rebuild();
    EXPECT_EQ(log.lines.size(), 1) << c.name << ": the same failure is not reported again";
  }
}

// Joining an array of n + 1 empty slots gives n characters, here 52,428,800. The whole answer is
// refused, not just the oversized member, so "blob" is absent while the marker of "first"
// survives.
TEST_F(RebuildTest, AnOversizedAnswerIsRefused) {
  host.plugins = {pluginFromSource("first", transformMarkerPlugin("first")),
                  pluginFromSource("huge", "module.exports = { transformApp: function (app, api) {"
                                           " app.blob = new Array(50 * 1024 * 1024 + 1).join('x'); return app; } };")};
  LogCapture log;
  Json def = rebuild();
  EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"first"}));
  EXPECT_FALSE(def.contains("blob"));
  EXPECT_TRUE(log.contains(kTransformTooLarge));
}

// An answer the script refuses is reported by its sentence alone, the same on the worker (whose
// failures arrive wrapped once more) as in a context of the calling thread.
TEST_F(RebuildTest, RefusedAnswersAreReportedByTheirSentenceAlone) {
  struct Case {
    const char* name;
    const char* body;
    const char* sentence;
  };
  // The first text alone has 20,971,520 characters. In the second case no part is large, but
  // 3,000,000 numbers of six digits, each with a comma, come to about 21,000,000 characters, so
  // the excess shows only in the written text.
  const Case cases[] = {
      {"one text over the limit", "app.blob = 'x'.repeat(20 * 1024 * 1024); return app;", kTransformTooLarge},
      {"over the limit only once written",
       "app.numbers = []; for (var i = 0; i < 3000000; i++) app.numbers.push(123456); return app;",
       kTransformTooLarge},
      {"not a map", "return 42;", kTransformNotAMap},
      {"no layout", "delete app.layout; return app;", kTransformLostLayout},
  };
  for (const bool onWorker : {false, true}) {
    // Lives for one round of the loop, and the evaluator refers to it. That is why the evaluator
    // is cleared at the end of the round, before the worker is destroyed.
    CommandWorker worker;
    if (onWorker) {
      setTestEnvironment(false);
      // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame.
      // The object stored in `host.evaluator` must therefore stay in place until the rebuild has
      // been waited for.
      host.evaluator = [&worker](QString code, QString url) -> QCoro::Task<QString> {
        co_return co_await worker.runOnWorker(code, std::chrono::milliseconds(20000), url);
      };
    }
    for (const Case& c : cases) {
      // An id of its own per run: a plugin failing the same way again is not reported again.
      const std::string id = std::string(onWorker ? "worker " : "here ") + c.name;
      host.plugins = {pluginFromSource(id, std::string("module.exports = { transformApp: function (app, api) { ") +
                                                  c.body + " } };"),
                      pluginFromSource("last", transformMarkerPlugin("last"))};
      host.plugins[0].name = "Bad Plugin";
      LogCapture log;
      Json def = rebuild();
      EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"last"})) << c.name;
      ASSERT_EQ(log.lines.size(), 1) << c.name << (onWorker ? " on the worker" : "");
      // Compares the whole line, so a second "Exception: " added by the worker's wrapping would
      // fail here.
      EXPECT_EQ(log.lines[0].toStdString(), std::string("transformApp failed for Bad Plugin: Exception: ") + c.sentence)
          << c.name << (onWorker ? " on the worker" : "");
    }
    host.evaluator = nullptr;
    setTestEnvironment(true);
  }
}

// The size is told before the answer is written only when it is certain: answers whose text comes
// out shorter than their parts, or that only look large, are taken as written.
TEST_F(RebuildTest, AnswersWithinTheLimitAreTaken) {
  struct Case {
    const char* name;
    const char* body;
    Json expected;
  };
  // In the first two cases `toJSON`, as an own member or found on the prototype, replaces
  // 20,971,520 characters with a few. In the third a getter answers 'g', and the large text stays
  // in a local variable with only its length written. The last case takes characters of two, four
  // and three UTF-8 bytes through the engine and back; the emoji is a surrogate pair in the script
  // and must come out as one character.
  const Case cases[] = {
      {"toJSON shrinks a large member",
       "app.extra = { text: 'x'.repeat(20 * 1024 * 1024), toJSON: function () { return 'small'; } };", "small"},
      {"class instance with toJSON",
       "function Box() { this.text = 'x'.repeat(20 * 1024 * 1024); }"
       " Box.prototype.toJSON = function () { return { kept: 1 }; }; app.extra = new Box();",
       Json{{"kept", 1}}},
      {"getter standing for a large text",
       "var big = 'x'.repeat(20 * 1024 * 1024); app.extra = {};"
       " Object.defineProperty(app.extra, 'text', { get: function () { return 'g'; }, enumerable: true });"
       " app.extra.other = big.length;",
       Json{{"text", "g"}, {"other", 20 * 1024 * 1024}}},
      {"texts beyond ASCII", "app.extra = ['\\u00e9\\ud83d\\ude00', '\\u2028'];",
       Json::array({"\xC3\xA9\xF0\x9F\x98\x80", "\xE2\x80\xA8"})},
  };
  for (const Case& c : cases) {
    host.plugins = {pluginFromSource("p", std::string("module.exports = { transformApp: function (app, api) { ") +
                                              c.body + " return app; } };")};
    LogCapture log;
    Json def = rebuild();
    // No failure may be logged, and the start of the log is enough to tell what went wrong.
    EXPECT_TRUE(log.lines.isEmpty()) << c.name << ": " << log.lines.join("\n").left(300).toStdString();
    EXPECT_EQ(def["extra"], c.expected) << c.name;
  }
}

// The size limit is the plugin's own answer: plugin data larger than the limit, handed to every
// transform, does not make the transforms fail, and the published definition still carries it.
TEST_F(RebuildTest, LargePluginDataDoesNotMakeTransformsTooLarge) {
  // Larger than the limit by itself, so counting host data as part of the answer would make both
  // transforms fail.
  const std::string large(kTransformResultLimit + 1024, 'x');
  host.data = Json{{"lastResponseBody", large}};
  host.plugins = {pluginFromSource("first", transformMarkerPlugin("first")), pluginFromSource("last", transformMarkerPlugin("last"))};
  LogCapture log;
  Json def = rebuild();
  EXPECT_EQ(idsOf(mainPanelChildren(def)), (std::vector<std::string>{"first", "last"}));
  EXPECT_FALSE(log.contains(kTransformTooLarge));
  // The data is published under several names, and each must carry it in full. Comparing sizes
  // keeps a failed expectation from printing the whole text.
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
  // The replaced state is not merged with the host's snapshot, and the deleted bus does not come
  // back. Plugin data was left alone, so it returns under both of its names.
  EXPECT_EQ(def["state"], (Json{{"mine", true}}));
  EXPECT_FALSE(def.contains("pluginBus"));
  EXPECT_EQ(def["pluginData"]["marker"], "m");
  EXPECT_EQ(def["appData"]["marker"], "m");
  // The key used for putting host values back must not remain in what is published.
  EXPECT_FALSE(def.contains(kTransformRestoreKey));
}

// The snapshot's collections as every transform sees them: its own copy, the same object wherever
// it reads them, in the snapshot's member order, and the published state keeps the host's.
TEST(RebuildCollections, EachTransformSeesItsOwnCollectionsAsOneObject) {
  // Overrides the snapshot with one known collection, so the expected values below can be written
  // out.
  class Host : public FakeRebuildHost {
   public:
    Json stateSnapshot() const override {
      Json snapshot = FakeRebuildHost::stateSnapshot();
      snapshot["collections"] = Json::array({Json{{"id", "c1"}, {"name", "One"}, {"requests", Json::array({1, 2})}}});
      return snapshot;
    }
  } host;
  setTestEnvironment(true);
  AppDefinitionRebuild rebuilder{host};
  // Installed twice, as "a" and "b". The text is taken before the rename, so "b" would show
  // 'changed' if it received the object that "a" had altered. The results travel in `app.seen`,
  // which passes from one transform to the next.
  const std::string reads =
      "module.exports = { transformApp: function (ctx) {\n"
      "  var s = ctx.state;\n"
      "  var seen = { same: s.collections === s.collections && s.collections === ctx.api.state.collections &&\n"
      "                     s.collections === ctx.app.state.collections,\n"
      "               keys: Object.keys(s), name: s.collections[0].name, text: JSON.stringify(s) };\n"
      "  s.collections[0].name = 'changed';\n"
      "  seen.afterChange = s.collections[0].name;\n"
      "  (ctx.app.seen = ctx.app.seen || []).push(seen);\n"
      "  return ctx.app; } };";
  // Assigning and deleting must behave as on a plain property, however the collections are
  // provided.
  const std::string replaces =
      "module.exports = { transformApp: function (ctx) {\n"
      "  var s = ctx.state;\n"
      "  s.collections = ['mine'];\n"
      "  var seen = { replaced: s.collections };\n"
      "  delete s.collections;\n"
      "  seen.deleted = !('collections' in s);\n"
      "  ctx.app.seen.push(seen);\n"
      "  return ctx.app; } };";
  // Once frozen, the object's properties can no longer be redefined, and the assignment is
  // ignored. Reading must still work and give the same object both times.
  const std::string freezes =
      "module.exports = { transformApp: function (ctx) {\n"
      "  var s = Object.freeze(ctx.state);\n"
      "  s.collections = 5;\n"
      "  ctx.app.seen.push({ frozen: s.collections[0].id, again: s.collections === s.collections });\n"
      "  return ctx.app; } };";
  host.plugins = {pluginFromSource("a", reads), pluginFromSource("b", reads), pluginFromSource("c", replaces),
                  pluginFromSource("d", freezes)};
  test::LogCapture log;
  test::waitForTask(rebuilder.rebuildAppDefinition());
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join("\n").toStdString();
  const Json def = appDefinitionForPlugins(host.definition);
  const Json& seen = def["seen"];
  ASSERT_EQ(seen.size(), 4u);
  // Arrays compare element by element, so this pins the order of the members and not only their
  // presence.
  const Json keys = Json::array({"collections", "activeCollectionId", "activeRequest", "response", "loading",
                                 "pluginData"});
  for (int i : {0, 1}) {
    EXPECT_EQ(seen[i]["same"], true) << i;
    EXPECT_EQ(seen[i]["keys"], keys) << i;
    EXPECT_EQ(seen[i]["name"], "One") << i << ": a change by an earlier transform is not seen";
    EXPECT_EQ(seen[i]["afterChange"], "changed") << i;
    const Json written = parseJson(seen[i]["text"].get<std::string>()).value_or(Json());
    EXPECT_EQ(dumpCompact(written["collections"]), R"([{"id":"c1","name":"One","requests":[1,2]}])") << i;
  }
  EXPECT_EQ(seen[2]["replaced"], Json::array({"mine"}));
  EXPECT_EQ(seen[2]["deleted"], true);
  EXPECT_EQ(seen[3]["frozen"], "c1");
  EXPECT_EQ(seen[3]["again"], true);
  // "a" and "b" renamed the collection, "c" deleted the list and "d" froze its state, yet the
  // published state equals a fresh snapshot from the host.
  EXPECT_EQ(def["state"]["collections"], host.stateSnapshot()["collections"]);
  setTestEnvironment(false);
}

// The loop never returns, so only the worker's time limit can end it. The failure then counts like
// any other: "last" applies to the definition as it was before.
TEST_F(RebuildTest, ATransformThatNeverEndsIsStoppedAndTheNextPluginStillApplies) {
  setTestEnvironment(false);
  CommandWorker worker;
  worker.setLimits(CommandWorkerLimits{std::chrono::milliseconds(5000), std::chrono::milliseconds(300),
                                       std::chrono::milliseconds(5000)});
  // Passes on the script limit set above, so the test waits for that limit and not for the one the
  // host would use.
  host.evaluator = [&worker](QString code, QString url) -> QCoro::Task<QString> {
    co_return co_await worker.runOnWorker(code, worker.limits().script, url);
  };
  host.plugins = {pluginFromSource("loops", "module.exports = { transformApp: function (app) { while (true) {} } };"),
                  pluginFromSource("last", transformMarkerPlugin("last"))};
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
  // The first function returns nothing, so its new tree must be picked up from `ctx.app`; the
  // second wraps its answer in an object with an `app` member. The third goes [b], [a, b], [a, b,
  // c], then c is renamed to d, index 99 is cut to the end for [a, b, d, e], and replacing index 0
  // gives [z, b, d, e].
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
  // Removing the root leaves a node of type "hidden" in its place, so the definition still has a
  // layout.
  EXPECT_EQ(rebuild()["layout"]["type"], "hidden");

  host.plugins = {pluginFromSource("p", "module.exports = { transformApp: function (app, api) {"
                                        " api.ui.wrap(app, 'root', {type: 'column'}); return app; } };")};
  // Starts from the default again, not from the hidden layout of the rebuild before. The wrapper
  // is given no id and gets one made from its target: "root" becomes "rootWrapper".
  Json wrapped = rebuild();
  EXPECT_EQ(wrapped["layout"]["id"], "rootWrapper");
  EXPECT_EQ(wrapped["layout"]["children"][0]["id"], "root");

  host.plugins = {pluginFromSource("p", "module.exports = { manifest: {id: 'notes-plugin', name: 'Notes'},"
                                        " transformApp: function (app, api) {"
                                        " api.ui.append(app, 'rightPanel', {type: 'panel', id: 'notes'}); return app; } };")};
  Json def = rebuild();
  // A panel appended to the right panel is wrapped in an accordion that takes its title and
  // `pluginId` from the plugin's manifest. The panel itself becomes the first child and is marked
  // with the plugin's name.
  const Json& accordion = (*rightPanelChildren(def))[0];
  EXPECT_EQ(accordion["title"], "Notes");
  EXPECT_EQ(accordion["pluginId"], "notes-plugin");
  EXPECT_EQ(accordion["children"][0]["pluginName"], "Notes");
}

TEST_F(RebuildTest, PluginDataEntersTheScriptOnceAndNeverTheApiKey) {
  // Three entries with different rules: the marker is passed on, the key is withheld from scripts
  // and from the published definition, and "uiRobot" is left out of the state's plugin data but
  // stays in the app's.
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
  // The script reads the data under several names, but they all refer to one object, so its text
  // is written into the script once.
  EXPECT_EQ(script.count(QStringLiteral("unique-value-123")), 1);
  EXPECT_FALSE(script.contains(QStringLiteral("sk-hidden")));
  EXPECT_FALSE(dumpCompact(def).find("sk-hidden") != std::string::npos);
}

// Three calls ask for a rebuild before any task is waited for, and two publications come out: the
// run already started and one more that covers the later requests.
TEST_F(RebuildTest, TheLoopFoldsRequestsIntoOneMoreRun) {
  host.plugins = {pluginFromSource("first", transformMarkerPlugin("first"))};
  auto first = rebuilder.runAppRebuildLoop();
  rebuilder.requestRebuild();
  auto second = rebuilder.runAppRebuildLoop();
  test::waitForTask(std::move(first));
  test::waitForTask(std::move(second));
  EXPECT_EQ(host.publications, 2);
  // Once both tasks are done the running flag must be down, or a later request would wait for a
  // loop that no longer exists.
  EXPECT_FALSE(rebuilder.isRebuildRunning());
}

}  // namespace
}  // namespace korvane
