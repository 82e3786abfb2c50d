#include "workspace/save_scheduler.h"

#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "workspace/workspace_load.h"
#include "workspace/workspace_store.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

Json readStateFile(const test::TempSupportDir& dir) {
  QFile file(dir.file("app_state.json"));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return parseJson(file.readAll().toStdString()).value_or(Json(nullptr));
}

Json readPreference(const char* name) {
  auto text = Preferences().getString(profilePreferenceKey(name));
  return text ? parseJson(text->toStdString()).value_or(Json(nullptr)) : Json(nullptr);
}

class SaveScheduler : public ::testing::Test {
 protected:
  test::TempSupportDir dir;
  WorkspaceStore store;
  int passes() { return store.saveState().completedPasses; }
};

TEST_F(SaveScheduler, BurstOfScheduledSavesWritesOnceAfterTheLast) {
  for (int i = 0; i < 3; ++i) {
    scheduleSave(store, 250ms);
    QTest::qWait(20);
  }
  EXPECT_EQ(passes(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return passes() > 0; }, 20000));
  QTest::qWait(80);
  EXPECT_EQ(passes(), 1);
  EXPECT_EQ(store.saveState().saveTimer, nullptr);
  EXPECT_FALSE(store.saveState().saveAgain);
}

TEST_F(SaveScheduler, SaveNowCancelsThePendingTimer) {
  scheduleSave(store, 10s);
  test::waitForTask(saveNow(store));
  EXPECT_EQ(passes(), 1);
  EXPECT_EQ(store.saveState().saveTimer, nullptr);
  EXPECT_EQ(store.saveState().inFlightSave, nullptr);
  EXPECT_TRUE(readStateFile(dir).is_object());
}

TEST_F(SaveScheduler, FileAndPreferencesAgreeAndHoldNoRuntimeData) {
  store.collections = {newDefaultCollection()};
  store.activeCollection = store.collections[0];
  store.loading = true;
  store.pluginData = Json{{"keep", Json{{"a", 1}}}, {"openAiApiKey", "sk-secret"}, {"uiTargetRegistry", 1},
                          {"pluginDebugLogs", Json::array({"x"})}, {"bad", "\xff\xfe"}};
  test::waitForTask(saveNow(store));
  Json doc = readStateFile(dir);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["loading"], false);
  EXPECT_EQ(doc["format"], "korvane.appState");
  EXPECT_EQ(doc["pluginData"], readPreference(kPluginDataPreference));
  EXPECT_EQ(doc["collections"], readPreference(kCollectionsPreference));
  for (const char* key : {"openAiApiKey", "uiTargetRegistry", "pluginDebugLogs"})
    EXPECT_FALSE(doc["pluginData"].contains(key)) << key;
  EXPECT_EQ(doc["pluginData"]["keep"]["a"], 1);
  EXPECT_TRUE(store.pluginData.contains("openAiApiKey"));  // the live store keeps it
}

TEST_F(SaveScheduler, FailedScheduledSaveLogsTheFixedLineAndKeepsState) {
  QFile blocker(dir.file("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("KORVANE_SUPPORT_DIR", dir.file("blocker/sub").toUtf8());
  test::LogCapture log;
  scheduleSave(store, 1ms);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !log.lines.isEmpty(); }, 20000));
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith("Scheduled app state save failed: Exception: Could not create the directory"))
      << log.lines[0].toStdString();
  EXPECT_EQ(store.saveState().inFlightSave, nullptr);
  EXPECT_THROW(test::waitForTask(saveNow(store)), AppException);
  EXPECT_EQ(passes(), 0);
}

TEST_F(SaveScheduler, FlushWritesAPendingSaveAtOnce) {
  flushPendingSave(store);  // nothing pending: nothing written
  EXPECT_EQ(passes(), 0);
  store.pluginData = Json{{"late", true}};
  scheduleSave(store, 1h);
  flushPendingSave(store);
  EXPECT_EQ(passes(), 1);
  EXPECT_EQ(store.saveState().saveTimer, nullptr);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["late"], true);
}

// Runtime-only entries are never saved, so a save asked for after changing only them leaves the file
// alone; a real change, or a file gone from disk, is written again.
TEST_F(SaveScheduler, SaveWithNothingNewLeavesTheFileAlone) {
  test::FakeClock clock(1'700'000'000'000'000);
  store.pluginData = Json{{"v", 1}};
  test::waitForTask(saveNow(store));
  const std::string firstStamp = readStateFile(dir)["exportedAt"].get<std::string>();

  clock.advance(5s);
  store.pluginData["pluginDebugLogs"] = Json::array({"line"});
  test::waitForTask(saveNow(store));
  EXPECT_EQ(readStateFile(dir)["exportedAt"], firstStamp);
  EXPECT_EQ(passes(), 2);

  store.pluginData["v"] = 2;
  test::waitForTask(saveNow(store));
  EXPECT_NE(readStateFile(dir)["exportedAt"], firstStamp);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["v"], 2);

  QFile::remove(dir.file("app_state.json"));
  test::waitForTask(saveNow(store));
  EXPECT_EQ(readStateFile(dir)["pluginData"]["v"], 2);
}

TEST_F(SaveScheduler, FailedFileWriteKeepsThePreviousFile) {
  store.pluginData = Json{{"v", 1}};
  test::waitForTask(saveNow(store));
  // A directory where the temporary file would go cannot be replaced; the old file stays whole.
  QFile::remove(dir.file("app_state.json"));
  QDir(dir.path()).mkpath("app_state.json/x");
  store.pluginData = Json{{"v", 2}};
  EXPECT_THROW(test::waitForTask(saveNow(store)), AppException);
  EXPECT_EQ(readPreference(kPluginDataPreference)["v"], 1);  // the mirror of the last good save
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST_F(SaveScheduler, SavesAskedForWhileWritingShareTheRunningLoop) {
  auto first = saveNow(store);
  ASSERT_NE(store.saveState().inFlightSave, nullptr);  // the file is being written on the worker
  store.pluginData = Json{{"second", true}};
  auto second = saveNow(store);
  test::waitForTask(std::move(first));
  test::waitForTask(std::move(second));
  EXPECT_EQ(passes(), 2);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["second"], true);
  EXPECT_EQ(store.saveState().inFlightSave, nullptr);
}

TEST_F(SaveScheduler, ScheduleDuringASaveAddsAPassAndStillFiresLater) {
  auto running = saveNow(store);
  scheduleSave(store, 300ms);
  test::waitForTask(std::move(running));
  EXPECT_GE(passes(), 2);  // one more pass at once (the timer may have fired meanwhile on a slow disk)
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto& s = store.saveState();
    return passes() >= 3 && !s.saveTimer && !s.inFlightSave;
  }, 3000));
}

TEST_F(SaveScheduler, QuitFlushWaitsForTheRunningWriteAndWinsOverIt) {
  store.pluginData = Json{{"v", 1}};
  auto running = saveNow(store);
  store.pluginData = Json{{"v", 2}};
  flushPendingSave(store);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["v"], 2);
  test::waitForTask(std::move(running));  // the older pass ends without touching the newer mirror
  EXPECT_EQ(readPreference(kPluginDataPreference)["v"], 2);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["v"], 2);
}

// A store deleted while its pass runs on the worker (a window closed during start-up) waits for the
// pass: nothing of it is written after it is gone, over the file of whatever store comes next.
TEST(SaveSchedulerLifetime, ADeletedStoreLeavesNoWriteRunning) {
  test::TempSupportDir dir;
  auto store = std::make_unique<WorkspaceStore>();
  store->pluginData = Json{{"large", std::string(4 * 1024 * 1024, 'x')}};
  startSaveNow(*store);
  ASSERT_TRUE(store->saveState().fileWrite.isRunning());
  store.reset();
  EXPECT_EQ(readStateFile(dir)["pluginData"]["large"].get<std::string>().size(), 4u * 1024 * 1024);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Plugins write their data without asking for a save (setPluginData answers, ctx.setPluginData,
// requests sent by id); the quit flush writes whatever differs from the file, pending save or not.
TEST_F(SaveScheduler, QuitFlushWritesWhatDiffersFromTheFile) {
  test::FakeClock clock(1'700'000'000'000'000);
  struct Case {
    const char* name;
    bool savedThisRun;  // else the file is one an earlier run wrote
    Json pluginData;
    bool written;
  };
  const Case cases[] = {
      {"plugin data changed after this run's save", true, Json{{"timer", 2}}, true},
      {"plugin data changed since the loaded file", false, Json{{"timer", 2}}, true},
      {"nothing changed since this run's save", true, Json{{"timer", 1}}, false},
      {"nothing changed since the loaded file", false, Json{{"timer", 1}}, false},
      {"only runtime entries changed", true, Json{{"timer", 1}, {"pluginDebugLogs", Json::array({"x"})}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempSupportDir caseDir;
    std::string stamp;
    {
      WorkspaceStore earlier;
      earlier.pluginData = Json{{"timer", 1}};
      test::waitForTask(saveNow(earlier));
      stamp = readStateFile(caseDir)["exportedAt"].get<std::string>();
    }
    WorkspaceStore live;
    live.pluginData = Json{{"timer", 1}};
    if (c.savedThisRun) test::waitForTask(saveNow(live));
    clock.advance(1s);
    live.pluginData = c.pluginData;  // written the way plugins write: no save asked for
    flushPendingSave(live);
    const Json doc = readStateFile(caseDir);
    EXPECT_EQ(doc["pluginData"]["timer"], c.pluginData["timer"]);
    EXPECT_EQ(doc["exportedAt"] != stamp, c.written);
    EXPECT_EQ(readPreference(kPluginDataPreference)["timer"], c.pluginData["timer"]);
  }
}

// A long response body sits in the response, lastResponseBody, lastResponse and a plugin's own copy;
// the file and the mirror hold it once, and both load back to the values plugins saw.
TEST_F(SaveScheduler, LongBodyIsWrittenOnceAndLoadsBackWhole) {
  const std::string body = R"({"items":")" + std::string(64 * 1024, 'x') + R"("})";
  ResponseRecord response;
  response.statusCode = 200;
  response.headers = Json{{"Content-Type", "application/json"}};
  response.body = body;
  store.response = response;
  store.pluginData = Json{{"lastResponseBody", body},
                          {"lastResponse", responseToJson(response)},
                          {"viewerPlugin", Json{{"response", body}, {"note", "mine"}}},
                          {"otherResult", Json{{"body", "short"}}},
                          {"emptyText", ""}};
  const Json saved = store.pluginData;
  test::waitForTask(saveNow(store));

  const qint64 fileSize = QFileInfo(dir.file("app_state.json")).size();
  EXPECT_LT(fileSize, qint64(body.size()) * 3 / 2);
  const auto mirror = Preferences().getString(profilePreferenceKey(kPluginDataPreference));
  ASSERT_TRUE(mirror.has_value());
  EXPECT_LT(mirror->size(), qsizetype(body.size()) * 3 / 2);

  WorkspaceStore fromFile;
  test::waitForTask(loadWorkspaceState(fromFile));
  EXPECT_EQ(fromFile.pluginData, saved);

  QFile::remove(dir.file("app_state.json"));  // the mirror is the recovery copy
  WorkspaceStore fromMirror;
  test::waitForTask(loadWorkspaceState(fromMirror));
  EXPECT_EQ(fromMirror.pluginData, saved);
}

}  // namespace
}  // namespace korvane
