// Runs in the host's suite, apart from the other store tests: it emits the application's
// aboutToQuit, which every quit handler of the process sees.
#include "workspace/save_scheduler.h"

#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(QuitFlush, QuittingWritesThePendingSave) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  flushSavesOnQuit(store);
  store.pluginData = Json{{"beforeQuit", 1}};
  scheduleSave(store, std::chrono::hours(1));
  // What QApplication::exec does when its loop ends.
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_EQ(store.saveState().completedPasses, 1);
  EXPECT_EQ(store.saveState().saveTimer, nullptr);
  QFile file(dir.file("app_state.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(parseJson(file.readAll().toStdString()).value_or(Json())["pluginData"]["beforeQuit"], 1);
}

// A plugin timer writes its data every second and never asks for a save; quitting (also through
// SIGTERM or SIGINT, which quit through the event loop) still writes its last value.
TEST(QuitFlush, QuittingWritesPluginDataThatAskedForNoSave) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  flushSavesOnQuit(store);
  store.pluginData = Json{{"timerValue", 1}};
  test::waitForTask(saveNow(store));
  store.setPluginDataEntry("timerValue", 2, false);
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  QFile file(dir.file("app_state.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(parseJson(file.readAll().toStdString()).value_or(Json())["pluginData"]["timerValue"], 2);
}

}  // namespace
}  // namespace korvane
