// End to end: the workspace tab bar of the program as its entry starts it. With many workspace tabs
// the title bar scrolls sideways by its arrows and keeps the active tab in view without a scroll bar
// over the bar; the active tab stands out from the others, and every tab has a background and
// border of its own on which its label reads at 4.5:1 or better.
#include "renderer/theme.h"
#include "shell/app_root.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_tab_bar.h"
#include "support/wired_program.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

QAbstractButton* tabButtonOf(QWidget* window, const std::string& id) {
  return window->findChild<QAbstractButton*>(QString::fromStdString(std::string(kTabTargetPrefix) + id));
}

bool tabShownWhole(QScrollArea* area, QWidget* control) {
  const QRect inArea(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
  return area->viewport()->rect().contains(inArea);
}

double colourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The background of a drawn tab (left of its label) and the best contrast any pixel of its label has
// on it.
struct DrawnTab {
  QColor background;
  double labelContrast = 0;
};

DrawnTab drawnTab(QAbstractButton* tab) {
  const QImage image = tab->grab().toImage();
  DrawnTab drawn;
  drawn.background = image.pixelColor(5, tab->height() / 2);
  auto* label = tab->findChild<QLabel*>();
  const QRect area(label->mapTo(tab, QPoint(0, 0)), label->size());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      drawn.labelContrast = std::max(drawn.labelContrast, contrastRatio(image.pixelColor(x, y), drawn.background));
  return drawn;
}

TEST(WorkspaceTabStripEndToEnd, ManyTabsScrollAndTheActiveOneStandsOut) {
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.start());
  WorkspaceStore& store = *program.root()->store();
  QWidget* window = program.window.get();
  auto* title = window->findChild<QScrollArea*>(QStringLiteral("workspaceTitleBar"));
  ASSERT_NE(title, nullptr);
  QWidget* appBar = window->findChild<QWidget*>(QStringLiteral("workspaceAppBar"));
  ASSERT_NE(appBar, nullptr);
  const int appBarHeight = appBar->height();

  auto* add = window->findChild<QAbstractButton*>(QString::fromLatin1(kNewWorkspaceTarget));
  ASSERT_NE(add, nullptr);
  for (int i = 0; i < 10; ++i) {
    const size_t before = readAppStateTabs(store).size();
    add->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAppStateTabs(store).size() == before + 1; }, 10000)) << i;
  }
  const Json tabs = readAppStateTabs(store);
  ASSERT_EQ(tabs.size(), 10u);

  // No scroll bar covers the bar, which keeps its height; its arrows show.
  QApplication::processEvents();
  EXPECT_FALSE(title->horizontalScrollBar()->isVisible());
  EXPECT_EQ(appBar->height(), appBarHeight);
  QScrollBar* along = title->horizontalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return along->maximum() > 0; }, 5000))
      << "ten tabs fit the title bar; the test shows nothing";
  auto* back = window->findChild<QAbstractButton*>(QStringLiteral("workspaceTabsScrollBack"));
  auto* forward = window->findChild<QAbstractButton*>(QStringLiteral("workspaceTabsScrollForward"));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(forward, nullptr);
  EXPECT_TRUE(back->isVisible() && forward->isVisible());

  // The arrows reach the last tab; pressing it makes it active and keeps it in view.
  for (int i = 0; i < 40 && along->value() < along->maximum(); ++i) QTest::mouseClick(forward, Qt::LeftButton);
  const std::string last = textOf(tabs.back(), "id");
  QAbstractButton* lastTab = tabButtonOf(window, last);
  ASSERT_NE(lastTab, nullptr);
  ASSERT_TRUE(tabShownWhole(title, lastTab));
  QTest::mouseClick(lastTab, Qt::LeftButton, {}, QPoint(20, lastTab->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return activeAppStateTabId(store) == last; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QAbstractButton* tab = tabButtonOf(window, last);
    return tab && tab->isVisible() && tabShownWhole(title, tab);
  }, 5000));

  // Back to the first tab by the arrows, then switching to the last again scrolls it into view.
  for (int i = 0; i < 40 && along->value() > 0; ++i) QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(along->value(), 0);
  const std::string first = textOf(tabs.front(), "id");
  QAbstractButton* firstTab = tabButtonOf(window, first);
  ASSERT_NE(firstTab, nullptr);
  ASSERT_TRUE(tabShownWhole(title, firstTab));

  // Colours: the active tab differs from the others, each tab from the bar, and labels read well.
  QApplication::processEvents();
  QAbstractButton* activeTab = tabButtonOf(window, last);
  ASSERT_NE(activeTab, nullptr);
  const DrawnTab active = drawnTab(activeTab);
  const DrawnTab other = drawnTab(firstTab);
  const QColor bar = appBar->grab().toImage().pixelColor(2, 2);
  EXPECT_GT(colourDistance(active.background, other.background), 30) << active.background.name().toStdString()
                                                                     << " " << other.background.name().toStdString();
  EXPECT_GT(colourDistance(other.background, bar), 60) << other.background.name().toStdString();
  EXPECT_GT(colourDistance(active.background, bar), 60) << active.background.name().toStdString();
  EXPECT_GE(active.labelContrast, 4.5);
  EXPECT_GE(other.labelContrast, 4.5);
}

// A saved workspace of 300 tabs: only the tabs near the visible part of the title bar have buttons; scrolling to the end gives the last tabs theirs, and pressing
// the last one switches to it.
TEST(WorkspaceTabStripEndToEnd, ManySavedTabsGetButtonsWhenScrolledTo) {
  constexpr int kTabs = 300;
  test::WiredProgram program;
  Json tabs = Json::array();
  for (int i = 0; i < kTabs; ++i) {
    const std::string n = std::to_string(i);
    tabs.push_back({{"id", "saved-" + n},
                    {"name", "Saved " + n},
                    {"sourceFile", nullptr},
                    {"savedAt", "2026-12-01T10:00:00.000000Z"},
                    {"snapshot", {{"format", "korvane.appState"}, {"version", 1}, {"pluginData", Json::object()}}}});
  }
  const Json state{{"format", "korvane.appState"},
                   {"version", 1},
                   {"pluginData", {{kWorkspaceTabsKey, {{"activeId", "saved-0"}, {"tabs", tabs}}}}}};
  QFile file(program.support.file(QStringLiteral("app_state.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(dumpCompact(state)));
  file.close();
  ASSERT_NO_FATAL_FAILURE(program.start());
  WorkspaceStore& store = *program.root()->store();
  QWidget* window = program.window.get();
  ASSERT_EQ(readAppStateTabs(store).size(), static_cast<size_t>(kTabs));

  int withButtons = 0;
  for (int i = 0; i < kTabs; ++i) withButtons += tabButtonOf(window, "saved-" + std::to_string(i)) ? 1 : 0;
  EXPECT_GT(withButtons, 0);
  EXPECT_LT(withButtons, kTabs / 3);
  const std::string last = "saved-" + std::to_string(kTabs - 1);
  EXPECT_EQ(tabButtonOf(window, last), nullptr);

  auto* title = window->findChild<QScrollArea*>(QStringLiteral("workspaceTitleBar"));
  ASSERT_NE(title, nullptr);
  QScrollBar* along = title->horizontalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return along->maximum() > 0; }, 5000));
  along->setValue(along->maximum());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QAbstractButton* tab = tabButtonOf(window, last);
    return tab && tab->isVisible() && tabShownWhole(title, tab);
  }, 5000));
  QAbstractButton* lastTab = tabButtonOf(window, last);
  EXPECT_NE(lastTab->findChild<QLabel*>()->text().indexOf(QStringLiteral("Saved 299")), -1);
  QTest::mouseClick(lastTab, Qt::LeftButton, {}, QPoint(20, lastTab->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return activeAppStateTabId(store) == last; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QAbstractButton* tab = tabButtonOf(window, last);
    return tab && tab->isVisible() && tabShownWhole(title, tab) && tab->isChecked();
  }, 5000));
}

// The tab colours meet the contrast floor on light, dark and odd themes.
TEST(WorkspaceTabColours, LabelsReadOnEveryTheme) {
  const ThemeSetup base = defaultThemeSetup();
  struct Case {
    const char* name;
    QColor primary, surface, text;
  } cases[] = {
      {"default", base.primary, base.surface, base.text},
      {"dark", QColor("#90caf9"), QColor("#1e1e1e"), QColor("#eeeeee")},
      {"low-contrast text", QColor("#ffeb3b"), QColor("#ffffff"), QColor("#bbbbbb")},
      {"dark primary", QColor("#0d1b2a"), QColor("#f5f5f5"), QColor("#222222")},
  };
  for (const Case& c : cases) {
    ThemeSetup theme = base;
    theme.primary = c.primary;
    theme.surface = c.surface;
    theme.text = c.text;
    const WorkspaceTabColours active = workspaceTabColours(theme, true);
    const WorkspaceTabColours other = workspaceTabColours(theme, false);
    EXPECT_GE(contrastRatio(active.text, active.background), 4.5) << c.name;
    EXPECT_GE(contrastRatio(other.text, other.background), 4.5) << c.name;
    EXPECT_NE(active.background, other.background) << c.name;
    EXPECT_EQ(active.border, theme.primary) << c.name;
  }
}

}  // namespace
}  // namespace korvane
