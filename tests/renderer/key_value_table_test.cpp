// The compact key-value table: rows from the node become small borderless input cells under their
// row ids, a delete button for every row that has a key or a value, a JSON button when the node names
// a JSON command; every press reaches the plugin's commands with the rows as payload, and the table
// itself writes nothing.
#include "studio_fixture.h"

#include "renderer/key_value_table_node.h"
#include "renderer/node_events.h"
#include "support/temp_support_dir.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

class TableRecordingEvents final : public NodeEvents {
 public:
  void buttonPressed(StudioViewState&, const Json&) override {}
  void iconButtonPressed(StudioViewState&, const Json& node) override { seen.push_back({{"icon", node}}); }
  void dropdownChanged(StudioViewState&, const Json&, const std::string&, const std::string&) override {}
  void inputCommandSubmitted(StudioViewState&, const std::string& command, const Json& node) override {
    seen.push_back({{"input", command}, {"node", node}});
  }
  void commandRunImmediately(StudioViewState&, const std::string& command, const Json& payload) override {
    seen.push_back({{"now", command}, {"payload", payload}});
  }
  std::vector<Json> seen;
};

Json tableScreen(Json table) {
  table["type"] = "compactKeyValueTable";
  table["id"] = "table";
  return {{"type", "column"}, {"id", "root"}, {"children", Json::array({std::move(table)})}};
}

class KeyValueTableTest : public ::testing::Test {
 protected:
  void SetUp() override { f.view->state().setNodeEvents(events); }
  QLineEdit* cell(const std::string& id) const { return qobject_cast<QLineEdit*>(f.control(id)); }
  QToolButton* jsonButton() const {
    QWidget* table = f.control("table");
    return table ? table->findChild<QToolButton*>("compactKeyValueTableJson") : nullptr;
  }

  test::TempSupportDir support;
  test::StudioFixture f{QSize(600, 400)};
  std::shared_ptr<TableRecordingEvents> events = std::make_shared<TableRecordingEvents>();
};

const Json kRows = Json::parse(R"([
  {"rowId": "auth", "key": "Authorization", "value": "Bearer x"},
  "not a map",
  {"key": "  ", "value": ""},
  {"key": "only key"},
  {"rowId": "b", "keyInputId": "bk", "valueInputId": "bv", "valueBind": "pluginData.t.v", "value": "own"}
])");

TEST_F(KeyValueTableTest, RowsBecomeCellsWithIdsDefaultsAndDeleteButtons) {
  f.store.pluginData = {{"t", {{"v", "bound"}}}};
  f.render(tableScreen({{"rows", kRows}, {"keyLabel", "Name"}}));
  struct Case {
    std::string keyId, valueId, deleteId;  // deleteId empty: no delete button
    QString key, value;
  };
  const std::vector<Case> cases{
      {"auth.key", "auth.value", "authDeleteButton", "Authorization", "Bearer x"},
      {"row2.key", "row2.value", "", "  ", ""},
      {"row3.key", "row3.value", "row3DeleteButton", "only key", ""},
      {"bk", "bv", "bDeleteButton", "", "bound"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.keyId);
    ASSERT_NE(cell(t.keyId), nullptr);
    ASSERT_NE(cell(t.valueId), nullptr);
    EXPECT_EQ(cell(t.keyId)->text(), t.key);
    EXPECT_EQ(cell(t.valueId)->text(), t.value);
    EXPECT_EQ(cell(t.keyId)->height(), 18);  // compact: the fixed height without margins
    if (t.deleteId.empty()) continue;
    EXPECT_NE(qobject_cast<QToolButton*>(f.control(t.deleteId)), nullptr);
  }
  EXPECT_EQ(f.control("row2DeleteButton"), nullptr);
  EXPECT_EQ(f.control("row1.key"), nullptr);  // the entry that is not a map
  EXPECT_EQ(jsonButton(), nullptr);
  QStringList headers;
  for (QLabel* label : f.control("table")->findChildren<QLabel*>())
    if (!label->text().isEmpty()) headers << label->text();
  EXPECT_TRUE(headers.contains("Name"));
  EXPECT_TRUE(headers.contains("Value"));
}

TEST_F(KeyValueTableTest, PressesRunThePluginsCommandsWithTheRows) {
  f.render(tableScreen({{"rows", kRows},
                        {"changeCommand", "t.change"},
                        {"deleteCommand", "t.delete"},
                        {"jsonCommand", " t.json "}}));
  const Json rows = Json::parse(R"([
    {"rowId": "auth", "key": "Authorization", "value": "Bearer x"},
    {"key": "  ", "value": ""},
    {"key": "only key"},
    {"rowId": "b", "keyInputId": "bk", "valueInputId": "bv", "valueBind": "pluginData.t.v", "value": "own"}
  ])");

  // The action key in a cell submits the table's change command.
  QApplication::setActiveWindow(f.window.get());
  cell("auth.value")->setFocus();
  QTest::keyClick(cell("auth.value"), Qt::Key_Return);
  ASSERT_EQ(events->seen.size(), 1u);
  EXPECT_EQ(events->seen[0]["input"], "t.change");
  EXPECT_EQ(events->seen[0]["node"]["payload"], Json({{"rows", rows}}));

  qobject_cast<QToolButton*>(f.control("row3DeleteButton"))->click();
  ASSERT_EQ(events->seen.size(), 2u);
  EXPECT_EQ(events->seen[1]["icon"]["command"], "t.delete");
  EXPECT_EQ(events->seen[1]["icon"]["payload"], Json({{"rows", rows}, {"rowId", "row3"}}));
  EXPECT_EQ(events->seen[1]["icon"]["label"], "Delete");

  ASSERT_NE(jsonButton(), nullptr);
  EXPECT_EQ(jsonButton()->text(), kCompactTableJsonCaption);
  jsonButton()->click();
  ASSERT_EQ(events->seen.size(), 3u);
  EXPECT_EQ(events->seen[2], Json({{"now", "t.json"}, {"payload", Json::object()}}));
}

TEST_F(KeyValueTableTest, WithoutCommandsOrRowsNothingRuns) {
  f.render(tableScreen({{"rows", "none"}, {"jsonCommand", "  "}}));
  ASSERT_NE(f.control("table"), nullptr);
  EXPECT_EQ(jsonButton(), nullptr);
  EXPECT_TRUE(f.control("table")->findChildren<QLineEdit*>().empty());

  f.render(tableScreen({{"rows", {{{"key", "k"}, {"value", "v"}}}}}));
  QApplication::setActiveWindow(f.window.get());
  cell("row0.key")->setFocus();
  QTest::keyClicks(cell("row0.key"), "x");
  f.store.notify();
  f.settle();
  EXPECT_EQ(cell("row0.key")->text(), "kx");  // typed text survives a rebuild while focused
  QTest::keyClick(cell("row0.key"), Qt::Key_Return);
  f.settle();
  EXPECT_TRUE(events->seen.empty());
  for (const auto& [key, value] : f.store.pluginData.items()) EXPECT_EQ(key, "uiTargetRegistry");
}

Json longRows(int count) {
  Json rows = Json::array();
  for (int i = 0; i < count; ++i)
    rows.push_back({{"rowId", "r" + std::to_string(i)}, {"key", "k" + std::to_string(i)}, {"value", "v" + std::to_string(i)}});
  return rows;
}

// A long table in a scrolling panel: every row is a target from the start, but only the rows near the
// screen have controls; scrolling gives the rows that come into view theirs, Tab still walks the rows
// in order, and a shorter list of rows leaves no stale controls.
TEST_F(KeyValueTableTest, ALongTableGivesControlsToTheRowsInView) {
  constexpr int kRows = 600;
  const auto screen = [](Json rows) {
    return Json{{"type", "panel"},
                {"id", "page"},
                {"children", Json::array({Json{{"type", "compactKeyValueTable"},
                                               {"id", "table"},
                                               {"rows", std::move(rows)},
                                               {"changeCommand", "t.change"},
                                               {"deleteCommand", "t.delete"}}})}};
  };
  f.render(screen(longRows(kRows)));
  QWidget* table = f.control("table");
  ASSERT_NE(table, nullptr);
  auto* area = table->parentWidget();
  while (area && !qobject_cast<QScrollArea*>(area)) area = area->parentWidget();
  ASSERT_NE(area, nullptr);
  QScrollBar* scroll = static_cast<QScrollArea*>(area)->verticalScrollBar();

  // Far rows: records, text controllers and payloads, but no controls; the page scrolls to them.
  ASSERT_NE(cell("r0.key"), nullptr);
  EXPECT_EQ(f.control("r599.value"), nullptr);
  EXPECT_EQ(f.control("r599DeleteButton"), nullptr);
  ASSERT_NE(f.record("r599.value"), nullptr);
  ASSERT_NE(f.record("r599DeleteButton"), nullptr);
  ASSERT_NE(f.view->state().inputController("r599.value"), nullptr);
  EXPECT_EQ(f.view->state().inputController("r599.value")->text(), "v599");
  EXPECT_GE(table->height(), kRows * 22);
  EXPECT_GT(scroll->maximum(), 0);

  auto scrollTo = [&](int value, const std::string& shown) {
    scroll->setValue(value);
    return QTest::qWaitFor([&] { return cell(shown) != nullptr; }, 5000);
  };
  const int buildsBefore = f.view->buildCount();
  ASSERT_TRUE(scrollTo(scroll->maximum(), "r599.value"));
  EXPECT_EQ(cell("r599.value")->text(), "v599");
  EXPECT_NE(qobject_cast<QToolButton*>(f.control("r599DeleteButton")), nullptr);
  const QRect viewport(area->mapTo(f.window.get(), QPoint(0, 0)), area->size());
  // Its rectangle is recorded where it is shown.
  const auto recorded = [](const std::string& id) {
    const auto& rects = TargetRegistry::instance().targetRects;
    const auto at = rects.find(id);
    return at == rects.end() ? QRect() : at->second.toRect();
  };
  EXPECT_TRUE(viewport.contains(f.rectOf("r599.value"))) << f.rectOf("r599.value").y();
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorded("r599.value") == f.rectOf("r599.value"); }, 5000))
      << recorded("r599.value").y();
  EXPECT_EQ(f.control("r300.key"), nullptr);  // rows scrolled past are not built
  // The rows in view come first; a few rows above them follow once those are shown.
  const auto builtNearEnd = [&] {
    int built = 0;
    for (int row = kRows - 60; row < kRows; ++row) built += cell("r" + std::to_string(row) + ".key") != nullptr;
    return built;
  };
  const int rowsInView = area->height() / 22;
  EXPECT_TRUE(QTest::qWaitFor([&] { return builtNearEnd() >= rowsInView + 6; }, 5000)) << builtNearEnd();
  EXPECT_LT(builtNearEnd(), 60);
  // The rows that came into view got their controls from the last build's descriptions, without
  // building the view again; the next build keeps those same controls and what they show.
  EXPECT_EQ(f.view->buildCount(), buildsBefore);
  QLineEdit* lastValue = cell("r599.value");
  f.store.notify();
  f.settle();
  EXPECT_GT(f.view->buildCount(), buildsBefore);
  EXPECT_EQ(cell("r599.value"), lastValue);
  EXPECT_EQ(lastValue->text(), "v599");
  EXPECT_EQ(recorded("r599.value"), f.rectOf("r599.value"));
  EXPECT_EQ(f.control("r300.key"), nullptr);

  // Rows built later still come in row order when Tab walks the cells.
  ASSERT_TRUE(scrollTo(scroll->maximum() / 2, "r300.key"));
  std::vector<int> rows;
  QWidget* at = cell("r0.key");
  for (int step = 0; step < 10 * kRows && at; ++step, at = at->nextInFocusChain()) {
    if (step > 0 && at == cell("r0.key")) break;
    if (auto* edit = qobject_cast<QLineEdit*>(at); edit && edit->parentWidget() && edit->parentWidget()->parentWidget() == table)
      rows.push_back(edit->text().mid(1).toInt());  // "k<row>" or "v<row>"
  }
  ASSERT_GT(rows.size(), 100u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_LT(rows.size(), 2u * kRows);  // not every row was built

  // A shorter list: the table shrinks and the rows that went have no controls left.
  f.render(screen(longRows(3)));
  table = f.control("table");
  ASSERT_NE(table, nullptr);
  EXPECT_LT(table->height(), 5 * 22 + 40);
  EXPECT_EQ(f.control("r300.key"), nullptr);
  EXPECT_EQ(f.record("r599.value"), nullptr);
  int shown = 0;
  for (QLineEdit* edit : table->findChildren<QLineEdit*>()) shown += edit->isVisibleTo(table) ? 1 : 0;
  EXPECT_EQ(shown, 6);
}

}  // namespace
}  // namespace korvane
