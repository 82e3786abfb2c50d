#include "shell/workspace_toolbar_actions.h"

#include "workspace/workspace_store.h"

#include "support/temp_support_dir.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Turning the grid off used to stay in memory only, so it came back on at the next start.
TEST(QaGridToggle, BothDirectionsAreSaved) {
  test::TempSupportDir support;
  WorkspaceStore store;
  for (const bool expectOn : {true, false}) {
    if (store.saveState().saveTimer) store.saveState().saveTimer->stop();
    toggleQaGrid(store, nullptr);
    EXPECT_EQ(isQaGridOn(store.pluginData), expectOn);
    ASSERT_NE(store.saveState().saveTimer, nullptr);
    EXPECT_TRUE(store.saveState().saveTimer->isActive());
  }
}

}  // namespace
}  // namespace korvane
