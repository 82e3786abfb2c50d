// A plugin that runs out of time three times in a row is set aside for the session: its transform,
// its module evaluation and its timers stop running, the other plugins go on, and it is said once.
#include "plugins/plugin_quarantine.h"

#include "core/error.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_timers.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::FakeRebuildHost;
using test::LogCapture;
using test::pluginFromSource;

// The id goes unescaped into single-quoted JavaScript strings, so it must hold no quote or
// backslash. Each run of the transform appends one text node to mainPanel, which lets a test tell
// from the number of children whether the plugin ran.
std::string markerPlugin(const std::string& id) {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "' },\n"
         "  transformApp: function (app, api) { api.ui.append(app, 'mainPanel', { type: 'text', id: '" + id +
         "' }); return app; } };";
}

int scriptsOf(const FakeRebuildHost& host, const std::string& pluginId) {
  int count = 0;
  for (const QString& script : host.scripts) count += script.contains(QString::fromStdString("/*" + pluginId + "*/"));
  return count;
}

TEST(PluginQuarantine, ThreeTimeOutsInARowOnlyAndRestartsDoNotCount) {
  const std::string timeout = AppException("Plugin command exceeded 8s.").textForm();
  const std::string restarted = AppException(std::string(kWorkerRestarted)).textForm();
  struct Case {
    const char* name;
    std::vector<std::string> outcomes;
    bool quarantined;
  };
  // A restart neither counts nor resets, so the second case still reaches three. An empty outcome
  // is a success: in the third case the count goes 1, 2, 0, 1, 2 and never gets to three. Any
  // other error resets it as well.
  const Case cases[] = {
      {"three time-outs", {timeout, timeout, timeout}, true},
      {"restarts between time-outs", {timeout, restarted, timeout, restarted, timeout}, true},
      {"a success breaks the row", {timeout, timeout, "", timeout, timeout}, false},
      {"a script error breaks the row", {timeout, timeout, "Exception: ERROR: boom", timeout}, false},
  };
  for (const Case& c : cases) {
    PluginQuarantine quarantine;
    QSignalSpy spy(&quarantine, &PluginQuarantine::pluginQuarantined);
    for (const std::string& outcome : c.outcomes) quarantine.noteOutcome("p", "P", outcome);
    EXPECT_EQ(quarantine.isQuarantined("p"), c.quarantined) << c.name;
    EXPECT_EQ(spy.count(), c.quarantined ? 1 : 0) << c.name;
    EXPECT_FALSE(quarantine.isQuarantined("other")) << c.name;
  }
}

// On the real worker: a plugin that never finishes, at its module's top level or in its transform.
TEST(PluginQuarantine, AStuckPluginIsSetAsideAfterThreeRebuildsAndOthersGoOn) {
  struct Case {
    const char* name;
    std::string source;
  };
  // The first source never gets as far as its exports, so it sticks while the module is evaluated.
  // The second loads normally and sticks only once transformApp is called.
  const Case cases[] = {
      {"module top level", "/*stuck*/ while (true) {}\nmodule.exports = { transformApp: function (app) { return app; } };"},
      {"transform", "/*stuck*/ module.exports = { manifest: { name: 'Stuck' },"
                    " transformApp: function (app) { while (true) {} } };"},
  };
  for (const Case& c : cases) {
    FakeRebuildHost host;
    AppDefinitionRebuild rebuild(host);
    CommandWorker worker;
    worker.setLimits(CommandWorkerLimits{5000ms, 200ms, 5000ms});
    // With an evaluator set, the fake host runs scripts here instead of through evaluateScript, so
    // the limits given to this worker apply.
    host.evaluator = [&worker](QString code, QString url) -> QCoro::Task<QString> {
      co_return co_await worker.runOnWorker(code, worker.limits().script, url);
    };
    HostPlugin stuck = pluginFromSource("stuck", c.source);
    // Differs from the id in its capital letter, so the notice checks below show that the name is
    // used and not the id.
    stuck.name = "Stuck";
    host.plugins = {stuck, pluginFromSource("good", "/*good*/ " + markerPlugin("good"))};
    QSignalSpy spy(&rebuild.quarantine(), &PluginQuarantine::pluginQuarantined);
    LogCapture log;

    // Three passes use up the allowance and the fourth shows the plugin being skipped, hence 3
    // stuck scripts against 4 good ones.
    for (int i = 0; i < 4; ++i) {
      QCoro::waitFor(rebuild.rebuildAppDefinition());
      // One child after every pass, not i + 1, shows that a pass does not build on the marker left
      // by the previous one.
      EXPECT_EQ(host.definition["layout"]["children"][1]["children"].size(), 1u) << c.name << ": good applied";
    }
    EXPECT_EQ(scriptsOf(host, "stuck"), 3) << c.name << ": not run after the third time-out";
    EXPECT_EQ(scriptsOf(host, "good"), 4) << c.name;
    // Must be an ASSERT, because spy.at(0) below needs an entry to read.
    ASSERT_EQ(spy.count(), 1) << c.name;
    EXPECT_EQ(spy.at(0).at(1).toString(), pluginQuarantinedNotice("Stuck")) << c.name;
    EXPECT_EQ(log.lines.count(pluginQuarantinedNotice("Stuck")), 1) << c.name;
  }
}

TEST(PluginQuarantine, TimersOfAPluginThatKeepsTimingOutStop) {
  setTestEnvironment(true);
  FakeRebuildHost host;
  AppDefinitionRebuild rebuild(host);
  PluginTimers timers(host, rebuild);
  // A timer declared with intervalSeconds 1 now ticks about every 20 ms.
  timers.setSecondLength(20ms);
  host.plugins = {pluginFromSource("slow", "module.exports = { timers: [{ id: 'tick', command: 'slow.tick', intervalSeconds: 1 }] };")};
  host.commandHandler = [](QString) -> QCoro::Task<Json> {
    throw AppException("Plugin command exceeded 8s.");
    // Never reached, but the co_return makes the lambda a coroutine, so the exception arrives when
    // the task is awaited and not from the call itself.
    co_return Json();
  };
  QCoro::waitFor(timers.registerPluginTimers());
  ASSERT_EQ(timers.registeredTimers().size(), 1u);
  QTRY_VERIFY_WITH_TIMEOUT(rebuild.quarantine().isQuarantined("slow"), 5000);
  EXPECT_TRUE(timers.registeredTimers().empty());
  // Five tick lengths of 20 ms, enough for a timer that was still running to push the command
  // count past 3.
  QTest::qWait(100);
  EXPECT_EQ(host.commands.size(), 3u) << "no tick after the third time-out";

  // Neither registration nor synchronisation brings them back.
  QCoro::waitFor(timers.registerPluginTimers());
  // The plugin is still enabled in host.plugins and still declares its timer, so only the
  // quarantine keeps it out.
  QCoro::waitFor(timers.syncPluginTimers());
  EXPECT_TRUE(timers.registeredTimers().empty());
  EXPECT_TRUE(timers.syncedTimerKeys().empty());
  setTestEnvironment(false);
}

// A tick whose command reaches another plugin's code that runs out of time counts against that plugin.
TEST(PluginQuarantine, ATimeOutInAnotherPluginsCommandCountsAgainstThatPlugin) {
  setTestEnvironment(true);
  FakeRebuildHost host;
  AppDefinitionRebuild rebuild(host);
  PluginTimers timers(host, rebuild);
  timers.setSecondLength(20ms);
  host.plugins = {pluginFromSource("caller", "module.exports = { timers: [{ id: 'tick', command: 'callee.spin', intervalSeconds: 1 }] };"),
                  pluginFromSource("callee", "module.exports = { commands: { 'callee.spin': function () {} } };")};
  host.commandHandler = [](QString) -> QCoro::Task<Json> {
    // Carries the id and name of the plugin whose code ran out of time. The plain AppException in
    // the previous test names no plugin and is charged to the timer's owner.
    throw PluginCodeTimedOut("Plugin command exceeded 8s.", "callee", "Callee");
    co_return Json();
  };
  QSignalSpy spy(&rebuild.quarantine(), &PluginQuarantine::pluginQuarantined);
  QCoro::waitFor(timers.registerPluginTimers());
  QTRY_VERIFY_WITH_TIMEOUT(rebuild.quarantine().isQuarantined("callee"), 5000);
  // The caller's timer keeps ticking and failing during this wait, which must neither quarantine
  // the caller nor announce the callee again.
  QTest::qWait(100);
  EXPECT_FALSE(rebuild.quarantine().isQuarantined("caller"));
  EXPECT_EQ(timers.registeredTimers().size(), 1u) << "the caller's timer goes on";
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), "callee");
  setTestEnvironment(false);
}

}  // namespace
}  // namespace korvane
