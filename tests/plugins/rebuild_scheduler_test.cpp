/*
 * Drives the scheduler that decides when the app definition is rebuilt in full and when single
 * plugins are refreshed. Requests only arm timers, so nothing runs until a test lets the Qt event
 * loop turn; the fake host then counts publications and records the scripts that ran. The
 * scheduler's sense of recent input and commands comes from a frozen clock, while its timers run
 * in real time. Tests therefore change the host's timestamps, not the clock, to make the app look
 * busy or calm.
 */
#include "plugins/rebuild_scheduler.h"

#include "core/clock.h"
#include "plugins/app_definition_rebuild.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::FakeRebuildHost;
using test::pluginFromSource;

// In microseconds. As this time never advances, an age set through msAgo stays the same however
// long a test waits.
constexpr std::int64_t kNow = 1'800'000'000'000'000;

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    setClockForTesting([] { return TimePoint(std::chrono::microseconds(kNow)); });
  }
  void TearDown() override {
    setClockForTesting({});
    setTestEnvironment(false);
  }
  static std::int64_t msAgo(int ms) { return kNow - ms * 1000LL; }

  // The order matters: the rebuilder and the scheduler are built from the members above them and
  // are destroyed before them.
  FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
  RebuildScheduler scheduler{host, rebuilder};
};

// A plugin whose right-panel node carries the plugin id and a counter kept in plugin data.
std::string panelPlugin(const std::string& id) {
  // Without a `round` entry the text is "0", so a node shows whether it was made before or after
  // the data changed.
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "' },\n"
         "  transformApp: function (app, api) { api.ui.append(app, 'rightPanel', { type: 'panel', id: '" + id +
         "Panel', text: String(app.pluginData.round || 0) }); return app; } };";
}

TEST_F(SchedulerTest, DefaultDelayAndBusyTests) {
  struct Case {
    const char* name;
    std::optional<int> inputMsAgo;
    std::optional<int> commandMsAgo;
    int inFlight;
    bool robot;
    std::chrono::milliseconds delay;
    bool busy;
  };
  // Input 50 ms ago stretches the delay from 32 to 80 ms, but not while a command or a robot run
  // is going on. A finished command keeps the scheduler busy for less than 80 ms: 79 still counts,
  // 80 no longer does.
  const Case cases[] = {
      {"idle", std::nullopt, std::nullopt, 0, false, 32ms, false},
      {"pointer input 50 ms ago", 50, std::nullopt, 0, false, 80ms, false},
      {"pointer input 120 ms ago", 120, std::nullopt, 0, false, 32ms, false},
      {"command ended 79 ms ago", std::nullopt, 79, 0, false, 32ms, true},
      {"command ended 80 ms ago", std::nullopt, 80, 0, false, 32ms, false},
      {"command running", 10, std::nullopt, 1, false, 32ms, true},
      {"robot run", 10, std::nullopt, 0, true, 32ms, false},
  };
  for (const Case& c : cases) {
    // Zero stands for no input: measured against kNow it is far too old to count as recent.
    host.lastInteractionAt = c.inputMsAgo ? msAgo(*c.inputMsAgo) : 0;
    host.lastCommandAt = c.commandMsAgo ? std::optional<std::int64_t>(msAgo(*c.commandMsAgo)) : std::nullopt;
    host.inFlight = c.inFlight;
    host.data = c.robot ? Json{{"uiRobotLastRun", {{"status", "running"}}}} : Json::object();
    EXPECT_EQ(scheduler.defaultDelay(), c.delay) << c.name;
    EXPECT_EQ(scheduler.isCommandBusy(), c.busy) << c.name;
  }
}

TEST_F(SchedulerTest, ADebouncedRebuildWaitsForCalmAndRunsOnce) {
  host.lastInteractionAt = msAgo(50);  // still interacting: the timer re-arms
  scheduler.scheduleAppRebuild();
  scheduler.scheduleAppRebuild();
  QTest::qWait(120);
  EXPECT_EQ(host.publications, 0);
  EXPECT_TRUE(scheduler.hasRebuildTimer());

  // Only this ends the wait, since on the frozen clock the input would stay 50 ms old for good.
  // The timer already armed then finds calm and publishes.
  host.lastInteractionAt = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.publications == 1; }, 20000)) << host.publications;
  // Leaves time for a second publication to show up if the two requests had not been merged.
  QTest::qWait(60);
  EXPECT_EQ(host.publications, 1);
}

TEST_F(SchedulerTest, RefreshRequestsCollectAndRunInPluginOrder) {
  host.plugins = {pluginFromSource("a", panelPlugin("a")), pluginFromSource("b", panelPlugin("b")),
                  pluginFromSource("c", panelPlugin("c"))};
  // The full rebuild gives all three panels the text "0"; clearing the scripts afterwards leaves
  // just those of the refresh to be counted.
  test::waitForTask(rebuilder.rebuildAppDefinition());
  const int before = host.publications;
  host.scripts.clear();
  host.data = Json{{"round", 2}};

  scheduler.schedulePluginRefresh("b");
  scheduler.schedulePluginRefresh("a");
  scheduler.schedulePluginRefresh("b");
  // The repeated "b" is dropped and the first request keeps its place. This list, like the log
  // line, holds request order, while the scripts run in the order of host.plugins.
  EXPECT_EQ(scheduler.pendingRefreshIds(), (std::vector<std::string>{"b", "a"}));
  test::LogCapture log;
  // One publication covers both plugins, so the count rises by one and not by two.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.publications == before + 1; }, 20000)) << host.publications;

  ASSERT_EQ(host.scripts.size(), 2u);
  EXPECT_TRUE(host.scripts[0].contains("id: 'a'"));
  EXPECT_TRUE(host.scripts[1].contains("id: 'b'"));
  EXPECT_TRUE(log.contains("PLUGIN INCREMENTAL REFRESH START ids=b,a"));

  // The refreshed nodes take the place of their accordions; c keeps its old node.
  const Json& right = *rightPanelChildren(host.definition);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[0]["id"], "aPanelAccordion");
  EXPECT_EQ(right[0]["children"][0]["text"], "2");
  EXPECT_EQ(right[1]["children"][0]["text"], "2");
  EXPECT_EQ(right[2]["children"][0]["text"], "0");
}

TEST_F(SchedulerTest, APluginThatRemovesTheRightPanelReplacesTheDefinition) {
  host.plugins = {pluginFromSource("a", panelPlugin("a")),
                  pluginFromSource("drop", "module.exports = { transformApp: function (app, api) {"
                                           " api.ui.remove(app, 'rightPanel'); app.title = 'Dropped'; return app; } };")};
  test::waitForTask(rebuilder.rebuildAppDefinition());
  // Called directly, without a timer, so the outcome is read from the returned definition and not
  // from a publication.
  Json result = test::waitForTask(scheduler.refreshPluginIncrementally(host.plugins[1], host.definition));
  EXPECT_EQ(result["title"], "Dropped");
  EXPECT_EQ(findRightPanelNode(result), nullptr);
}

TEST_F(SchedulerTest, ThemePluginsGetAFullRebuildOthersARefresh) {
  // The command named in the plugin's array makes the choice. The event loop does not turn in this
  // test, so both timers are still armed when checked.
  scheduler.scheduleRefreshAfterCommand(pluginFromSource("theme", "", Json::array({"theme.apply"})));
  EXPECT_TRUE(scheduler.hasRebuildTimer());
  EXPECT_FALSE(scheduler.hasRefreshTimer());
  scheduler.scheduleRefreshAfterCommand(pluginFromSource("other", "", Json::array({"request.edit"})));
  EXPECT_TRUE(scheduler.hasRefreshTimer());
  EXPECT_EQ(scheduler.pendingRefreshIds(), (std::vector<std::string>{"other"}));
}

TEST_F(SchedulerTest, DisposedSchedulersStopTheirTimersAndIgnoreRequests) {
  RebuildDelays delays;
  delays.firstDelayed = 20ms;
  delays.secondDelayed = 40ms;
  scheduler.setDelays(delays);
  scheduler.scheduleDelayedRebuilds();
  // Each of the two delays brings a publication of its own; they are not merged into one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.publications == 2; }, 20000)) << host.publications;

  // One request of each kind is left pending, so that dispose has every sort of timer to stop.
  scheduler.scheduleAppRebuild();
  scheduler.schedulePluginRefresh("a");
  scheduler.scheduleDelayedRebuilds();
  scheduler.dispose();
  EXPECT_FALSE(scheduler.hasRebuildTimer());
  scheduler.scheduleAppRebuild();
  // Longer than the 20 and 40 ms delays and the default rebuild delay, so a surviving timer would
  // have raised the count above 2.
  QTest::qWait(100);
  EXPECT_EQ(host.publications, 2);
}

}  // namespace
}  // namespace korvane
