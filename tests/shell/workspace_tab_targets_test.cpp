// The workspace tab bar's controls are target frames: their rectangles reach the target registry and a
// right-click shows the control's registry record.
#include "shell/workspace_tab_bar.h"

#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include "support/temp_support_dir.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(WorkspaceTabTargets, TheTabBarButtonsAreFramedAndShowTheirRecords) {
  test::TempSupportDir support;
  // The registry is one instance for the whole process, so rectangles left by another test could
  // satisfy the wait below; it is cleared here and again at the end.
  TargetRegistry::instance().clear();
  WorkspaceStore store;
  WorkspaceTabBar bar(&store, nullptr, nullptr);
  bar.resize(600, 44);
  bar.show();
  // The rectangles are not relied on right after show(); each id gets up to five seconds of event
  // processing to appear.
  for (const char* id : {kNewWorkspaceTarget, kSaveWorkspaceFileTarget, kLoadWorkspaceFileTarget})
    EXPECT_TRUE(QTest::qWaitFor([&] { return TargetRegistry::instance().targetRects.count(id) > 0; }, 5000)) << id;

  auto* add = bar.findChild<QToolButton*>(kNewWorkspaceTarget);
  ASSERT_NE(add, nullptr);
  // The event carries the same point twice, in the button's coordinates and on the screen.
  // sendEvent delivers it before returning, so the popup can be looked up at once as a child of
  // the button.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), add->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(add, &event);
  QMenu* popup = add->findChild<QMenu*>(QStringLiteral("targetRegistryPopup"));
  ASSERT_NE(popup, nullptr);
  auto* text = popup->findChild<QLabel*>(QStringLiteral("targetRegistryRecord"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), dumpIndented(store.pluginData["uiTargetRegistry"][kNewWorkspaceTarget]));
  EXPECT_NE(text->text().indexOf(QStringLiteral("New workspace")), -1);
  popup->close();
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
