// The engine layer and the command worker, run against the real JavaScriptCore.
#include "core/error.h"
#include "support/await_task.h"
#include "plugins/js_engine.h"
#include "plugins/js_worker.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// Runs a task to its end and gives its value, or the text form of its failure prefixed by "!".
QString outcome(QCoro::Task<QString> task) {
  try {
    return test::awaitTask(std::move(task));
  } catch (...) {
    return QStringLiteral("!") + QString::fromStdString(currentErrorText());
  }
}

}  // namespace

TEST(JsEngine, CompletionTextAndErrorForms) {
  struct Case {
    const char* name;
    QString script;
    QString expected;  // exact text, or a prefix when `prefixOnly`
    bool prefixOnly = false;
  };
  const Case cases[] = {
      {"number completion", "1 + 2", "3"},
      {"no value gives undefined", "var x = 1;", "undefined"},
      {"declarations after the last expression keep its value", "\"kept\";\nfunction later() {}", "kept"},
      {"non-ASCII survives the UTF-16 crossing", "JSON.stringify({t: \"\\u00e9\\ud83d\\ude00\"})",
       QString::fromUtf8("{\"t\":\"é😀\"}")},
      {"thrown error", "throw new Error(\"boom\");", "ERROR: Error: boom \n  at ", true},
      {"syntax error", "var = ;", "ERROR: SyntaxError", true},
      {"text that looks like an error", "\"ERROR: not really\"", "ERROR: not really"},
      {"unconvertible completion", "Symbol(\"s\")", "ERROR: TypeError", true},
  };
  JsContext context;
  for (const auto& c : cases) {
    const QString result = context.evaluate(c.script, QStringLiteral("test-plugin"));
    if (c.prefixOnly)
      EXPECT_TRUE(result.startsWith(c.expected)) << c.name << ": " << result.toStdString();
    else
      EXPECT_EQ(result, c.expected) << c.name;
  }
  EXPECT_TRUE(isEngineErrorText(QStringLiteral("ERROR: not really")));
}

TEST(JsEngine, ErrorsNameTheSourceAndFreshRuntimesShareNothing) {
  try {
    evaluateInFreshRuntime(QStringLiteral("var leaked = 1;\nnull.x;"), QStringLiteral("plugin:stack-test"));
    FAIL() << "expected a failure";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.sentence().starts_with("ERROR: TypeError")) << e.sentence();
    EXPECT_NE(e.sentence().find("plugin:stack-test"), std::string::npos) << e.sentence();
  }
  EXPECT_EQ(evaluateInFreshRuntime(QStringLiteral("typeof leaked")), QStringLiteral("undefined"));
}

TEST(JsEngine, TimeLimitTerminatesARunawayScript) {
  JsContext context;
  context.setTimeLimit(0.05);
  const QString result = context.evaluate(QStringLiteral("while (true) {}"));
  EXPECT_TRUE(result.startsWith(QStringLiteral("ERROR: ") + QLatin1String(kJsExecutionTerminated))) << result.toStdString();
  context.clearTimeLimit();
  EXPECT_EQ(context.evaluate(QStringLiteral("6 * 7")), QStringLiteral("42"));
}

// A script that keeps allocating is stopped by the memory limit long before its time limit, with its
// own sentence; the context stays usable and what the script held is let go.
TEST(JsEngine, MemoryLimitStopsARunawayAllocation) {
  JsContext context;
  const std::size_t before = residentMemoryBytes();
  context.setTimeLimit(20.0, 64u << 20);
  const QString result = context.evaluate(
      QStringLiteral("var grown = []; while (true) grown.push({ a: Math.random(), b: 'x' + grown.length });"));
  EXPECT_TRUE(result.startsWith(QStringLiteral("ERROR: ") + QLatin1String(kJsMemoryLimitExceeded))) << result.toStdString();
  EXPECT_LT(residentMemoryBytes(), before + (512u << 20)) << "stopped near the limit, not at the time limit";
  context.clearTimeLimit();
  EXPECT_EQ(context.evaluate(QStringLiteral("6 * 7")), QStringLiteral("42"));

  // Within the limit the same kind of script runs to its end.
  context.setTimeLimit(20.0, 64u << 20);
  EXPECT_EQ(context.evaluate(QStringLiteral("var small = []; for (var i = 0; i < 1000; i++) small.push({ i: i }); small.length")),
            QStringLiteral("1000"));
  context.clearTimeLimit();
}

TEST(CommandWorker, MemoryLimitFailsTheScriptAndKeepsTheWorker) {
  CommandWorker worker;
  CommandWorkerLimits limits;
  limits.memory = 64u << 20;
  worker.setLimits(limits);
  const QString failed = outcome(worker.runOnWorker(
      QStringLiteral("var grown = []; while (true) grown.push(new Array(64).fill(grown.length));"), 20s));
  EXPECT_TRUE(failed.startsWith(QStringLiteral("!Exception: ERROR: ") + QLatin1String(kJsMemoryLimitExceeded)))
      << failed.toStdString();
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("'still here'"), 8s)), QStringLiteral("still here"));
  EXPECT_EQ(worker.generationsStarted(), 1);
}

TEST(CommandWorker, SharesOneStartAndOneGlobalScope) {
  CommandWorker worker;
  auto first = worker.runOnWorker(QStringLiteral("var shared = 40; 'one'"), 8s);
  auto second = worker.runOnWorker(QStringLiteral("shared + 2"), 8s);
  EXPECT_EQ(outcome(std::move(first)), QStringLiteral("one"));
  EXPECT_EQ(outcome(std::move(second)), QStringLiteral("42"));
  EXPECT_EQ(worker.generationsStarted(), 1);
  EXPECT_EQ(worker.nextRequestId(), 3);
}

// The worker thread runs no event loop, so it collects what scripts left once it has rested after them:
// once per rest, and not again while nothing ran; the context's values survive the collection.
TEST(CommandWorker, CollectsWhatScriptsLeftOnceItRests) {
  CommandWorker worker;
  CommandWorkerLimits limits;
  limits.collectAtRest = 50ms;
  worker.setLimits(limits);
  EXPECT_EQ(outcome(worker.runOnWorker(
                QStringLiteral("var kept = 'kept'; var left = []; for (var i = 0; i < 20000; i++) left.push({ i: i }); "
                               "left = null; 'ran'"),
                8s)),
            QStringLiteral("ran"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.collectionsAtRest() == 1; }, 10000));
  QTest::qWait(300);
  EXPECT_EQ(worker.collectionsAtRest(), 1) << "a worker that ran nothing since has nothing to collect";
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("kept"), 8s)), QStringLiteral("kept"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.collectionsAtRest() == 2; }, 10000));

  CommandWorker never;
  limits.collectAtRest = 0ms;
  never.setLimits(limits);
  EXPECT_EQ(outcome(never.runOnWorker(QStringLiteral("'ran'"), 8s)), QStringLiteral("ran"));
  QTest::qWait(300);
  EXPECT_EQ(never.collectionsAtRest(), 0);
}

TEST(CommandWorker, ScriptFailureCarriesTheEngineTextPrefixedOnce) {
  CommandWorker worker;
  const QString failed = outcome(worker.runOnWorker(QStringLiteral("throw new Error('bad plugin')"), 8s));
  EXPECT_TRUE(failed.startsWith(QStringLiteral("!Exception: ERROR: Error: bad plugin \n  at "))) << failed.toStdString();
  // The worker survives a failed script.
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("'still here'"), 8s)), QStringLiteral("still here"));
  EXPECT_EQ(worker.generationsStarted(), 1);
}

TEST(CommandWorker, RunawayScriptTimesOutResetsAndTheNextScriptIsAnswered) {
  CommandWorker worker;
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("var before = 1; 'warm'"), 8s)), QStringLiteral("warm"));
  auto runaway = worker.runOnWorker(QStringLiteral("while (true) {}"), 250ms, QStringLiteral("plugin:runaway"));
  auto queuedBehind = worker.runOnWorker(QStringLiteral("'never answered'"), 8s);
  EXPECT_EQ(outcome(std::move(runaway)), QStringLiteral("!Exception: Plugin command exceeded 0s."));
  EXPECT_EQ(outcome(std::move(queuedBehind)), QStringLiteral("!Exception: ") + QLatin1String(kWorkerRestarted));
  EXPECT_FALSE(worker.isReady());
  EXPECT_EQ(worker.openRequests(), 0);

  // A new generation starts lazily with a new context; request ids go on.
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("typeof before"), 8s)), QStringLiteral("undefined"));
  EXPECT_EQ(worker.generationsStarted(), 2);
  EXPECT_EQ(worker.nextRequestId(), 5);

  // A late reply of the retired generation is dropped.
  worker.handleWorkerReply(1, 2, true, QStringLiteral("late"));
  EXPECT_EQ(worker.openRequests(), 0);
}

TEST(CommandWorker, StartThatRunsOutOfTimeFailsItsCallers) {
  CommandWorker worker;
  CommandWorkerLimits limits;
  limits.start = 50ms;
  worker.setLimits(limits);
  worker.setAnnounceDelayForTesting(300ms);
  auto first = worker.runOnWorker(QStringLiteral("1"), 8s);
  auto second = worker.runOnWorker(QStringLiteral("2"), 8s);
  EXPECT_EQ(outcome(std::move(first)), QStringLiteral("!Exception: ") + QLatin1String(kWorkerStartTimedOut));
  EXPECT_EQ(outcome(std::move(second)), QStringLiteral("!Exception: ") + QLatin1String(kWorkerRestarted));
  EXPECT_FALSE(worker.isReady());
  // The late announcement of the abandoned thread changes nothing; the next request starts anew.
  worker.setAnnounceDelayForTesting(0ms);
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("'fresh'"), 8s)), QStringLiteral("fresh"));
  EXPECT_EQ(worker.generationsStarted(), 2);
}

TEST(CommandWorker, ModuleCacheEvaluatesOncePerKey) {
  CommandWorker worker;
  auto cache = [&](const QString& key, const QString& source) {
    try {
      test::awaitTask(worker.cachePluginModule(key, source));
      return QString();
    } catch (...) {
      return QString::fromStdString(currentErrorText());
    }
  };
  EXPECT_EQ(cache(QStringLiteral(" demo:1 "), QStringLiteral("var hidden = 5; exports.answer = 42;")), QString());
  EXPECT_TRUE(worker.isModuleCached(QStringLiteral("demo:1")));
  // A cached key is not evaluated again, even with another source.
  EXPECT_EQ(cache(QStringLiteral("demo:1"), QStringLiteral("module.exports = {answer: 0};")), QString());
  // The module lives in its plugin's realm, where that plugin's commands find it.
  EXPECT_EQ(outcome(worker.runOnWorker(
                QStringLiteral("JSON.stringify(globalThis.__pluginModules['demo:1']) + typeof hidden"), 8s,
                QStringLiteral("plugin-command:demo:1"))),
            QStringLiteral("{\"answer\":42}undefined"));
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("typeof globalThis.__pluginModules"), 8s,
                                       QStringLiteral("plugin-command:other:1"))),
            QStringLiteral("undefined"));
  // A blank key caches nothing; a key with quotes stays one literal key.
  EXPECT_EQ(cache(QStringLiteral("  "), QStringLiteral("throw new Error('not run')")), QString());
  EXPECT_EQ(cache(QStringLiteral("demo:odd\"]; throw 1; //"), QStringLiteral("module.exports = {k: 1};")), QString());
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("Object.keys(globalThis.__pluginModules).length"), 8s,
                                       QStringLiteral("plugin-command:demo:1"))),
            QStringLiteral("2"));
  // A failing module is not remembered.
  EXPECT_FALSE(cache(QStringLiteral("broken:1"), QStringLiteral("throw new Error('load failed')")).isEmpty());
  EXPECT_FALSE(worker.isModuleCached(QStringLiteral("broken:1")));
  worker.resetWorker();
  EXPECT_FALSE(worker.isModuleCached(QStringLiteral("demo:1")));
}

// What one plugin's script leaves in the worker's context is seen by its own scripts only: a trap
// left by one plugin (a redefined global, a getter on Object.prototype, a changed built-in, a setter
// on a name the host's scripts declare) never runs in another plugin's script.
TEST(CommandWorker, EachPluginsScriptsRunInARealmOfTheirOwn) {
  CommandWorker worker;
  CommandWorkerLimits limits;
  limits.script = 2s;
  worker.setLimits(limits);
  struct Case {
    const char* what;
    const char* trap;
  };
  const Case cases[] = {
      {"a redefined global", "globalThis.JSON = { parse: function () { while (true) {} } };"},
      {"a getter on Object.prototype",
       "Object.defineProperty(Object.prototype, 'request', { get: function () { while (true) {} }, configurable: true });"},
      {"Array.prototype.map", "Array.prototype.map = function () { while (true) {} };"},
      {"JSON.parse", "JSON.parse = function () { while (true) {} };"},
      {"a setter on a declared name",
       "Object.defineProperty(globalThis, 'state', { set: function () { while (true) {} }, get: function () {} });"},
      {"a module getter", "Object.defineProperty(globalThis, 'module', { get: function () { while (true) {} } });"},
  };
  const QString victim = QStringLiteral(
      "var module = { exports: {} }; var state = { a: 1 };"
      "JSON.parse(JSON.stringify([1, 2].map(function (x) { return x * state.a * 2; }))).join(',') + ':' + ({}).request");
  for (const Case& c : cases) {
    const QString trapper = QStringLiteral("korvane-plugin://trapper-") + QString::number(&c - cases);
    EXPECT_EQ(outcome(worker.runOnWorker(QString::fromLatin1(c.trap) + QStringLiteral("'set'"), 2s, trapper)),
              QStringLiteral("set"))
        << c.what;
    EXPECT_EQ(outcome(worker.runOnWorker(victim, 2s, QStringLiteral("korvane-plugin://victim"))),
              QStringLiteral("2,4:undefined"))
        << c.what;
    EXPECT_EQ(outcome(worker.runOnWorker(victim, 2s, QStringLiteral("plugin-command:victim:0123"))),
              QStringLiteral("2,4:undefined"))
        << c.what;
  }
  EXPECT_EQ(worker.generationsStarted(), 1) << "no script ran out of time";
  // A plugin's own scripts share its realm; code being installed gets a realm of its own.
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("var mine = 41; 'a'"), 2s, QStringLiteral("korvane-plugin://p"))),
            QStringLiteral("a"));
  EXPECT_EQ(outcome(worker.runOnWorker(QStringLiteral("mine + 1"), 2s, QStringLiteral("plugin-module:p:0abc"))),
            QStringLiteral("42"));
  ScriptRun install;
  install.code = QStringLiteral("typeof mine");
  install.sourceUrl = QStringLiteral("korvane-plugin://p");
  install.freshRealm = true;
  EXPECT_EQ(outcome(worker.runOnWorker(std::move(install), 2s)), QStringLiteral("undefined"));
}

// The host's steps around a script run in the host realm: only strings cross into the script's realm
// and back, and a failing step ends the run before the script.
TEST(JsEngine, HostStepsHandStringsToTheRealmAndBack) {
  JsContext context;
  RealmScript script;
  script.realm = QStringLiteral("plugin:a");
  script.before = QStringLiteral("var kept = 'host'; [['given', 'text'], ['count', 3], ['object', {}]]");
  script.code = QStringLiteral("typeof kept + ':' + given + ':' + count + ':' + typeof object");
  script.after = QStringLiteral("kept + '<' + __kvCompletion");
  EXPECT_EQ(context.evaluate(script), QStringLiteral("host<undefined:text:3:undefined"));
  EXPECT_EQ(context.evaluate(QStringLiteral("typeof __kvCompletion + typeof given")), QStringLiteral("undefinedundefined"));

  RealmScript failing = script;
  failing.before = QStringLiteral("throw new Error('no pass')");
  failing.code = QStringLiteral("globalThis.ran = true; 'x'");
  EXPECT_TRUE(context.evaluate(failing).startsWith(QStringLiteral("ERROR: Error: no pass")));
  RealmScript probe;
  probe.realm = QStringLiteral("plugin:a");
  probe.code = QStringLiteral("typeof ran");
  EXPECT_EQ(context.evaluate(probe), QStringLiteral("undefined"));

  // An object the script answers never reaches the host's step.
  RealmScript object = script;
  object.before.clear();
  object.code = QStringLiteral("({ toString: function () { return 'leaked'; } })");
  object.after = QStringLiteral("typeof __kvCompletion");
  EXPECT_EQ(context.evaluate(object), QStringLiteral("undefined"));
  EXPECT_EQ(context.realmCount(), 1u);
}

TEST(CommandWorker, TestEnvironmentRunsEachScriptInAFreshContext) {
  setTestEnvironment(true);
  EXPECT_EQ(outcome(evaluateScript(QStringLiteral("var g = 1; 'a'"))), QStringLiteral("a"));
  EXPECT_EQ(outcome(evaluateScript(QStringLiteral("typeof g"))), QStringLiteral("undefined"));
  const QString failed = outcome(evaluateScript(QStringLiteral("throw new Error('x')")));
  EXPECT_TRUE(failed.startsWith(QStringLiteral("!Exception: ERROR: Error: x"))) << failed.toStdString();
  setTestEnvironment(false);
}

// Texts set as globals arrive whole: a long one crosses in pieces that must never split a character.
TEST(JsEngine, GlobalTextsArriveWhole) {
  struct Case {
    const char* name;
    std::string text;
    QString expectedLength;
  };
  // "é" is two UTF-8 bytes and one UTF-16 unit; "😀" four bytes and two units. Offsetting by one byte
  // puts a multi-byte character across the first piece's end.
  std::string straddling = "a";
  while (straddling.size() < (3u << 20)) straddling += "\xC3\xA9\xF0\x9F\x98\x80";
  const std::size_t groups = (straddling.size() - 1) / 6;
  const Case cases[] = {
      {"short", "{\"a\":1}", QStringLiteral("7")},
      {"long ASCII", std::string((5u << 20) + 3, 'x'), QString::number((5u << 20) + 3)},
      {"long with multi-byte characters", straddling, QString::number(1 + groups * 3)},
      {"holding a NUL", std::string("a\0b", 3), QStringLiteral("3")},
  };
  for (const Case& c : cases) {
    JsContext context;
    context.setGlobalText(QStringLiteral("handed"), c.text);
    EXPECT_EQ(context.evaluate(QStringLiteral("handed.length")), c.expectedLength) << c.name;
    EXPECT_EQ(context.evaluate(QStringLiteral("typeof handed")), QStringLiteral("string")) << c.name;
  }
  JsContext context;
  context.setGlobalText(QStringLiteral("handed"), straddling);
  EXPECT_EQ(context.evaluate(QStringLiteral("handed.charCodeAt(1) === 0xE9 && handed.codePointAt(2) === 0x1F600 && "
                                            "handed.slice(-3) === '\\u00E9\\uD83D\\uDE00'")),
            QStringLiteral("true"));
}
