/*
 * Puts the shell straight into a plain parent widget with no layout, waits for exposure and runs
 * pending events, so that a test starts on a shell that is already laid out.
 */
#pragma once
// A workspace shell on a real store in a shown window of 1000 x 700, for the overlay tests.

#include "renderer/target_registry.h"
#include "shell/workspace_shell.h"
#include "workspace/workspace_store.h"

#include "support/temp_support_dir.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

inline void settleShell() {
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

struct ShellWindow {
  explicit ShellWindow(Json pluginData = Json::object()) {
    TargetRegistry::instance().clear();
    store.pluginData = std::move(pluginData);
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    shell = new WorkspaceShell(&store, nullptr, nullptr, window.get());
    shell->setGeometry(0, 0, 1000, 700);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
    settleShell();
  }
  ~ShellWindow() {
    // The window owns the shell, so resetting it here deletes the shell while the store it was
    // given still exists; the registry is emptied afterwards.
    window.reset();
    TargetRegistry::instance().clear();
  }

  TempSupportDir dir;
  WorkspaceStore store;
  std::unique_ptr<QWidget> window;
  WorkspaceShell* shell = nullptr;
};

}  // namespace korvane::test
