// Runs in the host's suite, apart from the other store tests: it emits the application's
// aboutToQuit, which every quit handler of the process sees.
#include "workspace/save_scheduler.h"

#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"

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

}  // namespace
}  // namespace korvane
