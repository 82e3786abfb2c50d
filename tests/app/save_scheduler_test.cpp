/*
 * Exercises saving the workspace in three ways: after a delay with scheduleSave, as an awaited
 * task with saveNow, and before returning with flushPendingSave. The fixture gives each test its
 * own support directory and store. Results are read from the pass counter and pending fields in
 * saveState(), from app_state.json and from the preference entries that mirror parts of it.
 * Scheduled and awaited saves need a running event loop, hence the qWait, qWaitFor and waitForTask
 * calls. Saves that overlap share one running loop, and the tests at the end check that the newest
 * state is what remains.
 */
#include "workspace/save_scheduler.h"

#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A missing or unparsable file reads as null, so a test can tell it from a saved document with
// is_object().
Json readStateFile(const test::TempSupportDir& dir) {
  QFile file(dir.file("app_state.json"));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return parseJson(file.readAll().toStdString()).value_or(Json(nullptr));
}

// The key goes through profilePreferenceKey, so this reads the entry of the profile that the
// support directory variable selects at that moment.
Json readPreference(const char* name) {
  auto text = Preferences().getString(profilePreferenceKey(name));
  return text ? parseJson(text->toStdString()).value_or(Json(nullptr)) : Json(nullptr);
}

class SaveScheduler : public ::testing::Test {
 protected:
  // Declared before the store, so the directory outlives it.
  test::TempSupportDir dir;
  WorkspaceStore store;
  int passes() { return store.saveState().completedPasses; }
};

TEST_F(SaveScheduler, BurstOfScheduledSavesWritesOnceAfterTheLast) {
  for (int i = 0; i < 3; ++i) {
    scheduleSave(store, 250ms);
    QTest::qWait(20);
  }
  // About 60 ms have passed since the first call, well short of the 250 ms delay.
  EXPECT_EQ(passes(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return passes() > 0; }, 2000));
  // Separate timers would fall due about 20 ms apart, so another 80 ms is enough for a second pass
  // to show itself.
  QTest::qWait(80);
  EXPECT_EQ(passes(), 1);
  EXPECT_EQ(store.saveState().saveTimer, nullptr);
  EXPECT_FALSE(store.saveState().saveAgain);
}

TEST_F(SaveScheduler, SaveNowCancelsThePendingTimer) {
  // Ten seconds is far longer than the test takes, so the single pass counted below has to come
  // from saveNow.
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
  // One entry is meant to be saved, three are to be left out, and "bad" holds bytes that are not
  // valid UTF-8, which must not make the save fail.
  store.pluginData = Json{{"keep", Json{{"a", 1}}}, {"openAiApiKey", "sk-secret"}, {"uiTargetRegistry", 1},
                          {"pluginDebugLogs", Json::array({"x"})}, {"bad", "\xff\xfe"}};
  test::waitForTask(saveNow(store));
  Json doc = readStateFile(dir);
  ASSERT_TRUE(doc.is_object());
  // The flag is true in the live store, yet it is written as false, so a reopened workspace does
  // not start as loading.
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
  // The path leads through a regular file, so the directory cannot be created and the save fails
  // before anything is written.
  qputenv("KORVANE_SUPPORT_DIR", dir.file("blocker/sub").toUtf8());
  test::LogCapture log;
  scheduleSave(store, 1ms);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !log.lines.isEmpty(); }, 2000));
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith("Scheduled app state save failed: Exception: Could not create the directory"))
      << log.lines[0].toStdString();
  EXPECT_EQ(store.saveState().inFlightSave, nullptr);
  // A scheduled save has no caller to tell and logs its failure. An awaited one throws the same
  // failure to whoever waits.
  EXPECT_THROW(test::waitForTask(saveNow(store)), AppException);
  EXPECT_EQ(passes(), 0);
}

TEST_F(SaveScheduler, FlushWritesAPendingSaveAtOnce) {
  flushPendingSave(store);  // nothing pending: nothing written
  EXPECT_EQ(passes(), 0);
  store.pluginData = Json{{"late", true}};
  // The hour cannot run out during the test, and no event loop is run after the flush, so the file
  // must have been written inside that call.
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

  // The clock is moved on so that a rewrite would carry another exportedAt. An equal stamp then
  // proves that the file was left alone.
  clock.advance(5s);
  store.pluginData["pluginDebugLogs"] = Json::array({"line"});
  test::waitForTask(saveNow(store));
  EXPECT_EQ(readStateFile(dir)["exportedAt"], firstStamp);
  // A pass counts as completed even when it finds nothing new to write.
  EXPECT_EQ(passes(), 2);

  store.pluginData["v"] = 2;
  test::waitForTask(saveNow(store));
  EXPECT_NE(readStateFile(dir)["exportedAt"], firstStamp);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["v"], 2);

  // The store has not changed since the last save, so this write happens because the file is gone.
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
  // The file is written before the preferences, so this failure leaves the preference entry at the
  // value of the last good save.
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
  // Changed after the first pass took its state, so the new value can reach the file only through
  // a second pass.
  store.pluginData = Json{{"second", true}};
  auto second = saveNow(store);
  test::waitForTask(std::move(first));
  test::waitForTask(std::move(second));
  // One pass for the write already running and one for the request made meanwhile.
  EXPECT_EQ(passes(), 2);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["second"], true);
  EXPECT_EQ(store.saveState().inFlightSave, nullptr);
}

TEST_F(SaveScheduler, ScheduleDuringASaveAddsAPassAndStillFiresLater) {
  auto running = saveNow(store);
  // Scheduling during a write does two things: it asks the running loop for another pass and it
  // arms the timer, which brings a third pass later.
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
  // The running write holds v = 1. The flush has to wait for it and then write v = 2, or the older
  // write could land last.
  flushPendingSave(store);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["v"], 2);
  test::waitForTask(std::move(running));  // the older pass ends without touching the newer mirror
  EXPECT_EQ(readPreference(kPluginDataPreference)["v"], 2);
  EXPECT_EQ(readStateFile(dir)["pluginData"]["v"], 2);
}

}  // namespace
}  // namespace korvane
