// The debugConsole node: the newest 40 plugin debug log entries, newest first, as selectable text,
// following the store as it notifies.
#include "workspace/plugin_debug_log.h"
#include "workspace/workspace_store.h"
#include "renderer/debug_console_node.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json numberedLines(int count) {
  Json lines = Json::array();
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// Visibility is judged relative to root, so labels hidden inside the console are skipped whatever
// the state of the window above it.
QStringList linesOf(QWidget* root, const char* name) {
  QStringList texts;
  for (auto* label : root->findChildren<QLabel*>(name))
    if (label->isVisibleTo(root)) texts << label->text();
  return texts;
}

struct ConsoleFixture {
  // The target registry is one instance for the process. It is cleared before and after each
  // fixture, so that controls of one test are not found by another.
  ConsoleFixture() {
    TargetRegistry::instance().clear();
    window.resize(600, 2400);
    view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
    view->setGeometry(0, 0, 600, 2400);
    window.show();
  }
  ~ConsoleFixture() { TargetRegistry::instance().clear(); }
  void render(const Json& node) {
    view->setRoot(node);
    settle();
  }
  // rebuildNow does the rebuild without waiting for a scheduled one, and processEvents then
  // delivers the events it left pending.
  void settle() {
    view->rebuildNow();
    QApplication::processEvents();
  }
  QStringList shownLines() const { return linesOf(view, "debugConsoleLine"); }

  // Declared before the window, so it is destroyed after the window and the view in it, which
  // holds a pointer to this store.
  WorkspaceStore store;
  QWidget window;
  // Not deleted here: the window, given as its parent, destroys it.
  StudioView* view = nullptr;
};

TEST(DebugConsoleLines, NewestFortyNewestFirstInTextForm) {
  const QStringList shown = debugConsoleLines(numberedLines(45));
  ASSERT_EQ(shown.size(), 40);
  // With 45 entries the newest 40 run from 45 down to 45 - 40 + 1 = 6.
  EXPECT_EQ(shown.front(), "line 45");
  EXPECT_EQ(shown.back(), "line 6");
  // The input comes back reversed. A null keeps its place as an empty line, 1.0 keeps its decimal,
  // and an object is written without quotes around its key.
  EXPECT_EQ(debugConsoleLines(Json::array({1.0, nullptr, Json{{"a", true}}, "x"})),
            (QStringList{"x", "{a: true}", "", "1.0"}));
  // Anything that is not a list gives no lines instead of throwing, since a plugin data entry can
  // hold any value.
  EXPECT_TRUE(debugConsoleLines("not a list").isEmpty());
  EXPECT_TRUE(debugConsoleLines(nullptr).isEmpty());
}

TEST(DebugConsoleNode, ShowsTheLogAndFollowsTheStore) {
  ConsoleFixture f;
  f.render({{"type", "debugConsole"}});
  EXPECT_EQ(linesOf(f.view, "debugConsoleTitle"), QStringList{"Plugin Debug Console"});
  EXPECT_EQ(linesOf(f.view, "debugConsoleEmpty"), QStringList{"No debug logs yet"});
  EXPECT_TRUE(f.shownLines().isEmpty());

  // A value that is not a list still shows the empty line.
  f.store.setPluginDataEntry(kPluginDebugLogsEntry, "broken");
  f.settle();
  EXPECT_EQ(linesOf(f.view, "debugConsoleEmpty"), QStringList{"No debug logs yet"});

  f.store.setPluginDataEntry(kPluginDebugLogsEntry, numberedLines(45));
  f.settle();
  const QStringList shown = f.shownLines();
  ASSERT_EQ(shown.size(), 40);
  EXPECT_EQ(shown.front(), "line 45");
  EXPECT_EQ(shown.back(), "line 6");
  EXPECT_TRUE(linesOf(f.view, "debugConsoleEmpty").isEmpty());
  // Each line has to carry the flag itself, because selection is a property of the single label.
  for (auto* label : f.view->findChildren<QLabel*>("debugConsoleLine"))
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);

  // A new line arrives with the next notification; older ones stay in the list but leave the console.
  f.store.setPluginDataEntry(kPluginDebugLogsEntry, pluginDebugLogsWith(f.store, "line 46"));
  f.settle();
  EXPECT_EQ(f.shownLines().front(), "line 46");
  EXPECT_EQ(f.shownLines().back(), "line 7");
  // The limit of 40 belongs to the console: the stored list has grown to 46 while the view shows
  // 46 down to 7.
  EXPECT_EQ(f.store.pluginData[kPluginDebugLogsEntry].size(), 46u);

  f.store.setPluginDataEntry(kPluginDebugLogsEntry, Json::array());
  f.settle();
  EXPECT_EQ(linesOf(f.view, "debugConsoleEmpty"), QStringList{"No debug logs yet"});
}

TEST(DebugConsoleNode, TitleInItsTextForm) {
  ConsoleFixture f;
  f.render({{"type", "debugConsole"}, {"title", "Hook log"}});
  EXPECT_EQ(linesOf(f.view, "debugConsoleTitle"), QStringList{"Hook log"});
  // A title that is not a string is shown in its text form rather than replaced by the default
  // title.
  f.render({{"type", "debugConsole"}, {"title", 7}});
  EXPECT_EQ(linesOf(f.view, "debugConsoleTitle"), QStringList{"7"});
  // The node was given no id, and its control is still found under the type name.
  EXPECT_NE(f.view->controlForTarget("debugConsole"), nullptr);
}

}  // namespace
}  // namespace korvane
