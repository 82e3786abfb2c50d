// End to end on the program as its entry starts it: the workspace tab bar's target records outlive the
// main view's builds, which start the target registry afresh. After a build the UI inventory still
// lists the tabs, and triggering a tab's target id switches the workspace to it, as a press of the tab
// does; a web page may not press them.
#include "commands/studio_action_wiring.h"
#include "commands/studio_targets.h"
#include "commands/ui_inventory.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json savedTab(const std::string& id, const std::string& name, const std::string& marker) {
  return {{"id", id},
          {"name", name},
          {"sourceFile", nullptr},
          {"savedAt", "2026-12-01T10:00:00.000000Z"},
          {"snapshot",
           {{"format", "korvane.appState"}, {"version", 1}, {"pluginData", {{"tabRecordsMarker", marker}}}}}};
}

class WorkspaceTabRecordsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const Json state{{"format", "korvane.appState"},
                     {"version", 1},
                     {"pluginData",
                      {{kWorkspaceTabsKey,
                        {{"activeId", "tab-a"},
                         {"tabs", Json::array({savedTab("tab-a", "Alpha", "a"), savedTab("tab-b", "Beta", "b")})}}}}}};
    QFile file(program.support.file(QStringLiteral("app_state.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(dumpCompact(state)));
    file.close();
    ASSERT_NO_FATAL_FAILURE(program.start());
  }
  WorkspaceStore& store() const { return *program.root()->store(); }
  // Notifies the store and waits until the main view has built again.
  void rebuildMainView() {
    const int before = program.view()->buildCount();
    store().notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.view()->buildCount() > before; }, 10000));
  }

  test::WiredProgram program;
};

TEST_F(WorkspaceTabRecordsEndToEnd, TabRecordsOutliveAMainViewBuildAndFollowTheTabs) {
  ASSERT_NO_FATAL_FAILURE(rebuildMainView());
  ASSERT_NO_FATAL_FAILURE(rebuildMainView());

  const std::vector<std::string> shellIds = {kNewWorkspaceTarget, "appStateTab.tab-a", "appStateTabClose.tab-a",
                                             "appStateTab.tab-b", "appStateTabClose.tab-b"};
  const Json stored = store().readPluginDataMap(kTargetRegistryEntry);
  const Json inventory = buildAiUiInventory(program.view()->state())["targetRegistry"];
  for (const std::string& id : shellIds) {
    EXPECT_TRUE(stored.contains(id)) << "stored registry lacks " << id;
    EXPECT_TRUE(inventory.contains(id)) << "UI inventory lacks " << id;
  }
  EXPECT_EQ(inventory["appStateTab.tab-b"]["label"], "Beta");
  EXPECT_EQ(stored["appStateTab.tab-b"]["aliases"], Json::array({"workspace tab Beta", "Beta"}));
  // The build's own records are there as well.
  EXPECT_TRUE(stored.contains("urlInput"));

  // Pressed by the user, the tab becomes the active one and its workspace is loaded.
  auto* tabB = program.window->findChild<QAbstractButton*>(QStringLiteral("appStateTab.tab-b"));
  ASSERT_NE(tabB, nullptr);
  tabB->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return activeAppStateTabId(store()) == "tab-b"; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(store().pluginData, "tabRecordsMarker") == "b"; }, 10000))
      << dumpCompact(store().pluginData);

  // Its close button closes the other tab; the records of the closed tab leave the inventory.
  auto* closeA = program.window->findChild<QAbstractButton*>(QStringLiteral("appStateTabClose.tab-a"));
  ASSERT_NE(closeA, nullptr);
  closeA->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return readAppStateTabs(store()).size() == 1; }, 10000));
  ASSERT_NO_FATAL_FAILURE(rebuildMainView());
  const Json after = buildAiUiInventory(program.view()->state())["targetRegistry"];
  EXPECT_FALSE(after.contains("appStateTab.tab-a"));
  EXPECT_FALSE(store().readPluginDataMap(kTargetRegistryEntry).contains("appStateTab.tab-a"));
  EXPECT_TRUE(after.contains("appStateTab.tab-b"));
}

TEST_F(WorkspaceTabRecordsEndToEnd, TheTabRecordsAreHeldOnceAndARenameReachesItsTabAlone) {
  ASSERT_NO_FATAL_FAILURE(rebuildMainView());
  auto& live = TargetRegistry::instance();
  const auto storedRecord = [&](const std::string& id) -> const Json* {
    const Json* entry = find(store().pluginData, kTargetRegistryEntry);
    return entry ? find(*entry, id) : nullptr;
  };
  for (const std::string id : {"appStateTab.tab-a", "appStateTabClose.tab-b", kSaveWorkspaceFileTarget}) {
    ASSERT_NE(storedRecord(id), nullptr) << id;
    EXPECT_EQ(live.record(id), storedRecord(id)) << id << " has a second copy in the live targets";
  }

  Json tabs = readAppStateTabs(store());
  tabs[1]["name"] = "Orders";
  storeAppStateTabs(store(), tabs, std::string("tab-a"));
  const auto labelOf = [&](const std::string& id) {
    const Json inventory = buildAiUiInventory(program.view()->state())["targetRegistry"];
    return textOf(mapOf(inventory, id), "label");
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return labelOf("appStateTab.tab-b") == "Orders"; }, 10000));
  ASSERT_NO_FATAL_FAILURE(rebuildMainView());
  EXPECT_EQ(labelOf("appStateTab.tab-b"), "Orders");
  EXPECT_EQ(labelOf("appStateTabClose.tab-b"), "Close Orders");
  EXPECT_EQ(labelOf("appStateTab.tab-a"), "Alpha");
  EXPECT_EQ(textOf(*storedRecord("appStateTab.tab-a"), "label"), "Alpha");
  EXPECT_EQ(textOf(*storedRecord("appStateTab.tab-b"), "label"), "Orders");
}

}  // namespace
}  // namespace korvane
