// The host window after a real start: the launch screen's done state is the themed application root
// with the workspace shell, whose main studio view draws the definition the plugin host published.
#include "shell/app_root.h"
#include "shell/launch_screen.h"
#include "shell/workspace_shell.h"
#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "runner/main_window.h"
#include "support/temp_support_dir.h"
#include "renderer/target_registry.h"

#include <QDir>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(StudioStart, TheWindowShowsTheShellOfThePublishedDefinition) {
  test::TempSupportDir dir;
  TargetRegistry::instance().clear();
  {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.launchScreen()->state() != LaunchScreen::State::Waiting; }, 20000));
    ASSERT_EQ(window.launchScreen()->state(), LaunchScreen::State::Done) << window.launchScreen()->errorText().toStdString();
    auto* root = qobject_cast<AppRoot*>(window.launchScreen()->root());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->host(), nullptr);
    EXPECT_EQ(root->host()->parent(), root);  // the root owns the host
    // The waiting page goes once the root is shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QWidget*>("launchWaitingPage"); }, 5000));
    EXPECT_TRUE(root->isVisible());
    auto* shell = root->findChild<WorkspaceShell*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->widthClass(), 3);
    // The definition the shell shows is the host's; its layout reaches the main studio view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->appDefinition() == root->host()->appDefinition(); }, 20000));
    ASSERT_TRUE(shell->appDefinition().contains("layout"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->mainStudioView()->buildCount() > 0; }, 20000));
    EXPECT_EQ(shell->mainStudioView()->root(), dropCollapsedPanels(shell->appDefinition()["layout"], 3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return TargetRegistry::instance().record("mainPanel") != nullptr; }, 20000));
    EXPECT_EQ(window.windowTitle(), appTitleOf(shell->appDefinition()));

    // The column menu runs through the host's command router: the rebuilt definition carries one
    // column, and the side panels move into drawers.
    auto* columns = shell->findChild<QToolButton*>("workspaceColumnsButton");
    ASSERT_NE(columns, nullptr);
    columns->menu()->actions().at(0)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->configuredColumns() == 1; }, 10000));
    EXPECT_EQ(root->host()->store().pluginData["workspaceLayout"], (Json{{"columns", 1}}));
    EXPECT_NE(shell->startDrawer(), nullptr);
    EXPECT_NE(shell->endDrawer(), nullptr);
  }
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
