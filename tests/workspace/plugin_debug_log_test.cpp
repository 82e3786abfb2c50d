#include "workspace/plugin_debug_log.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "workspace/workspace_store.h"
#include "core/support_directory.h"
#include "commands/studio_services.h"
#include "../commands/fake_studio.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PluginDebugLog, ActionLinesTakeTheirDefaults) {
  test::FakeClock clock(1767225600250000);
  std::string stamp = isoLocal(now());
  EXPECT_EQ(debugLogActionLine(Json::object()), "[" + stamp + "] [info] [unknown-plugin] Debug log");
  EXPECT_EQ(debugLogActionLine(Json{{"level", "warn"}, {"pluginId", "p"}, {"message", 5}}),
            "[" + stamp + "] [warn] [p] 5");
  EXPECT_EQ(commandChainLogLine("a -> b"), "[" + stamp + "] [ui-command] a -> b");
  EXPECT_EQ(stamp.back(), '0');  // local time carries no offset or "Z"
}

TEST(PluginDebugLog, AppendingStartsOverFromANonList) {
  WorkspaceStore store;
  EXPECT_EQ(pluginDebugLogs(store), Json::array());
  store.pluginData["pluginDebugLogs"] = "not a list";
  EXPECT_EQ(pluginDebugLogs(store), Json::array());
  EXPECT_EQ(pluginDebugLogsWith(store, "one"), Json::array({"one"}));
  store.pluginData["pluginDebugLogs"] = Json::array({"a"});
  EXPECT_EQ(pluginDebugLogsWith(store, "b"), Json::array({"a", "b"}));
  EXPECT_EQ(store.pluginData["pluginDebugLogs"], Json::array({"a"}));
}

// The console is a store listener: it must see the new line when the entry is written, before the
// save (which may take long on a slow disk) completes, and once more after it.
TEST(PluginDebugLog, AppendingNotifiesBeforeAndAfterTheSave) {
  test::FakeStudio studio;  // with a support directory of its own
  WorkspaceStore& store = studio.store;
  std::vector<std::pair<Json, bool>> seen;  // the list, and whether the save had written the file
  store.addListener([&] { seen.emplace_back(pluginDebugLogs(store), QFileInfo::exists(appStateFile())); });

  test::waitForTask(appendPluginDebugLog(studio.services, "line one"));
  const auto rebuilds = studio.callsStartingWith("rebuild").size();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, Json::array({"line one"}));
  EXPECT_FALSE(seen[0].second) << "the first notification came after the save";
  EXPECT_TRUE(seen[1].second);
  EXPECT_EQ(rebuilds, 1u);
  EXPECT_EQ(pluginDebugLogs(store), Json::array({"line one"}));
}

TEST(DebugLog, LinesAreRedactedAndCut) {
  test::LogCapture log;
  logDebug("SEND url=http://x auth=Bearer abc.def-1");
  logDebug(QString(5000, 'x'));
  ASSERT_EQ(log.lines.size(), 2);
  EXPECT_EQ(log.lines[0], "SEND url=http://x auth=Bearer [REDACTED]");
  EXPECT_EQ(log.lines[1], QString(1200, 'x') + "... [truncated 5000 chars]");
}

}  // namespace
}  // namespace korvane
