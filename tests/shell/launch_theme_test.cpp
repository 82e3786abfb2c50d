// The launch screen's waiting and failure pages wear the default theme, before any app definition.
#include "shell/launch_screen.h"
#include "renderer/theme.h"
#include "support/temp_support_dir.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane {
namespace {

// Despite the name, the wait ends when the gate is destroyed.
QCoro::Task<> waitForever(WorkspaceStore*, QObject* gate) { co_await qCoro(gate, &QObject::destroyed); }
QCoro::Task<> failLoad(WorkspaceStore*) {
  throw std::runtime_error("no disk");
  // Never reached, but it makes the function a coroutine, so the exception arrives through the
  // awaited task instead of leaving the call itself.
  co_return;
}

TEST(LaunchTheme, WaitingAndFailedPagesUseTheDefaultTheme) {
  test::TempSupportDir dir;
  const ThemeData theme = buildThemeData(defaultThemeSetup());
  auto gate = std::make_unique<QObject>();
  StartupSteps waiting;
  waiting.loadStore = [g = gate.get()](WorkspaceStore* store) { return waitForever(store, g); };
  // No root builder is needed for these checks: one load is held and the other throws, so neither
  // screen has a root to build yet.
  LaunchScreen slow(waiting, nullptr);
  auto* page = slow.findChild<QWidget*>("launchWaitingPage");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->palette().color(QPalette::Window), defaultThemeSetup().background);
  EXPECT_EQ(page->font().family(), theme.font.family());

  StartupSteps failing;
  failing.loadStore = failLoad;
  LaunchScreen failed(failing, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return failed.state() == LaunchScreen::State::Failed; }, 20000));
  auto* failedPage = failed.findChild<QWidget*>("launchFailedPage");
  ASSERT_NE(failedPage, nullptr);
  EXPECT_EQ(failedPage->palette().color(QPalette::Window), defaultThemeSetup().background);
  EXPECT_EQ(failedPage->palette().color(QPalette::WindowText), defaultThemeSetup().text);
  // Destroying the gate resumes the held load while slow still exists, and the wait lets the event
  // loop handle what follows.
  gate.reset();
  QTest::qWait(5);
}

}  // namespace
}  // namespace korvane
