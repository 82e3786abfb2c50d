// End to end on the program as its entry starts it: a plugin puts a key-value editor bound to plugin
// data into the main panel, and the data grows to thousands of entries. Only the rows near the screen
// get cells, yet every row is a registered target; a far row gets its cells when scrolled to; typing
// into it stores each key in the plugin data at once, and the view is rebuilt once typing pauses (not
// once per key), after which the cell's record holds the typed text.
#include "renderer/key_value_grid.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "shell/app_root.h"
#include "support/wired_program.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

constexpr int kEntries = 3000;

constexpr const char* kPluginSource = R"JS(
module.exports = {
  manifest: { id: 'kv-editor-e2e', name: 'Key-value editor', version: '1.0.0' },
  transformApp: function (app, api) {
    api.ui.append(app, 'mainPanel', { type: 'keyValueEditor', id: 'bigForm', label: 'Big form',
                                      bind: 'pluginData.kvEditorE2e.entries' });
    return app;
  }
};
)JS";

class LargeKeyValueEditorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plugin is installed and enabled before the program starts, as a user's plugins are.
    ASSERT_NO_FATAL_FAILURE(program.installPlugin("kv-editor-e2e", "Key-value editor", kPluginSource));
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.control("bigForm") != nullptr; }, 15000));
    QApplication::setActiveWindow(program.window.get());
  }
  WorkspaceStore& store() const { return *program.root()->store(); }
  const Json& entries() const { return store().pluginData["kvEditorE2e"]["entries"]; }
  QLineEdit* cell(const std::string& id) const { return qobject_cast<QLineEdit*>(program.control(id.c_str())); }

  test::WiredProgram program;
};

TEST_F(LargeKeyValueEditorEndToEnd, FarRowsGetCellsWhenScrolledToAndTypingThereIsStoredAtOnce) {
  Json many = Json::object();
  for (int i = 0; i < kEntries; ++i) many["key" + std::to_string(i)] = "v" + std::to_string(i);
  store().pluginData["kvEditorE2e"] = Json{{"entries", many}};
  store().notify();
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell("kvTable.Key_key0.value") != nullptr; }, 20000));

  const std::string far = "kvTable.Key_key" + std::to_string(kEntries - 1) + ".value";
  EXPECT_EQ(cell(far), nullptr);
  ASSERT_NE(TargetRegistry::instance().record(far), nullptr);  // registered without a cell
  QWidget* grid = keyValueGridIn(program.control("bigForm"));
  ASSERT_NE(grid, nullptr);
  EXPECT_LT(grid->findChildren<QLineEdit*>().size(), 400);

  QScrollArea* page = nullptr;
  for (QWidget* w = grid->parentWidget(); w && !page; w = w->parentWidget()) page = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        return cell(far) != nullptr;
      },
      10000));
  QLineEdit* typed = cell(far);
  EXPECT_TRUE(typed->isVisible());
  EXPECT_EQ(typed->text().toStdString(), "v" + std::to_string(kEntries - 1));

  // Every key is in the plugin data as soon as it is typed, with no rebuild per key.
  typed->setFocus();
  typed->end(false);
  const int builds = program.view()->buildCount();
  std::string expected = typed->text().toStdString();
  for (const char* key : {"x", "y", "z"}) {
    QTest::keyClicks(typed, key);
    QApplication::processEvents();
    expected += key;
    EXPECT_EQ(textOf(entries(), "key" + std::to_string(kEntries - 1)), expected);
  }
  EXPECT_EQ(program.view()->buildCount(), builds);

  // Once typing pauses the view catches up: same cell, focus and text, the record holds the text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.view()->buildCount() > builds; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const Json* record = TargetRegistry::instance().record(far);
        return record && textOf(*record, "value") == expected;
      },
      5000));
  EXPECT_EQ(cell(far), typed);
  EXPECT_TRUE(typed->hasFocus());
  EXPECT_EQ(typed->text().toStdString(), expected);
  EXPECT_EQ(entries().size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(textOf(entries(), "key0"), "v0");
}

}  // namespace
}  // namespace korvane
