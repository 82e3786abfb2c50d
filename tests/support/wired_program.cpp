/*
 * Drives the real start-up inside a test and takes it down again in a fixed order. start() mounts
 * the launch screen, then waits in stages for the window, the launch result and the composer's
 * control. The accessors all reach their objects through the launch screen's root. Teardown must
 * finish while the support directory member still exists, because the store may save into it.
 */
#include "support/wired_program.h"

#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "shell/app_root.h"
#include "shell/entry.h"
#include "shell/launch_screen.h"
#include "shell/workspace_shell.h"
#include "core/support_directory.h"
#include "core/json.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {

WiredProgram::WiredProgram() { TargetRegistry::instance().clear(); }

WiredProgram::~WiredProgram() {
  // The start-up makes the store a child of the application, which outlives every test: it goes with
  // the window, so that no save of it runs after the support directory is gone.
  QPointer<WorkspaceStore> store = root() ? root()->store() : nullptr;
  // The store was looked up first because root() goes through launch. If closing the window
  // already deleted it, the QPointer is null and the delete below does nothing.
  window.reset();
  delete store.data();
  // What the window left to delete later goes now, while the support directory still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  TargetRegistry::instance().clear();
}

void WiredProgram::installPlugin(const char* id, const char* name, const char* mainJs) {
  // The file is rewritten as an array of one, so a second call replaces the plugin of the first.
  const Json stored =
      Json::array({Json{{"manifest", Json{{"id", id}, {"name", name}}}, {"mainJs", mainJs}, {"enabled", true}}});
  QFile file(support.file(QStringLiteral("plugins.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(dumpCompact(stored)));
}

void WiredProgram::start() {
  window = std::make_unique<QMainWindow>();
  window->resize(1380, 900);
  launch = mountLaunchScreen(*window);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return launch->state() != LaunchScreen::State::Waiting; }, 30000));
  // Checked apart from the wait, so a failed start-up reports its own error text instead of a
  // timeout.
  ASSERT_EQ(launch->state(), LaunchScreen::State::Done) << launch->errorText().toStdString();
  ASSERT_NE(view(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view()->controlForTarget("urlInput") != nullptr; }, 20000));
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Null until start() has mounted the launch screen and while its root is not an AppRoot; shell(),
// view() and control() then return null as well.
AppRoot* WiredProgram::root() const { return launch ? qobject_cast<AppRoot*>(launch->root()) : nullptr; }

WorkspaceShell* WiredProgram::shell() const {
  return root() ? root()->findChild<WorkspaceShell*>() : nullptr;
}

StudioView* WiredProgram::view() const { return root() ? root()->defaultStudioView() : nullptr; }

QWidget* WiredProgram::control(const char* targetId) const { return view() ? view()->controlForTarget(targetId) : nullptr; }

QByteArray stateFileBytes() {
  QFile file(appStateFile());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeStateFile(const QByteArray& bytes) {
  QFile file(appStateFile());
  // WriteOnly truncates, so no tail of a longer earlier state remains.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace korvane::test
