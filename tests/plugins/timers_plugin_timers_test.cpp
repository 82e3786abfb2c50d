/*
 * Runs plugin timers against a fake host that records the commands it is asked to run. A plugin's
 * script declares its timers; registerPluginTimers and syncPluginTimers read the declarations from
 * the host's plugins into two separate sets, and a declaration already registered is not run by
 * the synced set as well. The tests cover which declarations each set accepts, how intervals are
 * bounded, and what stops a timer: a missing command, a disabled plugin or disposal. A second is
 * cut to 40 ms, and the tests let the event loop run while they wait, since ticks arrive through
 * it.
 */
#include "plugins/plugin_timers.h"

#include "core/error.h"
#include "plugins/app_definition_rebuild.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::FakeRebuildHost;
using test::LogCapture;
using test::pluginFromSource;

// The timers text is inserted as a JavaScript expression, so a test can declare entries of the
// wrong type as easily as valid ones.
std::string timerPlugin(const std::string& id, const std::string& timers) {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "' }, timers: " + timers + " };";
}

class TimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    // Set before a test starts any timer. An interval of 5 seconds then lasts 5 * 40 = 200 ms.
    timers.setSecondLength(40ms);
  }
  void TearDown() override { setTestEnvironment(false); }

  int commandCount(const QString& id) const {
    return static_cast<int>(std::count(host.commands.begin(), host.commands.end(), id));
  }

  FakeRebuildHost host;
  // The rebuilder is built from the host, and the timers from both, so the three members keep this
  // order; destruction runs backwards and takes the timers first.
  AppDefinitionRebuild rebuilder{host};
  PluginTimers timers{host, rebuilder};
};

TEST_F(TimersTest, ADeclarationRunsOncePerIntervalFromOneSet) {
  host.plugins = {pluginFromSource(
      "demo", timerPlugin("demo", "[{ id: 'poll', command: 'demo.poll', intervalSeconds: 5 }]"))};
  test::waitForTask(timers.registerPluginTimers());
  test::waitForTask(timers.syncPluginTimers());
  // Keys are the plugin id and the timer id joined by a colon.
  ASSERT_EQ(timers.registeredTimers().count("demo:poll"), 1u);
  EXPECT_TRUE(timers.syncedTimerKeys().empty()) << "the registered timer already runs this declaration";

  // Three runs take three intervals of 5 short seconds (600 ms); a second timer would bring the third
  // run in after two (400 ms). The bound between them leaves room for coarse timers firing early.
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return commandCount("demo.poll") >= 3; }, 20000));
  EXPECT_GE(clock.elapsed(), 500);
}

TEST_F(TimersTest, DeclarationsAreFilteredByEachSet) {
  // How the entries fare: noCommand and off enter neither set, nor do the string and the number.
  // The entry without an id and the one without an interval are accepted by registration but not
  // by the sync. Only ok passes both.
  host.plugins = {pluginFromSource(
      "p", timerPlugin("p", "[{ id: 'noCommand', intervalSeconds: 1 },"
                            " { command: 'p.noId', intervalSeconds: 1 },"
                            " { id: 'off', command: 'p.off', intervalSeconds: 1, enabled: false },"
                            " { id: 'noInterval', command: 'p.noInterval' },"
                            " 'not a map', 7,"
                            " { id: 'ok', command: 'p.ok', intervalSeconds: 2 }]"))};
  // The synced set alone first.
  test::waitForTask(timers.syncPluginTimers());
  EXPECT_EQ(timers.syncedTimerKeys(), (std::vector<std::string>{"p:ok"}));

  // Registration comes second because it takes p:ok away from the synced set; the other way round,
  // the synced set could not be seen holding it.
  test::waitForTask(timers.registerPluginTimers());
  std::vector<std::string> registered;
  // Commands are compared rather than keys, because one of the accepted entries declares no id.
  // They are sorted so that the order of the map plays no part.
  for (const auto& [key, entry] : timers.registeredTimers()) registered.push_back(entry.command);
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, (std::vector<std::string>{"p.noId", "p.noInterval", "p.ok"}));
  // A registered timer that declares no interval gets 60 seconds.
  EXPECT_EQ(timers.registeredTimers().at("p:noInterval").intervalSeconds, 60);
  EXPECT_TRUE(timers.syncedTimerKeys().empty()) << "registration took p:ok over";
}

TEST_F(TimersTest, IntervalsUnderOneSecondCountAsOneSecond) {
  host.plugins = {pluginFromSource(
      "p", timerPlugin("p", "[{ id: 'zero', command: 'p.zero', intervalSeconds: 0 },"
                            " { id: 'neg', command: 'p.neg', intervalSeconds: -5 }]"))};
  test::waitForTask(timers.registerPluginTimers());
  EXPECT_EQ(timers.registeredTimers().at("p:zero").intervalSeconds, 1);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return commandCount("p.zero") >= 3; }, 20000));
  EXPECT_GE(clock.elapsed(), 2 * 40);  // three runs of one short second; a zero interval takes no time
  // Both timers count as one second and run at the same pace, so their counts may differ by one at
  // the moment of reading. A negative interval taken as no wait would run far ahead.
  EXPECT_LE(commandCount("p.neg"), commandCount("p.zero") + 1);
}

TEST_F(TimersTest, AMissingCommandStopsItsRegisteredTimer) {
  host.plugins = {pluginFromSource("gone", timerPlugin("gone", "[{ id: 't', command: 'gone.tick', intervalSeconds: 1 }]"))};
  host.commandHandler = [](QString id) -> QCoro::Task<Json> {
    throw AppException("Command not found: " + id.toStdString());
    // Not reached, but it makes the lambda a coroutine. The exception above is then carried by the
    // returned task and surfaces when that is awaited, instead of leaving the call itself.
    co_return Json();
  };
  LogCapture log;
  test::waitForTask(timers.registerPluginTimers());
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stopping missing-command timer: gone:t"); }, 20000));
  // The declaration has no name, so the log calls it "Plugin Timer"; the line about stopping uses
  // the key instead.
  EXPECT_TRUE(log.contains("Running plugin timer: Plugin Timer"));
  EXPECT_TRUE(log.contains("Plugin timer failed: Plugin Timer: Exception: Command not found: gone.tick"));
  EXPECT_TRUE(timers.registeredTimers().empty());
  const int ran = commandCount("gone.tick");
  // 120 ms is three short seconds, enough for a timer still running to add to the count.
  QTest::qWait(120);
  EXPECT_EQ(commandCount("gone.tick"), ran);
}

TEST_F(TimersTest, SyncedTicksRebuildAndStopWhenThePluginIsDisabled) {
  host.plugins = {pluginFromSource("s", timerPlugin("s", "[{ id: 'tick', command: 's.tick', intervalSeconds: 1 }]"))};
  LogCapture log;
  test::waitForTask(timers.syncPluginTimers());
  EXPECT_TRUE(log.contains("Starting timer: s:tick"));
  // A synced tick does more than run its command: it also leads to a publication of the rebuilt
  // app, which the host counts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.publications >= 1; }, 20000));
  EXPECT_GE(commandCount("s.tick"), 1);

  // Both sets stop when the plugin is disabled.
  test::waitForTask(timers.registerPluginTimers());
  // The plugin is disabled after registration, so the single sync that follows has to clear the
  // registered set as well as its own.
  host.plugins[0].enabled = false;
  test::waitForTask(timers.syncPluginTimers());
  EXPECT_TRUE(log.contains("Stopping timer: s:tick"));
  EXPECT_TRUE(timers.registeredTimers().empty());
  EXPECT_TRUE(timers.syncedTimerKeys().empty());
  const int ran = commandCount("s.tick");
  QTest::qWait(120);
  EXPECT_EQ(commandCount("s.tick"), ran);
}

TEST_F(TimersTest, NothingFiresAfterDisposal) {
  host.plugins = {pluginFromSource("d", timerPlugin("d", "[{ id: 'a', command: 'd.a', intervalSeconds: 1 },"
                                                         " { id: 'b', command: 'd.b', intervalSeconds: 1 }]"))};
  test::waitForTask(timers.registerPluginTimers());
  // This plugin arrives after registration, so its timer lands in the synced set. Disposal then
  // has to stop both kinds: two registered timers and one synced.
  host.plugins.push_back(pluginFromSource("e", timerPlugin("e", "[{ id: 'c', command: 'e.c', intervalSeconds: 1 }]")));
  test::waitForTask(timers.syncPluginTimers());
  EXPECT_EQ(timers.syncedTimerKeys(), (std::vector<std::string>{"e:c"}));
  timers.dispose();
  QTest::qWait(150);
  EXPECT_TRUE(host.commands.empty());
}

TEST_F(TimersTest, ATimerDeclarationThatFailsToLoadIsLoggedAndOthersRun) {
  // The broken plugin stands first, so a load error that ended the loop would keep the other
  // plugin's timer from being registered. Both calls load the script themselves, and each logs the
  // failure in its own words.
  host.plugins = {pluginFromSource("broken", "module.exports = { timers: [ ;"),
                  pluginFromSource("fine", timerPlugin("fine", "[{ id: 'x', command: 'fine.x', intervalSeconds: 1 }]"))};
  LogCapture log;
  test::waitForTask(timers.registerPluginTimers());
  test::waitForTask(timers.syncPluginTimers());
  EXPECT_TRUE(log.contains("Timer registration failed for broken: "));
  EXPECT_TRUE(log.contains("Timer extraction failed for broken: "));
  EXPECT_EQ(timers.registeredTimers().count("fine:x"), 1u);
}

}  // namespace
}  // namespace korvane
