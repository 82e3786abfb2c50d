/*
 * Presses the buttons of one tab bar over one store: a new workspace is opened, the earlier one is
 * switched back to by its tab, saved to a file and its tab closed. The steps build on each other,
 * since the id read after the first press names the buttons pressed later. Results arrive through
 * the event loop, so each press is followed by a bounded wait on the store or a signal before the
 * checks. A scripted object answers the file choosers, so no dialog stops the run.
 */
#include "shell/workspace_tab_bar.h"

#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include "support/temp_support_dir.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// An empty path is still returned as a present value, not as nullopt, so a test must set path
// before the bar asks for a file.
class ScriptedDialogs final : public WorkspaceFileDialogs {
 public:
  std::string path;
  QCoro::Task<std::optional<std::string>> chooseSavePath(std::string, std::string) override {
    std::string chosen = path;
    co_return chosen;
  }
  QCoro::Task<std::optional<std::string>> chooseOpenPath() override {
    std::string chosen = path;
    co_return chosen;
  }
  QCoro::Task<bool> confirm(std::string) override { co_return false; }
};

QPushButton* tabButton(QWidget& bar, const std::string& id) {
  return bar.findChild<QPushButton*>(QString::fromStdString(kTabTargetPrefix + id));
}

TEST(WorkspaceTabBar, NewWorkspaceSwitchAndCloseFromTheButtons) {
  test::TempSupportDir support;
  WorkspaceStore store;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  dialogs->path = support.file("tabs.json").toStdString();
  WorkspaceTabBar bar(&store, nullptr, dialogs);
  bar.show();

  // This name marks the first workspace: once the new one shows "New Request 1", seeing "Orders"
  // again proves that the tab's snapshot was loaded.
  store.activeRequest = std::make_shared<RequestRecord>();
  store.activeRequest->name = "Orders";
  QTest::mouseClick(bar.findChild<QToolButton*>(kNewWorkspaceTarget), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !readAppStateTabs(store).empty(); }, 5000));
  const std::string id = textOf(readAppStateTabs(store)[0], "id");
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabButton(bar, id) != nullptr; }, 5000));
  EXPECT_EQ(store.activeRequest->name, "New Request 1");
  EXPECT_TRUE(store.pluginData[kTargetRegistryEntry].contains(kTabTargetPrefix + id));

  QTest::mouseClick(tabButton(bar, id), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.activeRequest->name == "Orders"; }, 5000));
  EXPECT_EQ(activeAppStateTabId(store), id);

  // The spy records only signals emitted after it is built, so it has to exist before the press.
  QSignalSpy notices(&bar, &WorkspaceTabBar::noticeRequested);
  QTest::mouseClick(bar.findChild<QToolButton*>(kSaveWorkspaceFileTarget), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 5000));
  EXPECT_EQ(notices[0][0].toString(), QString(kWorkspaceSavedNotice) + "tabs.json");

  QTest::mouseClick(bar.findChild<QToolButton*>(QString::fromStdString(kTabCloseTargetPrefix + id)), Qt::LeftButton);
  // Closing the sole tab removes the whole key instead of leaving an empty list behind.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !store.pluginData.contains(kWorkspaceTabsKey); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabButton(bar, id) == nullptr; }, 5000));
  EXPECT_FALSE(store.pluginData[kTargetRegistryEntry].contains(kTabTargetPrefix + id));
}

}  // namespace
}  // namespace korvane
