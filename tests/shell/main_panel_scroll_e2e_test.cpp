// End to end on the program as its entry starts it: content that reaches the main panel while the
// program runs (a plugin installed then, with lines of text and a long compact table, and a command's
// runtime `ui.append`) can be scrolled to its last node, and content that leaves it (the plugin
// deleted) gives the scrolled height back.
#include "commands/command_queue.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view.h"
#include "shell/app_root.h"
#include "support/wait_task.h"
#include "support/wired_program.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr const char* kScrollPluginId = "tall-panel-e2e";
constexpr const char* kScrollPluginSource = R"JS(
module.exports = {
  manifest: { id: 'tall-panel-e2e', name: 'Tall panel', version: '1.0.0' },
  commands: {
    'tallPanel.more': function () {
      return { __action: 'ui.append', targetId: 'mainPanel',
               node: { type: 'text', id: 'appendedAtRunTime', text: 'Appended while the program runs' } };
    }
  },
  transformApp: function (app, api) {
    for (var i = 0; i < 40; i++) api.ui.append(app, 'mainPanel', { type: 'text', id: 'tallLine' + i, text: 'Line ' + i });
    var rows = [];
    for (var r = 0; r < 200; r++) rows.push({ rowId: 'r' + r, key: 'k' + r, value: 'v' + r });
    api.ui.append(app, 'mainPanel', { type: 'compactKeyValueTable', id: 'longTable', rows: rows });
    api.ui.append(app, 'mainPanel', { type: 'text', id: 'panelEnd', text: 'The end of the panel' });
    return app;
  }
};
)JS";

// The nearest scroll area around a control.
QScrollArea* scrollAreaAround(QWidget* control) {
  for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  return nullptr;
}

// Scrolls the area to its end and tells whether the control then shows whole in its viewport.
bool shownWholeAtTheEnd(QScrollArea* area, QWidget* control) {
  QScrollBar* bar = area->verticalScrollBar();
  bar->setValue(bar->maximum());
  const QRect inViewport(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
  return control->isVisible() && area->viewport()->rect().contains(inViewport);
}

class MainPanelScrollEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(program.start()); }
  PluginInstallService& installs() const { return pluginInstallsFor(*program.root()->host()); }
  QScrollArea* mainPanelArea() const {
    QWidget* panel = program.control("mainPanel");
    return panel ? panel->findChild<QScrollArea*>() : nullptr;
  }

  test::WiredProgram program;
};

TEST_F(MainPanelScrollEndToEnd, ContentAddedOrRemovedWhileRunningChangesTheScrolledHeight) {
  QScrollArea* area = mainPanelArea();
  ASSERT_NE(area, nullptr);
  QScrollBar* bar = area->verticalScrollBar();

  // A plugin installed now appends a long column to the main panel: its last node can be scrolled to.
  test::waitForTask(installs().installSource(kScrollPluginSource));
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.control("panelEnd") != nullptr; }, 15000));
  QWidget* end = program.control("panelEnd");
  ASSERT_EQ(scrollAreaAround(end), mainPanelArea()) << "the column is not in the main panel's scroll area";
  area = mainPanelArea();
  bar = area->verticalScrollBar();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownWholeAtTheEnd(area, program.control("panelEnd")); }, 5000))
      << "scroll range " << bar->maximum() << ", node at " << end->mapTo(area->widget(), QPoint(0, 0)).y();

  // A command's runtime append adds one more node after it, which can be scrolled to as well.
  enqueueCommand(program.view()->state(), "tallPanel.more", [] { return Json::object(); }, "tallPanel.more");
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.control("appendedAtRunTime") != nullptr; }, 15000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownWholeAtTheEnd(area, program.control("appendedAtRunTime")); }, 5000))
      << "scroll range " << bar->maximum();

  // Deleting the plugin takes its lines and its table away, and with it the room to scroll.
  const int fullMaximum = bar->maximum();
  test::waitForTask(installs().deletePlugin(kScrollPluginId));
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.control("panelEnd") == nullptr; }, 15000));
  area = mainPanelArea();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return area->verticalScrollBar()->maximum() < fullMaximum - 400; }, 5000))
      << "scroll range " << area->verticalScrollBar()->maximum() << ", was " << fullMaximum;
}

}  // namespace
}  // namespace korvane
