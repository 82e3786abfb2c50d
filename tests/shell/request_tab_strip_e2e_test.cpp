// End to end: in the program as its entry starts it, the request tab strip keeps every tab
// reachable: a new active tab past the strip's width is scrolled into view, arrows move along the
// strip, and a request of the collection tree that is already open is switched to instead of being
// opened in another tab.
#include "renderer/collection_tree_tile.h"
#include "renderer/request_tabs.h"
#include "renderer/tab_button_node.h"
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/workspace_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace korvane {
namespace {

int tabCount(WorkspaceStore& store) {
  const Json state = store.readPluginDataMap(kRequestTabsKey);
  const Json* tabs = find(state, "tabs");
  return tabs && tabs->is_array() ? static_cast<int>(tabs->size()) : 0;
}

std::string activeTabId(WorkspaceStore& store) { return textOf(store.readPluginDataMap(kRequestTabsKey), "activeTabId"); }

// True when the whole control is inside the visible part of the scroll area.
bool shownWhole(QScrollArea* area, QWidget* control) {
  const QRect inArea(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
  return area->viewport()->rect().contains(inArea);
}

// The strip's tab controls: the new-tab button first, then the tabs from left to right.
std::vector<TabButtonControl*> stripControls(QWidget* strip) {
  std::vector<TabButtonControl*> controls;
  TabButtonControl* plus = nullptr;
  for (TabButtonControl* control : strip->findChildren<TabButtonControl*>()) {
    if (!control->isVisibleTo(strip)) continue;
    if (control->newTabButton()->isVisibleTo(control)) plus = control;
    else controls.push_back(control);
  }
  std::sort(controls.begin(), controls.end(), [strip](QWidget* a, QWidget* b) {
    return a->mapTo(strip, QPoint(0, 0)).x() < b->mapTo(strip, QPoint(0, 0)).x();
  });
  if (plus) controls.insert(controls.begin(), plus);
  return controls;
}

// The control of the tab with this id (by its place in the stored tabs).
TabButtonControl* tabButton(QWidget* strip, WorkspaceStore& store, const std::string& tabId) {
  const Json state = store.readPluginDataMap(kRequestTabsKey);
  const Json* tabs = find(state, "tabs");
  if (!tabs || !tabs->is_array()) return nullptr;
  const std::vector<TabButtonControl*> controls = stripControls(strip);
  for (size_t i = 0; i < tabs->size(); ++i)
    if (textOf((*tabs)[i], "id") == tabId) return i + 1 < controls.size() ? controls[i + 1] : nullptr;
  return nullptr;
}

TEST(RequestTabStripEndToEnd, EveryTabStaysReachable) {
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.start());
  WorkspaceStore& store = *program.root()->store();
  QWidget* strip = program.control(kRequestTabsStripId);
  ASSERT_NE(strip, nullptr);
  auto* area = strip->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  std::optional<QPoint> plusAt;
  for (int i = 0; i < 10; ++i) {
    const std::vector<TabButtonControl*> controls = stripControls(strip);
    ASSERT_FALSE(controls.empty());
    QToolButton* plus = controls.front()->newTabButton();
    ASSERT_TRUE(plus && plus->isVisible());
    // The new-tab button stays where it was, however many tabs there are.
    const QPoint at = plus->mapTo(strip->window(), QPoint(0, 0));
    if (!plusAt) plusAt = at;
    EXPECT_EQ(at, *plusAt) << i;
    const int before = tabCount(store);
    QTest::mouseClick(plus, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabCount(store) == std::max(before, 1) + 1; }, 5000)) << i;
    // The new tab is the active one and is shown whole once the strip has settled.
    const std::string active = activeTabId(store);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QWidget* tab = tabButton(strip, store, active);
      return tab && tab->isVisible() && shownWhole(area, tab);
    }, 5000)) << "tab " << i << " is clipped";
  }
  QScrollBar* along = area->horizontalScrollBar();
  ASSERT_GT(along->maximum(), 0) << "eleven tabs fit the strip; the test shows nothing";
  auto* back = strip->findChild<QAbstractButton*>(QStringLiteral("requestTabStripBack"));
  auto* forward = strip->findChild<QAbstractButton*>(QStringLiteral("requestTabStripForward"));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(forward, nullptr);
  EXPECT_TRUE(back->isVisible() && forward->isVisible());

  // The arrows reach the first tab again, which a press makes active and keeps in view.
  const Json tabs = store.readPluginDataMap(kRequestTabsKey)["tabs"];
  const std::string first = textOf(tabs.front(), "id");
  for (int i = 0; i < 40 && along->value() > 0; ++i) QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(along->value(), 0);
  TabButtonControl* firstTab = tabButton(strip, store, first);
  ASSERT_NE(firstTab, nullptr);
  ASSERT_TRUE(shownWhole(area, firstTab));
  QWidget* caption = firstTab->captionArea();
  QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(10, caption->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return activeTabId(store) == first; }, 5000));
  for (int i = 0; i < 40 && along->value() < along->maximum(); ++i) QTest::mouseClick(forward, Qt::LeftButton);
  EXPECT_EQ(along->value(), along->maximum());
}

TEST(RequestTabStripEndToEnd, OpeningAnOpenTreeRequestSwitchesToItsTab) {
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.start());
  WorkspaceStore& store = *program.root()->store();
  // The tree opened down to its requests, as a user opens it.
  QWidget* header = program.window->findChild<QWidget*>(QStringLiteral("collectionsAccordion.header"));
  ASSERT_NE(header, nullptr);
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, header->height() / 2));
  std::vector<CollectionTreeTile*> requests;
  auto shownRequests = [&] {
    requests.clear();
    for (CollectionTreeTile* tile : program.window->findChildren<CollectionTreeTile*>())
      if (tile->item().kind == CollectionItemKind::request && tile->isVisible()) requests.push_back(tile);
    return requests.size() >= 2;
  };
  for (int round = 0; round < 6 && !QTest::qWaitFor(shownRequests, 500); ++round)
    for (QToolButton* expand : program.window->findChildren<QToolButton*>())
      if (expand->objectName().startsWith(QStringLiteral("expand")) && expand->isVisible()) expand->click();
  ASSERT_TRUE(shownRequests()) << "the tree shows fewer than two requests";
  auto open = [&](CollectionTreeTile* tile) {
    auto* row = tile->findChild<QWidget*>(QStringLiteral("openRequest.") + QString::fromStdString(tile->item().id));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    QApplication::processEvents();
  };

  ASSERT_NO_FATAL_FAILURE(open(requests[0]));
  const int afterFirst = tabCount(store);
  const std::string firstTab = activeTabId(store);
  ASSERT_NO_FATAL_FAILURE(open(requests[1]));
  ASSERT_EQ(tabCount(store), afterFirst + 1);
  EXPECT_NE(activeTabId(store), firstTab);

  // Opening the first request again goes back to its tab: no new tab.
  ASSERT_NO_FATAL_FAILURE(open(requests[0]));
  EXPECT_EQ(tabCount(store), afterFirst + 1);
  EXPECT_EQ(activeTabId(store), firstTab);
  ASSERT_TRUE(store.activeRequest);
  const RequestPtr stored = findRequestById(store, requests[0]->item().id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(store.activeRequest->name, stored->name);
  EXPECT_EQ(store.activeRequest->url, stored->url);
}

}  // namespace
}  // namespace korvane
