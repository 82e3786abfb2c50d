// A robot run saved as "running" does not outlive the application: the load marks it interrupted, so
// saves and store pulses stop waiting for a run nobody drives.
#include "workspace/app_state.h"
#include "workspace/workspace_load.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"

#include "support/fake_clock.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Returns void because ASSERT_TRUE needs it; a failed open leaves this function but not the
// calling test. The directory is created first, since QFile does not make missing parents. The
// file is closed on return, so the load that follows reads the full content.
void writeState(const Json& state) {
  const QString path = appStateFile();
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(dumpCompact(state)));
}

TEST(RobotRunAtLoad, ARunningRunIsInterruptedAndOthersStayAsSaved) {
  test::FakeClock clock(1'750'000'000'000'000);
  // The fake clock must be in place before this is taken: with time standing still, it equals the
  // interruptedAt stamp written during the load.
  const std::string loadedAt = isoLocal(now());
  struct Case {
    const char* name;
    Json saved;
    Json expected;
  } cases[] = {
      {"running", Json{{"status", "running"}, {"steps", 3}},
       Json{{"status", "interrupted"}, {"steps", 3}, {"interruptedAt", loadedAt}}},
      {"done stays", Json{{"status", "done"}}, Json{{"status", "done"}}},
      {"another case is another status", Json{{"status", "Running"}}, Json{{"status", "Running"}}},
      {"not a map", "running", "running"},
  };
  for (const Case& c : cases) {
    // A fresh support directory for each case keeps one case's state file from being loaded by the
    // next.
    test::TempSupportDir dir;
    QTemporaryDir assets;
    setBundledAssetRootForTesting(assets.path());
    writeState(Json{{"collections", Json::array()}, {"pluginData", {{"uiRobotLastRun", c.saved}, {"keep", 1}}}});
    WorkspaceStore store;
    test::waitForTask(loadWorkspaceState(store));
    // The root is a global setting, so it is reset before the temporary assets directory is
    // deleted at the end of this turn.
    setBundledAssetRootForTesting({});
    EXPECT_EQ(store.pluginData["uiRobotLastRun"], c.expected) << c.name;
    // Settling the run must leave its neighbours in pluginData alone.
    EXPECT_EQ(store.pluginData["keep"], 1) << c.name;
  }
}

TEST(RobotRunAtLoad, SettlingTouchesOnlyARunningMap) {
  test::FakeClock clock(1'750'000'000'000'000);
  Json data{{"uiRobotLastRun", {{"status", "running"}}}};
  // The result tells whether the data was changed.
  EXPECT_TRUE(settleStaleRobotRun(data));
  EXPECT_EQ(data["uiRobotLastRun"]["status"], kRobotRunInterrupted);
  EXPECT_FALSE(settleStaleRobotRun(data));  // once settled, nothing more to do
  Json none = Json::object();
  EXPECT_FALSE(settleStaleRobotRun(none));
  // Data without a run gains no key.
  EXPECT_EQ(none, Json::object());
  Json notAMap = Json::array();
  EXPECT_FALSE(settleStaleRobotRun(notAMap));
}

}  // namespace
}  // namespace korvane
