// End to end on the program as its entry starts it: a plugin puts a compact key-value table of 500
// rows into the main panel. The rows far down get their cells once the user scrolls to them; typing
// in such a cell and pressing Return, or pressing its delete button, runs the plugin's commands with
// all 500 rows; and a row the user never scrolled to can still be triggered by its target id.
#include "commands/studio_action_wiring.h"
#include "commands/studio_targets.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "shell/app_root.h"
#include "support/wait_task.h"
#include "support/wired_program.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr const char* kLongTablePluginSource = R"JS(
module.exports = {
  manifest: { id: 'long-table-e2e', name: 'Long table', version: '1.0.0' },
  commands: {
    'longTable.change': function (ctx) {
      var rows = ctx.payload.rows;
      return { __action: 'setPluginData', key: 'tableChange', value: { count: rows.length, last: rows[rows.length - 1].rowId } };
    },
    'longTable.delete': function (ctx) {
      return { __action: 'setPluginData', key: 'tableDelete', value: { count: ctx.payload.rows.length, rowId: ctx.payload.rowId } };
    }
  },
  transformApp: function (app, api) {
    var rows = [];
    for (var i = 0; i < 500; i++) rows.push({ rowId: 'r' + i, key: 'k' + i, value: 'v' + i });
    api.ui.append(app, 'mainPanel', { type: 'compactKeyValueTable', id: 'longTable', rows: rows,
                                      changeCommand: 'longTable.change', deleteCommand: 'longTable.delete' });
    return app;
  }
};
)JS";

class LongKeyValueTableEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plugin is installed and enabled before the program starts, as a user's plugins are.
    ASSERT_NO_FATAL_FAILURE(program.installPlugin("long-table-e2e", "Long table", kLongTablePluginSource));
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.control("longTable") != nullptr; }, 15000));
    QApplication::setActiveWindow(program.window.get());
  }
  WorkspaceStore& store() const { return *program.root()->store(); }
  Json pluginData(const char* key) const { return mapOf(store().pluginData, key); }

  test::WiredProgram program;
};

TEST_F(LongKeyValueTableEndToEnd, FarRowsGetTheirCellsWhenScrolledToAndSendAllRows) {
  QWidget* table = program.control("longTable");
  QScrollArea* page = nullptr;
  for (QWidget* w = table->parentWidget(); w && !page; w = w->parentWidget()) page = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(program.control("r499.value"), nullptr);
  ASSERT_NE(TargetRegistry::instance().record("r499.value"), nullptr);

  page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.control("r499.value") != nullptr; }, 10000));
  auto* cell = qobject_cast<QLineEdit*>(program.control("r499.value"));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(), "v499");
  EXPECT_TRUE(cell->isVisible());

  cell->setFocus();
  QTest::keyClicks(cell, "x");
  QTest::keyClick(cell, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pluginData("tableChange").empty(); }, 10000));
  EXPECT_EQ(pluginData("tableChange"), (Json{{"count", 500}, {"last", "r499"}}));

  auto* remove = qobject_cast<QToolButton*>(program.control("r499DeleteButton"));
  ASSERT_NE(remove, nullptr);
  remove->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pluginData("tableDelete").empty(); }, 10000));
  EXPECT_EQ(pluginData("tableDelete"), (Json{{"count", 500}, {"rowId", "r499"}}));
}

TEST_F(LongKeyValueTableEndToEnd, ARowNeverScrolledToIsTriggeredByItsTargetId) {
  ASSERT_EQ(program.control("r250DeleteButton"), nullptr);
  StudioServicesPtr services = studioServicesOf(program.view()->state());
  ASSERT_TRUE(services && services->targets);
  test::waitForTask(services->targets->triggerTargetById("r250DeleteButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pluginData("tableDelete").empty(); }, 10000));
  EXPECT_EQ(pluginData("tableDelete"), (Json{{"count", 500}, {"rowId", "r250"}}));
}

}  // namespace
}  // namespace korvane
