// The workspace shell sized directly (the host window's minimum width hides the narrow classes): width
// classes, drawers, the toolbar's names, tooltips, commands and notices, the floating button, the QA
// grid layers, and screenshots of the three width classes in the test output.
#include "shell/app_root.h"
#include "shell/workspace_shell.h"
#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "plugins/app_definition.h"
#include "renderer/studio_view.h"
#include "support/doomed_store.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

// Checks how a shell divides a panel layout between its body and its drawers as the width changes,
// first through free functions on plain JSON and then through real widgets. ShellFixture puts a
// shell in a window, gives it a layout, and records the commands its toolbar sends; tests change
// the width, press buttons or write plugin data, let events run, and read the result back. The
// grid, the hidden targets and the theme notice are driven by the store's plugin data. The target
// registry outlives single tests, so it is cleared around the shells that are built.
Json panel(const char* id) { return {{"type", "panel"}, {"id", id}, {"width", 320}, {"children", Json::array()}}; }
Json splitter(const char* id, const char* previous, const char* next) {
  return {{"type", "splitter"}, {"id", id}, {"previousId", previous}, {"nextId", next}};
}

// The three panels with splitters between them, and one child that is not a map.
Json threePanelLayout(Json columns = nullptr) {
  Json layout{{"type", "row"},
              {"id", "root"},
              {"children", Json::array({panel("leftSidebar"), splitter("s1", "leftSidebar", "mainPanel"),
                                        panel("mainPanel"), splitter("s2", "mainPanel", "rightPanel"),
                                        panel("rightPanel"), "not a map"})}};
  // Without a value the key is left out, not stored as null, so a case that passes nullptr covers
  // a layout with no column setting.
  if (!columns.is_null()) layout["columns"] = columns;
  return layout;
}

// Reduces a layout to a list that is easy to compare, in child order. A child that is not an
// object becomes "-", and an object without an id becomes an empty string.
std::vector<std::string> childIds(const Json& layout) {
  std::vector<std::string> ids;
  for (const Json& child : layout["children"]) ids.push_back(child.is_object() ? child.value("id", "") : "-");
  return ids;
}

// Each limit belongs to the wider class: 1080 gives 3 and 1079 gives 2, 720 gives 2 and 719 gives
// 1. NaN falls into the narrowest class. The drawer stays at 320 down to a width of 364 and is
// narrower than the window at 300 (264), which leaves a strip of page beside it.
TEST(WorkspaceShellValues, WidthClassesAndDrawerWidth) {
  struct Case {
    double width;
    int widthClass;
    double drawer;
  } cases[] = {{1380, 3, 320}, {1080, 3, 320}, {1079, 2, 320}, {720, 2, 320}, {719, 1, 320},
               {364, 1, 320},  {300, 1, 264},  {0, 1, 0},      {std::numeric_limits<double>::quiet_NaN(), 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(widthClassFor(c.width), c.widthClass) << c.width;
    // For the NaN row only the class is compared; its drawer column is not used.
    if (!std::isnan(c.width)) EXPECT_DOUBLE_EQ(drawerWidthFor(c.width), c.drawer) << c.width;
  }
  EXPECT_NEAR(drawerWidthFor(300), 264, 1e-9);
}

// A splitter goes together with the side panel it touches. At 2 columns rightPanel and s2 leave;
// at 1 column leftSidebar and s1 leave too. The child that is not a map names no panel, so it
// stays at each count.
TEST(WorkspaceShellValues, DropCollapsedPanelsDropsPanelsAndTheirSplitters) {
  const Json layout = threePanelLayout(3);
  using Ids = std::vector<std::string>;
  EXPECT_EQ(childIds(dropCollapsedPanels(layout, 3)), (Ids{"leftSidebar", "s1", "mainPanel", "s2", "rightPanel", "-"}));
  EXPECT_EQ(childIds(dropCollapsedPanels(layout, 2)), (Ids{"leftSidebar", "s1", "mainPanel", "-"}));
  EXPECT_EQ(childIds(dropCollapsedPanels(layout, 1)), (Ids{"mainPanel", "-"}));
  // The other keys of the layout stay; the layout given is not changed.
  EXPECT_EQ(dropCollapsedPanels(layout, 1)["columns"], 3);
  EXPECT_EQ(layout["children"].size(), 6u);
  // Only a "row" with a children list is filtered.
  Json column = layout;
  column["type"] = "column";
  EXPECT_EQ(dropCollapsedPanels(column, 1), column);
  const Json noList{{"type", "row"}, {"children", "x"}};
  EXPECT_EQ(dropCollapsedPanels(noList, 1), noList);
}

// The drawer gets a copy with its own width: the copy holds 264 while the node in the layout keeps
// 320. An id that is not found and a layout without children both give null, so a caller has to
// test for null before using the node as a panel.
TEST(WorkspaceShellValues, PanelNodeForDrawerCopiesTheFirstMatchAtDrawerWidth) {
  Json layout = threePanelLayout();
  layout["type"] = "column";  // whatever the root's type
  const Json right = panelNodeForDrawer(layout, "rightPanel", 264);
  ASSERT_TRUE(right.is_object());
  EXPECT_EQ(right["id"], "rightPanel");
  EXPECT_EQ(right["width"], 264.0);
  EXPECT_EQ(layout["children"][4]["width"], 320);
  EXPECT_TRUE(panelNodeForDrawer(layout, "missing", 264).is_null());
  EXPECT_TRUE(panelNodeForDrawer(Json{{"type", "row"}}, "rightPanel", 264).is_null());
}

// Plugin data is free-form JSON, so both readers have to accept wrong types without failing. Only
// a boolean true turns the grid on, and only a list with something in it counts as hidden targets;
// the text "true" and a bare string do not.
TEST(WorkspaceShellValues, GridAndHiddenTargetsReadOnlyExactValues) {
  struct Case {
    const char* name;
    Json pluginData;
    bool gridOn;
    bool hidden;
  } cases[] = {
      {"nothing", Json::object(), false, false},
      {"grid on", {{"qaGridPlugin", {{"enabled", true}}}}, true, false},
      {"grid as text", {{"qaGridPlugin", {{"enabled", "true"}}}}, false, false},
      {"grid not a map", {{"qaGridPlugin", true}}, false, false},
      {"hidden list", {{"runtimeHiddenTargets", {"sendButton"}}}, false, true},
      {"hidden empty", {{"runtimeHiddenTargets", Json::array()}}, false, false},
      {"hidden text", {{"runtimeHiddenTargets", "sendButton"}}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isQaGridOn(c.pluginData), c.gridOn) << c.name;
    EXPECT_EQ(hasHiddenTargets(c.pluginData), c.hidden) << c.name;
  }
}

// The plugin has to be installed and enabled first. After that only a boolean false under
// studioVisible hides the studio: a missing entry, an entry that is not a map and the text "false"
// all leave it visible.
TEST(WorkspaceShellValues, ThemeStudioVisibility) {
  WorkspaceStore store;
  PluginHost host(store);
  EXPECT_FALSE(isThemeStudioVisible(host));  // not installed
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = kThemePluginManifestId;
  plugin->enabled = false;
  // The host's list holds the same shared object, so changing enabled on it later is seen without
  // installing it again.
  host.installedPlugins().push_back(plugin);
  EXPECT_FALSE(isThemeStudioVisible(host));  // disabled
  plugin->enabled = true;
  struct Case {
    Json entry;
    bool visible;
  } cases[] = {{nullptr, true},
               {"not a map", true},
               {Json::object(), true},
               {{{"studioVisible", false}}, false},
               {{{"studioVisible", "false"}}, true},
               {{{"studioVisible", true}}, true}};
  for (const Case& c : cases) {
    store.pluginData = Json::object();
    if (!c.entry.is_null()) store.pluginData[kThemePluginManifestId] = c.entry;
    EXPECT_EQ(isThemeStudioVisible(host), c.visible) << c.entry.dump();
  }
  host.disposePluginHost();
}

// A shell of a given size in a window, with a command runner that records what it was asked.
struct ShellFixture {
  // The layout is given last, once the runner is in place and the shell has its size, so the first
  // body is already built for the width under test.
  explicit ShellFixture(QSize size, Json layout = threePanelLayout()) {
    // The registry is one instance for the whole process, so targets left by an earlier test would
    // still be in it.
    TargetRegistry::instance().clear();
    window = std::make_unique<QWidget>();
    // The window is the shell's parent and deletes it, so this plain pointer is valid only until
    // the window is reset.
    shell = new WorkspaceShell(&store, nullptr, nullptr, window.get());
    shell->setCommandRunner([this](std::string id, Json args) -> QCoro::Task<Json> {
      commands.push_back({id, args});
      return answer(failWith);
    });
    resize(size);
    window->show();
    shell->setAppDefinition({{"title", "Shell"}, {"layout", std::move(layout)}});
    settle();
  }
  // The shell goes before the registry is cleared, so whatever its widgets leave behind on their
  // way out is removed too.
  ~ShellFixture() {
    window.reset();
    TargetRegistry::instance().clear();
  }
  // An exception thrown in a coroutine is kept in its task and raised where the task is awaited,
  // so the shell meets a failure as it would from a real command. The text is taken by value, so
  // the coroutine owns it however long the task lives.
  static QCoro::Task<Json> answer(std::string error) {
    if (!error.empty()) throw std::runtime_error(error);
    co_return Json();
  }
  // No layout manager sizes the shell in this window, so its geometry is set by hand together with
  // the window's.
  void resize(QSize size) {
    window->resize(size);
    shell->setGeometry(QRect(QPoint(0, 0), size));
    settle();
  }
  // Handling one event can queue more work, such as a rebuild after a resize, so the queue is run
  // several times before anything is checked.
  void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  QToolButton* button(const char* name) const { return shell->findChild<QToolButton*>(name); }
  // isVisibleTo tells whether the button would show if the shell did, so the answer does not
  // depend on the window being on screen. A button that does not exist counts as not shown.
  bool shown(const char* name) const {
    QToolButton* b = button(name);
    return b && b->isVisibleTo(shell);
  }
  std::vector<std::string> bodyIds() const { return childIds(shell->mainStudioView()->root()); }

  // Declared first and so destroyed last, because the shell keeps a pointer to it.
  WorkspaceStore store;
  std::unique_ptr<QWidget> window;
  WorkspaceShell* shell = nullptr;
  // Ids and arguments in the order they were run. They are noted before the answer is made, so a
  // failing command is listed too.
  std::vector<std::pair<std::string, Json>> commands;
  // Empty lets commands succeed; other text becomes the message of the exception they end in.
  std::string failWith;
};

// One shell goes through all the rows, so each row also tests the change from the row before. The
// last one jumps from one column straight to three, where both panels must return to the body and
// both drawers must go.
TEST(WorkspaceShell, PanelsMoveIntoDrawersAsTheWidthCrossesTheClasses) {
  test::TempSupportDir dir;
  ShellFixture f(QSize(1080, 800));
  using Ids = std::vector<std::string>;
  struct Case {
    int width;
    int widthClass;
    Ids body;
    bool startDrawer;
    bool endDrawer;
  } cases[] = {
      {1080, 3, {"leftSidebar", "s1", "mainPanel", "s2", "rightPanel", "-"}, false, false},
      {1079, 2, {"leftSidebar", "s1", "mainPanel", "-"}, false, true},
      {720, 2, {"leftSidebar", "s1", "mainPanel", "-"}, false, true},
      {719, 1, {"mainPanel", "-"}, true, true},
      {1380, 3, {"leftSidebar", "s1", "mainPanel", "s2", "rightPanel", "-"}, false, false},
  };
  for (const Case& c : cases) {
    f.resize(QSize(c.width, 800));
    EXPECT_EQ(f.shell->widthClass(), c.widthClass) << c.width;
    EXPECT_EQ(f.bodyIds(), c.body) << c.width;
    EXPECT_EQ(f.shell->startDrawer() != nullptr, c.startDrawer) << c.width;
    EXPECT_EQ(f.shell->endDrawer() != nullptr, c.endDrawer) << c.width;
    EXPECT_EQ(f.shown("workspaceDrawerButton"), c.startDrawer) << c.width;
    EXPECT_EQ(f.shown("workspaceToolsButton"), c.endDrawer) << c.width;
  }
}

// The count is held between 1 and 3: 0 becomes 1 and 7 becomes 3. The text "2" is read as a
// number, while "many" and a missing key give 3. A width of 1380 has room for three columns, so
// here the effective count equals the configured one.
TEST(WorkspaceShell, ConfiguredColumnsLimitTheBody) {
  test::TempSupportDir dir;
  struct Case {
    Json columns;
    int configured;
  } cases[] = {{1, 1}, {"2", 2}, {0, 1}, {7, 3}, {"many", 3}, {nullptr, 3}};
  for (const Case& c : cases) {
    ShellFixture f(QSize(1380, 800), threePanelLayout(c.columns));
    EXPECT_EQ(f.shell->configuredColumns(), c.configured) << c.columns.dump();
    EXPECT_EQ(f.shell->effectiveColumns(), c.configured) << c.columns.dump();
    EXPECT_EQ(f.shell->startDrawer() != nullptr, c.configured == 1) << c.columns.dump();
    EXPECT_EQ(f.shell->endDrawer() != nullptr, c.configured <= 2) << c.columns.dump();
  }
}

TEST(WorkspaceShell, DrawersHoldDrawerViewsOfTheirPanelsAndOpenOverThePage) {
  test::TempSupportDir dir;
  ShellFixture f(QSize(300, 700));
  ASSERT_NE(f.shell->startDrawer(), nullptr);
  ASSERT_NE(f.shell->endDrawer(), nullptr);
  StudioView* left = f.shell->startDrawer()->view();
  EXPECT_EQ(left->role(), StudioViewRole::drawer);
  EXPECT_EQ(left->root()["id"], "leftSidebar");
  EXPECT_NEAR(left->root()["width"].get<double>(), 264, 1e-9);
  EXPECT_EQ(f.shell->endDrawer()->view()->root()["id"], "rightPanel");
  EXPECT_FALSE(f.shell->startDrawer()->isVisible());

  f.button("workspaceDrawerButton")->click();
  f.settle();
  EXPECT_TRUE(f.shell->startDrawer()->isVisible());
  EXPECT_EQ(f.shell->startDrawer()->geometry(), QRect(0, 0, 264, 700));
  f.shell->closeDrawers();
  f.button("workspaceToolsButton")->click();
  f.settle();
  EXPECT_TRUE(f.shell->endDrawer()->isVisible());
  EXPECT_EQ(f.shell->endDrawer()->geometry(), QRect(300 - 264, 0, 264, 700));
  // A tap on the page around it closes it.
  auto* scrim = f.shell->findChild<QWidget*>("workspaceDrawerScrim");
  ASSERT_NE(scrim, nullptr);
  // The end drawer starts at x = 300 - 264 = 36, so x = 10 is on the strip of page it leaves free.
  QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(f.shell->endDrawer()->isVisible());

  // Wider again: the panels return to the body and the drawers go.
  f.resize(QSize(1200, 700));
  EXPECT_EQ(f.shell->startDrawer(), nullptr);
  EXPECT_EQ(f.shell->endDrawer(), nullptr);
  // The pointer is used again after the drawers are gone, so this relies on the shell hiding the
  // scrim and not deleting it.
  EXPECT_FALSE(scrim->isVisible());
}

// At 700 wide the shell is in the one-column class, where a row of three panels has both drawers.
// What differs below therefore comes from the layout's shape and not from the width.
TEST(WorkspaceShell, LayoutShapesDecideWhichDrawersExist) {
  test::TempSupportDir dir;
  {
    // No right panel: no end drawer and no "Open plugin tools", whatever the width.
    Json layout{{"type", "row"}, {"children", Json::array({panel("leftSidebar"), panel("mainPanel")})}};
    ShellFixture f(QSize(700, 700), layout);
    EXPECT_EQ(f.shell->endDrawer(), nullptr);
    EXPECT_FALSE(f.shown("workspaceToolsButton"));
    EXPECT_NE(f.shell->startDrawer(), nullptr);
  }
  {
    // A root that is not a row is shown whole, and its matching children also get drawers.
    Json layout = threePanelLayout();
    layout["type"] = "column";
    ShellFixture f(QSize(700, 700), layout);
    EXPECT_EQ(f.shell->mainStudioView()->root(), layout);
    EXPECT_NE(f.shell->startDrawer(), nullptr);
    EXPECT_NE(f.shell->endDrawer(), nullptr);
  }
}

TEST(WorkspaceShell, ToolbarNamesTooltipsAndColumnMenu) {
  test::TempSupportDir dir;
  // 1000 is in the two-column class and the layout also asks for 2, so the right panel sits in a
  // drawer and the tools button is there to be checked.
  ShellFixture f(QSize(1000, 700), threePanelLayout(2));
  struct Case {
    const char* name;
    QString tooltip;
  } cases[] = {{"workspaceColumnsButton", "Workspace columns"},
               {"workspaceToolsButton", "Open plugin tools"},
               {"qaGridButton", "Turn QA grid on"},
               {"hiddenTargetsButton", "Show or hide UI by id"},
               {"installSamplePluginsToolbarButton", "Install sample plugins"},
               {"workspaceSaveButton", "Save"}};
  for (const Case& c : cases) {
    ASSERT_NE(f.button(c.name), nullptr) << c.name;
    EXPECT_EQ(f.button(c.name)->toolTip(), c.tooltip) << c.name;
    EXPECT_TRUE(f.button(c.name)->isEnabled()) << c.name;
  }
  ASSERT_NE(f.button("themePluginButton"), nullptr);
  EXPECT_EQ(f.button("themePluginButton")->text(), "Theme");
  auto* title = f.shell->findChild<QLabel*>("workspaceTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Shell");

  QMenu* menu = f.button("workspaceColumnsButton")->menu();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  QStringList checked;
  for (QAction* item : menu->actions()) {
    texts << item->text();
    if (item->isChecked()) checked << item->text();
  }
  EXPECT_EQ(texts, (QStringList{"1 column", "2 columns", "3 columns"}));
  EXPECT_EQ(checked, QStringList{"2 columns"});

  // Entry 0 is "1 column", so it must ask for columns = 1. The fixture's runner only notes the
  // command and changes no layout, so what is tested is the request itself.
  menu->actions()[0]->trigger();
  f.button("workspaceSaveButton")->click();
  f.settle();
  ASSERT_EQ(f.commands.size(), 2u);
  EXPECT_EQ(f.commands[0].first, "core.layout.setColumns");
  EXPECT_EQ(f.commands[0].second, (Json{{"payload", {{"columns", 1}}}}));
  EXPECT_EQ(f.commands[1].first, "core.save");
}

// Success gives one notice for either button. On failure the theme button puts the exception's
// message behind its own prefix, while the sample button shows nothing, so its list of notices
// stays empty.
TEST(WorkspaceShell, NoticesOfTheThemeAndSampleButtons) {
  test::TempSupportDir dir;
  ShellFixture f(QSize(1000, 700));
  QStringList notices;
  QObject::connect(f.shell, &WorkspaceShell::noticeShown, [&](const QString& text) { notices << text; });
  struct Case {
    const char* button;
    std::string failure;
    QStringList expected;
    const char* command;
  } cases[] = {
      {"installSamplePluginsToolbarButton", "", {"Sample plugins installed"}, "core.plugin.installSample"},
      {"installSamplePluginsToolbarButton", "offline", {}, "core.plugin.installSample"},
      // Without the theme plugin installed the studio counts as hidden.
      {"themePluginButton", "", {"Theme Studio hidden \u2014 theme remains active"}, "core.plugin.activateTheme"},
      {"themePluginButton", "Exception: no theme", {"Could not activate theme plugin: Exception: no theme"},
       "core.plugin.activateTheme"},
  };
  for (const Case& c : cases) {
    notices.clear();
    f.commands.clear();
    // Set before the click, because the runner reads it when the command runs.
    f.failWith = c.failure;
    // A new capture for each row, so an error logged in one row cannot satisfy the check in the
    // next.
    test::LogCapture log;
    f.button(c.button)->click();
    f.settle();
    ASSERT_EQ(f.commands.size(), 1u) << c.button;
    EXPECT_EQ(f.commands[0].first, c.command);
    EXPECT_EQ(notices, c.expected) << c.button << " " << c.failure;
    // A failed sample installation is not caught by the shell: it ends in the uncaught error log.
    if (c.command == std::string("core.plugin.installSample") && !c.failure.empty())
      EXPECT_TRUE(log.contains("Uncaught error")) << log.lines.join("\n").toStdString();
  }
}

// The notice has to follow the visibility after the command has run, not before it. The first
// click finds the plugin disabled and ends with the studio shown; the second turns studioVisible
// from true to false and must report it hidden.
TEST(WorkspaceShell, ThemeNoticeFollowsTheStudioVisibility) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  PluginHost host(store);
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = kThemePluginManifestId;
  plugin->enabled = false;
  host.installedPlugins().push_back(plugin);
  {
    // The shell points to the host, so the inner scope ends its life before the host is disposed.
    WorkspaceShell shell(&store, &host, nullptr);
    QStringList notices;
    QObject::connect(&shell, &WorkspaceShell::noticeShown, [&](const QString& text) { notices << text; });
    // Stands in for the command: enable a disabled plugin and show its studio, else flip the studio.
    shell.setCommandRunner([&](std::string, Json) -> QCoro::Task<Json> {
      if (!plugin->enabled) {
        plugin->enabled = true;
        store.setPluginDataEntry(kThemePluginManifestId, Json{{"studioVisible", true}});
      } else {
        // A missing key is read as true, as isThemeStudioVisible reads it, so the flip starts from
        // the state the shell would report.
        const bool visible = store.readPluginDataMap(kThemePluginManifestId).value("studioVisible", true);
        store.setPluginDataEntry(kThemePluginManifestId, Json{{"studioVisible", !visible}});
      }
      return ShellFixture::answer("");
    });
    for (int i = 0; i < 2; ++i) {
      shell.findChild<QToolButton*>("themePluginButton")->click();
      QApplication::processEvents();
    }
    EXPECT_EQ(notices, (QStringList{"Theme Studio shown", "Theme Studio hidden \u2014 theme remains active"}));
  }
  host.disposePluginHost();
}

// The rows run on one shell, so the button must appear for the first list and go away again for
// the empty one. A bare string is not a list of targets and leaves it hidden.
TEST(WorkspaceShell, FloatingButtonShowsHiddenUi) {
  test::TempSupportDir dir;
  ShellFixture f(QSize(1000, 700));
  struct Case {
    Json hidden;
    bool shown;
  } cases[] = {{Json::array({"sendButton"}), true}, {Json::array(), false}, {"sendButton", false}};
  for (const Case& c : cases) {
    f.store.setPluginDataEntry("runtimeHiddenTargets", c.hidden);
    f.settle();
    EXPECT_EQ(f.shown("showAllHiddenUiButton"), c.shown) << c.hidden.dump();
    if (c.shown) EXPECT_EQ(f.button("showAllHiddenUiButton")->toolTip(), "Show hidden UI");
  }
  f.store.setPluginDataEntry("runtimeHiddenTargets", Json::array({"sendButton", "mainPanel"}));
  f.settle();
  f.button("showAllHiddenUiButton")->click();
  // The list is emptied by a task that also saves, so the test polls here instead of running the
  // events a fixed number of times.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.shown("showAllHiddenUiButton"); }, 20000));
  // The entry stays as an empty list; it is not removed.
  EXPECT_EQ(f.store.pluginData["runtimeHiddenTargets"], Json::array());
}

TEST(WorkspaceShell, ShowingHiddenUiEndsQuietlyWhenTheStoreGoesDuringTheSave) {
  test::TempSupportDir dir;
  test::DoomedStore store;
  int notifications = 0;
  store->addListener([&notifications] { ++notifications; });
  // The last argument keeps this write from notifying. Otherwise the listener would have counted 2
  // below, and the one notification could not be put down to the emptied list.
  store->setPluginDataEntry("runtimeHiddenTargets", Json::array({"sendButton"}), false);
  // The task runs at once up to its first wait, so the list is already empty when the call
  // returns. It holds the store through a QPointer, which turns null when the store is destroyed;
  // after the save it must look at that pointer before it touches the store again.
  QCoro::Task<> task = showAllHiddenTargets(QPointer<WorkspaceStore>(store.get()), nullptr);
  EXPECT_EQ(notifications, 1);  // the emptied list, before the save
  store.destroy();
  test::waitForTask(std::move(task));
}

TEST(WorkspaceShell, QaGridLayersFollowThePluginData) {
  test::TempSupportDir dir;
  ShellFixture f(QSize(1000, 700));
  EXPECT_EQ(f.shell->findChild<QWidget*>("qaGridOverlay"), nullptr);
  // Click data is put in first so that turning the grid off can be seen to clear it: captureClicks
  // ends as false and lastClick as null, while the unrelated key keep stays as it was.
  f.store.setPluginDataEntry("qaGridPlugin", Json{{"captureClicks", true}, {"lastClick", {{"x", 1}}}, {"keep", 1}});
  f.button("qaGridButton")->click();
  f.settle();
  EXPECT_EQ(f.store.pluginData["qaGridPlugin"]["enabled"], true);
  auto* overlay = f.shell->findChild<QWidget*>("qaGridOverlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->geometry(), f.shell->rect());
  EXPECT_EQ(f.button("qaGridButton")->toolTip(), "Turn QA grid off");
  QToolButton* off = f.button("qaGridOffButton");
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->toolTip(), "Turn QA grid off");
  const QRect panel = off->parentWidget()->geometry();
  EXPECT_EQ(panel.top(), 8);
  // QRect::right() is left + width - 1, so one more is taken off to get the real gap of 8 pixels.
  EXPECT_EQ(f.shell->width() - panel.right() - 1, 8);

  // The click takes away the panel that holds this button, so the pointer must not be used after
  // the events have run; the button is looked up by name again below.
  off->click();
  f.settle();
  // Turning it off keeps the rectangle the overlay reported.
  Json grid = f.store.pluginData["qaGridPlugin"];
  EXPECT_EQ(grid["overlayRect"]["width"], 1000.0);
  // Only the width of the rectangle is checked. With the key taken out, the remaining entry can be
  // compared as a whole, which also catches keys that should not be there.
  grid.erase("overlayRect");
  EXPECT_EQ(grid, (Json{{"captureClicks", false}, {"lastClick", nullptr}, {"keep", 1}, {"enabled", false}, {"hidden", Json::object()}}));
  EXPECT_EQ(f.shell->findChild<QWidget*>("qaGridOverlay"), nullptr);
  EXPECT_EQ(f.button("qaGridOffButton"), nullptr);
  EXPECT_EQ(f.button("qaGridButton")->toolTip(), "Turn QA grid on");
}

// The shell inside a themed application root at the three width classes, written as PNGs.
TEST(WorkspaceShellScreenshot, ThreeWidthClassesAreWrittenAsPng) {
  test::TempSupportDir dir;
  TargetRegistry::instance().clear();
  WorkspaceStore store;
  const QString out = QString::fromUtf8(KORVANE_TEST_OUTPUT_DIR);
  // Saving an image does not create folders, so the path is made first; mkpath also succeeds when
  // it already exists.
  QDir().mkpath(out);
  struct Case {
    int width;
    int widthClass;
    const char* file;
  } cases[] = {{1380, 3, "workspace_shell_3_columns.png"},
               {900, 2, "workspace_shell_2_columns.png"},
               {600, 1, "workspace_shell_1_column.png"}};
  for (const Case& c : cases) {
    // The window lives for one pass of the loop and takes the root and shell with it, so each
    // width starts with new widgets on the same store.
    QWidget window;
    window.resize(c.width, 800);
    auto* root = new AppRoot(&store, nullptr, &window);
    root->setGeometry(0, 0, c.width, 800);
    window.show();
    root->setAppDefinition(defaultAppDefinition());
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    auto* shell = root->findChild<WorkspaceShell*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->widthClass(), c.widthClass);
    // With one column both side panels are in drawers and would be missing from the picture, so
    // one drawer is opened.
    if (c.widthClass == 1) {
      shell->openStartDrawer();
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    const QString file = out + "/" + c.file;
    const QImage image = window.grab().toImage();
    ASSERT_TRUE(image.save(file, "PNG"));
    // The image is measured in device pixels, so this expects a screen scale of 1. At a scale of 2
    // the first picture would be 2760 by 1600.
    EXPECT_EQ(image.size(), QSize(c.width, 800));
  }
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
