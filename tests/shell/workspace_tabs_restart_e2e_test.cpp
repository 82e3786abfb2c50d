// End to end: workspace tabs survive a restart of the program as its entry starts it. A saved
// workspace with named, unnamed and default-named tabs (and an entry that is no tab) starts with the
// tab bar showing them in order under their labels and the saved active tab checked; the start's own
// save and a quit keep them; the next start shows the same tabs, and switching to one loads its
// request.
#include "core/support_directory.h"
#include "shell/app_root.h"
#include "shell/workspace_tab_bar.h"
#include "support/wired_program.h"
#include "workspace/app_state.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Builds one saved tab. A null name leaves the "name" key out altogether, which is how the unnamed
// case is made. The id is repeated in the request and in "notes", so a snapshot that ended up
// under the wrong tab would be noticed.
Json restartSavedTab(const std::string& id, Json name, const std::string& url) {
  Json request{{"id", "req-" + id}, {"name", "Request " + id}, {"method", "GET"}, {"url", url},
               {"headers", Json::object()}, {"body", ""}};
  Json snapshot{{"format", "korvane.appState"},
                {"version", 1},
                {"collections", Json::array()},
                {"activeCollectionId", nullptr},
                {"activeRequest", std::move(request)},
                {"response", {{"statusCode", 200}, {"body", "{}"}}},
                {"loading", false},
                // Shared between tabs at run time, never part of a tab's snapshot.
                {"pluginData", {{"runtimeAppStateSharedData", {{"x", 1}}}, {"notes", id}}},
                {"enabledPluginIds", Json::array({"core-request-composer"})}};
  Json tab{{"id", id}};
  if (!name.is_null()) tab["name"] = std::move(name);
  tab["sourceFile"] = nullptr;
  tab["savedAt"] = "2026-12-01T10:00:00.000000Z";
  tab["snapshot"] = std::move(snapshot);
  return tab;
}

// Five entries of which four are tabs: the plain string must be dropped without disturbing its
// neighbours. " Orders " has spaces to be trimmed, and both the missing name and "App State" must
// be replaced by numbered default names.
QByteArray savedWorkspace() {
  Json tabs = Json::array({restartSavedTab("t-users", "Users", "https://api.example.test/users"),
                           restartSavedTab("t-blank", nullptr, "https://api.example.test/blank"), Json("not a tab"),
                           restartSavedTab("t-orders", " Orders ", "https://api.example.test/orders"),
                           restartSavedTab("t-default", "App State", "https://api.example.test/default")});
  const Json document{{"format", "korvane.appState"},
                      {"version", 1},
                      {"collections", Json::array()},
                      {"pluginData",
                       {{"runtimeAppStateTabs",
                         {{"activeId", "t-orders"}, {"tabs", std::move(tabs)}, {"updatedAt", "2026-12-01T10:00:00Z"}}}}}};
  return QByteArray::fromStdString(dumpCompact(document));
}

struct ShownTab {
  std::string id;
  std::string label;
  bool active = false;
  bool operator==(const ShownTab&) const = default;
};

// Lets a failed comparison print ids, labels and the active mark; gtest finds the operator because
// it stands in the type's own namespace.
std::ostream& operator<<(std::ostream& out, const ShownTab& tab) {
  return out << tab.id << " '" << tab.label << "'" << (tab.active ? " (active)" : "");
}

// The tab buttons the bar shows, in their order, with their labels.
std::vector<ShownTab> shownTabs(QWidget* window) {
  std::vector<std::pair<int, ShownTab>> found;
  const QString prefix = QString::fromLatin1(kTabTargetPrefix);
  for (auto* button : window->findChildren<QAbstractButton*>()) {
    // The close buttons are named with a prefix of their own and drop out here, as do buttons that
    // are not on screen.
    if (!button->objectName().startsWith(prefix) || !button->isVisible()) continue;
    auto* label = button->findChild<QLabel*>();
    found.push_back({button->x(), ShownTab{button->objectName().mid(prefix.size()).toStdString(),
                                           label ? label->text().toStdString() : std::string(),
                                           button->isChecked()}});
  }
  // findChildren follows the object tree, not the screen, so the order comes from x. That x is
  // relative to the parent widget, so the comparison holds only while the tab buttons share one
  // parent.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ShownTab> tabs;
  for (auto& [x, tab] : found) tabs.push_back(std::move(tab));
  return tabs;
}

// The default names count the tabs that need one, not their positions: the second and fourth tabs
// become "New Tab 1" and "New Tab 2". The same list is expected after both starts, so the numbers
// must not move on a restart.
const std::vector<ShownTab> kExpectedTabs = {{"t-users", "Users", false},
                                             {"t-blank", "New Tab 1", false},
                                             {"t-orders", "Orders", true},
                                             {"t-default", "New Tab 2", false}};

// An ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop
// as well. The size is checked first because the loop uses one index for the tabs, the expected
// list and the urls.
void expectSavedTabs(const WorkspaceStore& store) {
  const Json tabs = readAppStateTabs(store);
  ASSERT_EQ(tabs.size(), kExpectedTabs.size());
  const std::vector<std::string> urls = {"https://api.example.test/users", "https://api.example.test/blank",
                                         "https://api.example.test/orders", "https://api.example.test/default"};
  for (size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(textOf(tabs[i], "id"), kExpectedTabs[i].id);
    EXPECT_EQ(textOf(tabs[i], "name"), kExpectedTabs[i].label);
    const Json& snapshot = tabs[i]["snapshot"];
    EXPECT_EQ(textOf(snapshot["activeRequest"], "url"), urls[i]);
    // Reading the tabs must strip the shared entry yet keep "notes" beside it, so the plugin data
    // is filtered and not thrown away whole.
    EXPECT_FALSE(snapshot["pluginData"].contains("runtimeAppStateSharedData")) << i;
    EXPECT_EQ(textOf(snapshot["pluginData"], "notes"), kExpectedTabs[i].id);
  }
  EXPECT_EQ(activeAppStateTabId(store), "t-orders");
}

TEST(WorkspaceTabsRestartEndToEnd, TabsKeepOrderNamesActiveTabAndRequestsAcrossARestart) {
  QByteArray saved;
  {
    // The inner scope destroys the first program before the second is built; only the bytes in
    // saved pass from one to the other.
    test::WiredProgram program;
    ASSERT_NO_FATAL_FAILURE(test::writeStateFile(savedWorkspace()));
    ASSERT_NO_FATAL_FAILURE(program.start());
    WorkspaceStore& store = *program.root()->store();
    EXPECT_EQ(shownTabs(program.window.get()), kExpectedTabs);
    ASSERT_NO_FATAL_FAILURE(expectSavedTabs(store));

    // The start saves the collections it merged without waiting for the save: it ends on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.saveState().inFlightSave && !store.saveState().saveTimer; }, 20000));
    // Different bytes prove that the program wrote the file itself; otherwise the second start
    // would merely read the test's own input again.
    EXPECT_NE(test::stateFileBytes(), savedWorkspace());
    // Writes out whatever is still waiting to be saved, so the bytes read next match the store.
    flushPendingSave(store);
    saved = test::stateFileBytes();
  }
  ASSERT_FALSE(saved.isEmpty());

  test::WiredProgram restarted;
  // The file has to be in place before start(), which loads the tabs from it.
  ASSERT_NO_FATAL_FAILURE(test::writeStateFile(saved));
  ASSERT_NO_FATAL_FAILURE(restarted.start());
  WorkspaceStore& store = *restarted.root()->store();
  EXPECT_EQ(shownTabs(restarted.window.get()), kExpectedTabs);
  ASSERT_NO_FATAL_FAILURE(expectSavedTabs(store));

  auto* users = restarted.window->findChild<QAbstractButton*>(QStringLiteral("appStateTab.t-users"));
  ASSERT_NE(users, nullptr);
  users->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return activeAppStateTabId(store) == "t-users"; }, 10000));
  // The active id and the loaded request are waited for separately, so the test does not depend on
  // both changing in the same step.
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.activeRequest && store.activeRequest->url == "https://api.example.test/users"; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::vector<ShownTab> shown = shownTabs(restarted.window.get());
    // Index 0 is "Users" and index 2 is "Orders", the tab active until now. The size is tested
    // first because the bar may show fewer buttons while it is being rebuilt, and indexing would
    // then run past the end.
    return shown.size() == kExpectedTabs.size() && shown[0].active && !shown[2].active;
  }, 10000));
}

}  // namespace
}  // namespace korvane
