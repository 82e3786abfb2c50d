// The key-value editor on a real studio view: the grid shows the bound object's entries, and every
// edit (a value typed, a rename, a delete, an add) writes the whole object back as JSON indented by
// two spaces; cells are UI targets under their cell ids; keys that fold to one cell id still keep
// their own texts; a row that disappears takes its typed text with it; and typing into a cell survives
// every kind of rebuild in every kind of studio view.
#include "studio_fixture.h"

#include "renderer/key_value_editor_node.h"
#include "renderer/key_value_grid.h"
#include "renderer/node_events.h"
#include "renderer/ui_state_snapshot.h"
#include "support/active_request.h"
#include "support/temp_support_dir.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// Keeps what the grid reports to the recorder.
class EditorRecordingEvents final : public NodeEvents {
 public:
  void buttonPressed(StudioViewState&, const Json&) override {}
  void iconButtonPressed(StudioViewState&, const Json&) override {}
  void dropdownChanged(StudioViewState&, const Json&, const std::string&, const std::string&) override {}
  void inputCommandSubmitted(StudioViewState&, const std::string&, const Json&) override {}
  void interactionRecorded(StudioViewState&, const std::string& kind, const Json& values) override {
    steps.push_back(Json{{"kind", kind}, {"values", values}});
  }
  std::vector<Json> steps;
};

Json editorScreen(Json extra = Json::object()) {
  Json editor{{"type", "keyValueEditor"}, {"id", "form"}, {"bind", "activeRequest.body"}};
  editor.update(extra);
  return {{"type", "column"}, {"id", "root"}, {"children", Json::array({std::move(editor)})}};
}

class KeyValueEditorTest : public ::testing::Test {
 public:  // the edit cases of a table reach the helpers
  void SetUp() override {
    request = test::addActiveRequest(f.store);
  }

  // The grid's layout under the editor.
  QWidget* grid() const { return keyValueGridIn(f.control("form")); }
  // The cell or button at an entry row (0 = first entry) and column (0 key, 1 value, 2 button).
  template <class T>
  T* at(int row, int column) const {
    return qobject_cast<T*>(keyValueGridControlAt(grid(), row, column));
  }
  int entryRows() const { return keyValueGridRowCount(grid()); }
  QLineEdit* cell(const std::string& id) const { return qobject_cast<QLineEdit*>(f.control(id)); }
  // Scrolls the panel holding the grid to an entry row and waits until the row has its cells.
  bool scrollToRow(int row) {
    QScrollArea* area = nullptr;
    for (QWidget* w = grid(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    if (!area) return false;
    const int top = grid()->mapTo(area->widget(), QPoint(0, 0)).y();
    area->verticalScrollBar()->setValue(top + static_cast<int>(static_cast<long long>(grid()->height()) * row / (entryRows() + 2)));
    return QTest::qWaitFor([&] { return at<QLineEdit>(row, 0) != nullptr; }, 5000);
  }

  void typeInto(QLineEdit* edit, const QString& text) {
    QApplication::setActiveWindow(f.window.get());
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  void submit(QLineEdit* edit) {
    QTest::keyClick(edit, Qt::Key_Return);
    f.settle();
  }

  test::TempSupportDir support;
  StudioFixture f{QSize(700, 500)};
  std::shared_ptr<RequestRecord> request;
};

TEST_F(KeyValueEditorTest, ShowsTheBoundObjectsEntries) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<QString, QString>> rows;
  };
  const std::vector<Case> cases{
      {"texts, numbers, null and maps in their text form",
       R"({"a": 1, "b": "x", "c": null, "d": {"e": [1, true]}, "f": 1.0})",
       {{"a", "1"}, {"b", "x"}, {"c", ""}, {"d", "{e: [1, true]}"}, {"f", "1.0"}}},
      {"blank keys are not shown", R"({" ": 1, "": 2, "k": 3})", {{"k", "3"}}},
      {"a list is no object", "[1, 2]", {}},
      {"invalid JSON", "{nope", {}},
      {"empty text", "", {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->body = t.body;
    f.render(editorScreen());
    ASSERT_NE(grid(), nullptr);
    ASSERT_EQ(entryRows(), static_cast<int>(t.rows.size()));
    for (size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_EQ(at<QLineEdit>(static_cast<int>(i), 0)->text(), t.rows[i].first);
      EXPECT_EQ(at<QLineEdit>(static_cast<int>(i), 1)->text(), t.rows[i].second);
    }
  }
}

TEST_F(KeyValueEditorTest, CellsAreTargetsWithTheirRecordsAndHints) {
  request->body = R"({"Content Type": "json"})";
  f.render(editorScreen({{"keyLabel", "Header"}, {"valueLabel", "Setting"}, {"label", "Headers"}}));
  // The node records behind the registered targets (what the inspector opens).
  auto node = [](const std::string& id) { return TargetRegistry::instance().inspectedNode(id); };
  ASSERT_NE(f.record("kvTable.Header_Content_Type.key"), nullptr);
  EXPECT_EQ(node("kvTable.Header_Content_Type.key"),
            Json({{"type", "keyValueCell"}, {"id", "kvTable.Header_Content_Type.key"},
                  {"label", "Header Key"}, {"value", "Content Type"}, {"targetId", "kvTable.Header_Content_Type.key"}}));
  const Json value = node("kvTable.Header_Content_Type.value");
  EXPECT_EQ(value["type"], "keyValueCell");
  EXPECT_EQ(value["label"], "Header Value");
  EXPECT_EQ(value["key"], "Content Type");
  EXPECT_EQ(value["value"], "json");
  EXPECT_EQ(node("kvTable.Header.add.key")["type"], "keyValueAddCell");
  EXPECT_EQ(node("kvTable.Header.add.key")["label"], "Add Header");
  EXPECT_EQ(node("kvTable.Header.add.value")["label"], "Add Setting");
  EXPECT_EQ(cell("kvTable.Header.add.key")->placeholderText(), "Add Header");
  EXPECT_EQ(cell("kvTable.Header.add.value")->placeholderText(), "Setting");
  EXPECT_EQ(at<QLineEdit>(0, 0)->placeholderText(), "Header");
  EXPECT_EQ(at<QLineEdit>(0, 1)->placeholderText(), "Setting");
  EXPECT_EQ(at<QToolButton>(0, 2)->toolTip(), kKeyValueDeleteTooltip);
  EXPECT_EQ(f.control("form")->findChild<QLabel*>("keyValueEditorTitle")->text(), "Headers");

  request->body = "{}";
  f.render(editorScreen());
  EXPECT_EQ(f.control("form")->findChild<QLabel*>("keyValueEditorTitle")->text(), "activeRequest.body");
}

TEST_F(KeyValueEditorTest, EditsWriteTheWholeObjectAsIndentedJson) {
  const std::string source = R"({"a": 1, "b": "x"})";
  struct Case {
    const char* name;
    std::function<void(KeyValueEditorTest&)> edit;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"a value typed keeps the other entry's type",
       [](KeyValueEditorTest& t) {
         QLineEdit* b = t.cell("kvTable.Key_b.value");
         b->selectAll();
         t.typeInto(b, "y");
       },
       "{\n  \"a\": 1,\n  \"b\": \"y\"\n}"},
      {"a rename keeps the entry's place and value",
       [](KeyValueEditorTest& t) {
         QLineEdit* a = t.cell("kvTable.Key_a.key");
         a->selectAll();
         t.typeInto(a, " c ");
         t.submit(a);
       },
       "{\n  \"c\": 1,\n  \"b\": \"x\"\n}"},
      {"renaming onto an existing key gives it the value in its place",
       [](KeyValueEditorTest& t) {
         QLineEdit* a = t.cell("kvTable.Key_a.key");
         a->selectAll();
         t.typeInto(a, "b");
         t.submit(a);
       },
       "{\n  \"b\": 1\n}"},
      {"a blank rename does nothing",
       [](KeyValueEditorTest& t) {
         QLineEdit* a = t.cell("kvTable.Key_a.key");
         a->selectAll();
         t.typeInto(a, "  ");
         t.submit(a);
       },
       R"({"a": 1, "b": "x"})"},
      {"a delete",
       [](KeyValueEditorTest& t) {
         t.at<QToolButton>(0, 2)->click();
         t.f.settle();
       },
       "{\n  \"b\": \"x\"\n}"},
      {"an add with the key trimmed and the value as typed",
       [](KeyValueEditorTest& t) {
         t.typeInto(t.cell("kvTable.Key.add.key"), " n ");
         t.typeInto(t.cell("kvTable.Key.add.value"), " v ");
         t.at<QToolButton>(t.entryRows(), 2)->click();
         t.f.settle();
       },
       "{\n  \"a\": 1,\n  \"b\": \"x\",\n  \"n\": \" v \"\n}"},
      {"an add with a blank key does nothing",
       [](KeyValueEditorTest& t) {
         t.typeInto(t.cell("kvTable.Key.add.value"), "v");
         t.submit(t.cell("kvTable.Key.add.value"));
       },
       R"({"a": 1, "b": "x"})"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->body = source;
    f.render(editorScreen());
    t.edit(*this);
    f.settle();
    EXPECT_EQ(request->body, t.expected);
    // The add cells were cleared by a successful add; each case starts from empty ones.
    for (const char* id : {"kvTable.Key.add.key", "kvTable.Key.add.value"})
      if (TextController* c = f.view->state().inputController(id)) c->clear();
  }
}

TEST_F(KeyValueEditorTest, EnterWithoutRetypingKeepsTheValuesJsonType) {
  const std::string source =
      R"({"n": 5, "f": 1.0, "b": true, "z": null, "o": {"a": 1}, "l": [1, "x"], "s": "text", "q": "5"})";
  for (const char* key : {"n", "f", "b", "z", "o", "l", "s", "q"}) {
    SCOPED_TRACE(key);
    request->body = source;
    f.render(editorScreen());
    QLineEdit* value = cell(std::string("kvTable.Key_") + key + ".value");
    ASSERT_NE(value, nullptr);
    QApplication::setActiveWindow(f.window.get());
    value->setFocus();
    submit(value);
    EXPECT_EQ(request->body, source);  // nothing was written
    EXPECT_EQ(parseJson(request->body).value_or(Json())[key], parseJson(source).value_or(Json())[key]);
  }
}

TEST_F(KeyValueEditorTest, ARetypedValueBecomesText) {
  const std::string source = R"({"n": 5, "b": true, "z": null, "o": {"a": 1}})";
  struct Case {
    const char* key;
    std::function<void(KeyValueEditorTest&, QLineEdit*)> edit;
    Json expected;
  };
  auto replaceBy = [](QString text) {
    return [text](KeyValueEditorTest& t, QLineEdit* cell) {
      cell->selectAll();
      t.typeInto(cell, text);
    };
  };
  const std::vector<Case> cases{
      {"n", replaceBy("6"), "6"},
      {"n", [](KeyValueEditorTest& t, QLineEdit* cell) { t.typeInto(cell, "6"); }, "56"},
      {"n",  // typed away and back: the text the user typed, not the number
       [](KeyValueEditorTest& t, QLineEdit* cell) {
         t.typeInto(cell, "6");
         t.f.settle();
         QTest::keyClick(cell, Qt::Key_Backspace);
         t.f.settle();
       },
       "5"},
      {"b", replaceBy("false"), "false"},
      {"z", replaceBy("null"), "null"},
      {"o", replaceBy("{\"a\": 2}"), "{\"a\": 2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + (" -> " + c.expected.get<std::string>()));
    request->body = "{}";  // the rows go, and the texts typed into their cells with them
    f.render(editorScreen());
    request->body = source;
    f.render(editorScreen());
    QLineEdit* value = cell(std::string("kvTable.Key_") + c.key + ".value");
    ASSERT_NE(value, nullptr);
    c.edit(*this, value);
    f.settle();
    value = cell(std::string("kvTable.Key_") + c.key + ".value");
    ASSERT_NE(value, nullptr);
    submit(value);  // Enter after typing keeps the typed text
    const Json written = parseJson(request->body).value_or(Json());
    EXPECT_EQ(written[c.key], c.expected);
    EXPECT_EQ(written.size(), 4u);
    for (const char* other : {"n", "b", "z", "o"})
      if (std::string(other) != c.key) EXPECT_EQ(written[other], parseJson(source).value_or(Json())[other]);
  }
}

TEST_F(KeyValueEditorTest, TheActionKeyMovesOnToTheNextCell) {
  request->body = R"({"a": "1", "b": "2"})";
  f.render(editorScreen());
  QApplication::setActiveWindow(f.window.get());
  QLineEdit* first = at<QLineEdit>(0, 1);
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Return);
  EXPECT_TRUE(at<QLineEdit>(1, 0)->hasFocus());
  EXPECT_EQ(request->body, R"({"a": "1", "b": "2"})");  // an unchanged value writes nothing
  QLineEdit* addKey = cell("kvTable.Key.add.key");
  addKey->setFocus();
  QTest::keyClick(addKey, Qt::Key_Return);  // an empty key adds nothing
  EXPECT_TRUE(cell("kvTable.Key.add.value")->hasFocus());
  EXPECT_EQ(request->body, R"({"a": "1", "b": "2"})");
}

TEST_F(KeyValueEditorTest, AnAddToAnUnreadableObjectWritesOnlyTheNewEntryAndClearsTheAddCells) {
  request->body = "not json";
  f.render(editorScreen());
  typeInto(cell("kvTable.Key.add.key"), "k");
  typeInto(cell("kvTable.Key.add.value"), "v");
  submit(cell("kvTable.Key.add.key"));
  EXPECT_EQ(request->body, "{\n  \"k\": \"v\"\n}");
  EXPECT_EQ(cell("kvTable.Key.add.key")->text(), "");
  EXPECT_EQ(cell("kvTable.Key.add.value")->text(), "");
  EXPECT_EQ(cell("kvTable.Key_k.value")->text(), "v");
}

TEST_F(KeyValueEditorTest, TheAddRecordsItsStepsOnTheLabelsButton) {
  struct Case {
    std::string keyLabel;
    std::string clickTarget;
  };
  for (const Case& t : {Case{"Header", "core.button.click-add-header"}, Case{"Field", "core.button.click-add-body"},
                        Case{"My HEADERS", "core.button.click-add-header"}}) {
    SCOPED_TRACE(t.keyLabel);
    auto events = std::make_shared<EditorRecordingEvents>();
    f.view->state().setNodeEvents(events);
    request->body = "{}";
    f.render(editorScreen({{"keyLabel", t.keyLabel}}));
    typeInto(cell(keyValueAddCellId(t.keyLabel, false)), "k");
    typeInto(cell(keyValueAddCellId(t.keyLabel, true)), "v");
    events->steps.clear();
    submit(cell(keyValueAddCellId(t.keyLabel, true)));
    ASSERT_GE(events->steps.size(), 4u);
    // The submit's own step, then the add handler's three.
    const auto n = events->steps.size();
    EXPECT_EQ(events->steps[n - 3]["values"],
              Json({{"targetId", keyValueAddCellId(t.keyLabel, false)}, {"value", "k"}}));
    EXPECT_EQ(events->steps[n - 2]["values"],
              Json({{"targetId", keyValueAddCellId(t.keyLabel, true)}, {"value", "v"}}));
    EXPECT_EQ(events->steps[n - 1]["kind"], "click");
    EXPECT_EQ(events->steps[n - 1]["values"]["targetId"], t.clickTarget);
    EXPECT_EQ(events->steps[n - 1]["values"]["node"]["label"], "Add " + t.keyLabel);
    EXPECT_EQ(events->steps[n - 1]["values"]["notify"], true);
  }
}

TEST_F(KeyValueEditorTest, KeysThatFoldToOneCellIdKeepTheirOwnTexts) {
  request->body = R"({"Content-Type": "json", "Content Type": "form", "Content_Type": "text"})";
  f.render(editorScreen({{"keyLabel", "Header"}}));
  ASSERT_EQ(entryRows(), 3);
  EXPECT_EQ(at<QLineEdit>(0, 0)->text(), "Content-Type");
  EXPECT_EQ(at<QLineEdit>(1, 0)->text(), "Content Type");
  EXPECT_EQ(at<QLineEdit>(2, 0)->text(), "Content_Type");
  EXPECT_EQ(at<QLineEdit>(0, 1)->text(), "json");
  EXPECT_EQ(at<QLineEdit>(1, 1)->text(), "form");
  EXPECT_EQ(at<QLineEdit>(2, 1)->text(), "text");

  // Typing into one of them writes that entry alone.
  QLineEdit* second = at<QLineEdit>(1, 1);
  typeInto(second, "s");
  f.settle();
  EXPECT_EQ(request->body, "{\n  \"Content-Type\": \"json\",\n  \"Content Type\": \"forms\",\n  \"Content_Type\": \"text\"\n}");
  EXPECT_EQ(at<QLineEdit>(0, 1)->text(), "json");
  EXPECT_EQ(at<QLineEdit>(1, 1)->text(), "forms");
}

TEST_F(KeyValueEditorTest, ARowThatComesBackShowsItsDataNotAnOldEdit) {
  request->body = R"({"k": "v", "x": "1"})";
  f.render(editorScreen());
  QLineEdit* key = cell("kvTable.Key_k.key");
  key->selectAll();
  typeInto(key, "unsent");  // a key cell writes nothing until submitted
  f.view->setFocus();

  // The entry goes away (another editor, a plugin) and comes back with new data.
  request->body = R"({"x": "1"})";
  f.store.notify();
  f.settle();
  EXPECT_EQ(f.view->state().inputController("kvTable.Key_k.key"), nullptr);
  request->body = R"({"x": "1", "k": "w"})";
  f.store.notify();
  f.settle();
  EXPECT_EQ(cell("kvTable.Key_k.key")->text(), "k");
  EXPECT_EQ(cell("kvTable.Key_k.value")->text(), "w");
}

// A right click (which opens the inspect menu) focuses a cell without claiming it for typing: new data,
// such as an inspect edit of that very cell, still shows. A left click does claim it.
TEST_F(KeyValueEditorTest, ARightClickedCellStillShowsNewData) {
  request->body = R"({"k": "v"})";
  f.render(editorScreen());
  QApplication::setActiveWindow(f.window.get());
  QTest::mouseClick(cell("kvTable.Key_k.value"), Qt::RightButton, {}, QPoint(4, 4));
  request->body = R"({"k": "w"})";
  f.store.notify();
  f.settle();
  EXPECT_EQ(cell("kvTable.Key_k.value")->text(), "w");

  QTest::mouseClick(cell("kvTable.Key_k.value"), Qt::LeftButton, {}, QPoint(4, 4));
  request->body = R"({"k": "x"})";
  f.store.notify();
  f.settle();
  EXPECT_EQ(cell("kvTable.Key_k.value")->text(), "w");
}

TEST_F(KeyValueEditorTest, TypedCellTextsAreInTheUiStateUnderTheirCells) {
  request->body = R"({"X-Id": "7", "k": "v"})";
  f.render(editorScreen({{"keyLabel", "Header"}}));
  typeInto(cell("kvTable.Header.add.key"), "New");
  QLineEdit* id = at<QLineEdit>(0, 1);
  typeInto(id, "8");
  Json state = buildUiStateSnapshot(f.view->state());
  EXPECT_EQ(state["kvTable.Header.add.key"], Json({{"value", "New"}}));
  EXPECT_EQ(state["kvTable.Header_X%2DId.value"], Json({{"value", "78"}}));
  EXPECT_EQ(state["kvTable.Header_k.value"], Json({{"value", "v"}}));

  // A row no longer drawn leaves the state with its cells.
  request->body = R"({"k": "v"})";
  f.store.notify();
  f.settle();
  state = buildUiStateSnapshot(f.view->state());
  EXPECT_FALSE(state.contains("kvTable.Header_X%2DId.value"));
  EXPECT_FALSE(state.contains("kvTable.Header_X%2DId.key"));
  EXPECT_EQ(state["kvTable.Header.add.key"], Json({{"value", "New"}}));
}

// Typing into a cell of an editor bound to plugin data stores every key at once without rebuilding the
// view per key; once typing pauses the view is rebuilt, and the cell's record shows the typed value.
TEST_F(KeyValueEditorTest, TypingStoresEachKeyAtOnceAndRebuildsOnceTypingPauses) {
  f.store.pluginData = {{"kv", {{"obj", {{"name", "a"}, {"n", 2}}}}}};
  f.render({{"type", "column"},
            {"id", "root"},
            {"children", Json::array({{{"type", "keyValueEditor"}, {"id", "form"}, {"bind", "pluginData.kv.obj"}}})}});
  QLineEdit* name = cell("kvTable.Key_name.value");
  ASSERT_NE(name, nullptr);
  const int builds = f.view->buildCount();
  QApplication::setActiveWindow(f.window.get());
  name->setFocus();
  name->end(false);
  std::string typed = "a";
  for (const char* key : {"b", "c", "d"}) {
    QTest::keyClicks(name, key);
    QApplication::processEvents();
    typed += key;
    EXPECT_EQ(f.store.pluginData["kv"]["obj"]["name"], typed);
  }
  EXPECT_EQ(f.view->buildCount(), builds);
  EXPECT_EQ(f.store.pluginData["kv"]["obj"]["n"], 2);

  ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->buildCount() > builds; }, 5000));
  f.settle();
  EXPECT_EQ(cell("kvTable.Key_name.value"), name);
  EXPECT_TRUE(name->hasFocus());
  EXPECT_EQ(name->text(), "abcd");
  ASSERT_NE(f.record("kvTable.Key_name.value"), nullptr);
  EXPECT_EQ(textOf(*f.record("kvTable.Key_name.value"), "value"), "abcd");
}

// A view closed within the pause after typing still has the store tell its listeners of the typed value.
TEST_F(KeyValueEditorTest, AViewClosedWhileTypingStillHasTheStoreNotify) {
  f.store.pluginData = {{"kv", {{"obj", {{"name", "a"}}}}}};
  f.render({{"type", "column"},
            {"id", "root"},
            {"children", Json::array({{{"type", "keyValueEditor"}, {"id", "form"}, {"bind", "pluginData.kv.obj"}}})}});
  int notified = 0;
  f.store.addListener([&] { ++notified; }, f.window.get());
  typeInto(cell("kvTable.Key_name.value"), "b");
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(f.store.pluginData["kv"]["obj"]["name"], "ab");
  delete f.view;
  f.view = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] { return notified > 0; }, 2000));
}

// The action key walks down a grid taller than the screens built first: each next row has its cells
// by the time the focus gets there, and the panel scrolls them into view.
TEST_F(KeyValueEditorTest, TheActionKeyWalksDownPastTheRowsBuiltFirst) {
  constexpr int kRows = 300;
  constexpr int kWalk = 120;
  Json rows = Json::object();
  for (int i = 0; i < kRows; ++i) rows["k" + std::to_string(i)] = "v" + std::to_string(i);
  f.store.pluginData = {{"kv", {{"obj", rows}}}};
  f.render({{"type", "panel"},
            {"id", "root"},
            {"children", Json::array({{{"type", "keyValueEditor"}, {"id", "form"}, {"bind", "pluginData.kv.obj"}}})}});
  ASSERT_EQ(at<QLineEdit>(kWalk, 1), nullptr);
  QLineEdit* first = cell("kvTable.Key_k0.value");
  ASSERT_NE(first, nullptr);
  QApplication::setActiveWindow(f.window.get());
  first->setFocus();
  for (int i = 0; i < 2 * kWalk; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    f.settle();
  }
  QLineEdit* reached = cell("kvTable.Key_k" + std::to_string(kWalk) + ".value");
  ASSERT_NE(reached, nullptr);
  EXPECT_TRUE(reached->hasFocus());
  EXPECT_FALSE(reached->visibleRegion().isEmpty());
  EXPECT_EQ(f.store.pluginData["kv"]["obj"], rows);
}

TEST(KeyValueCellIds, FoldedTargetIdsAndInjectiveControllerKeys) {
  EXPECT_EQ(keyValueCellTargetId("Header", "Content Type", true), "kvTable.Header_Content_Type.value");
  EXPECT_EQ(keyValueCellTargetId("Header", "Content-Type", true), "kvTable.Header_Content_Type.value");
  EXPECT_EQ(keyValueCellTargetId("My Label", "a  b", false), "kvTable.My_Label_a_b.key");
  EXPECT_EQ(keyValueCellControllerKey("Header", "Content_Type", true), "kvTable.Header_Content_Type.value");
  EXPECT_EQ(keyValueAddCellId("My Label", false), "kvTable.My Label.add.key");
  std::set<std::string> keys;
  for (const char* key : {"Content-Type", "Content Type", "Content_Type", "Content%2DType", "Content--Type", "Ä", "é"})
    keys.insert(keyValueCellControllerKey("Header", key, true));
  EXPECT_EQ(keys.size(), 7u);
}

TEST(KeyValueRename, KeepsOrderAndMergesOntoAnExistingKey) {
  const Json source = Json::parse(R"({"a": 1, "b": "x", "c": [true]})");
  struct Case {
    const char* name;
    std::string from, to;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"in place", "b", "z", R"({"a":1,"z":"x","c":[true]})"},
      {"trimmed", "a", "  y ", R"({"y":1,"b":"x","c":[true]})"},
      {"onto an existing key", "a", "c", R"({"b":"x","c":1})"},
      {"blank", "a", " ", R"({"a":1,"b":"x","c":[true]})"},
      {"unchanged", "a", "a", R"({"a":1,"b":"x","c":[true]})"},
      {"an absent key gives an empty text last", "q", "r", R"({"a":1,"b":"x","c":[true],"r":""})"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(keyValueRenamed(source, t.from, t.to).dump(), t.expected);
  }
}

// Typing into a value cell while the store notifies, a new definition arrives and the runtime
// registry changes keeps the same cell with its focus, text and caret, in every kind of view.
class KeyValueTypingTest : public ::testing::TestWithParam<StudioViewRole> {};

TEST_P(KeyValueTypingTest, ACellKeepsFocusTextAndCaretAcrossRebuilds) {
  test::TempSupportDir support;
  test::StudioFixture f(QSize(700, 400), GetParam());
  f.store.pluginData = {{"kv", {{"obj", {{"name", "abcd"}, {"n", 2}}}}}};
  auto screen = [](const std::string& title) {
    return Json{{"type", "column"},
                {"id", "root"},
                {"children", Json::array({{{"type", "text"}, {"id", "title"}, {"value", title}},
                                          {{"type", "keyValueEditor"}, {"id", "ed"}, {"bind", "pluginData.kv.obj"}}})}};
  };
  f.render(screen("First"));
  auto* edit = qobject_cast<QLineEdit*>(f.control("kvTable.Key_name.value"));
  ASSERT_NE(edit, nullptr);
  QApplication::setActiveWindow(f.window.get());
  edit->setFocus();
  edit->setCursorPosition(2);
  QTest::keyClicks(edit, "X");
  EXPECT_EQ(f.store.pluginData["kv"]["obj"]["name"], "abXcd");

  f.store.notify();
  f.view->setRoot(screen("Second"));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  f.registry().setOverride("title", {{"value", "Overridden"}});
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QTest::keyClicks(edit, "Y");
  f.store.notify();
  f.settle();

  EXPECT_EQ(qobject_cast<QLineEdit*>(f.control("kvTable.Key_name.value")), edit);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->text(), "abXYcd");
  EXPECT_EQ(edit->cursorPosition(), 4);
  EXPECT_EQ(f.store.pluginData["kv"]["obj"], Json({{"name", "abXYcd"}, {"n", 2}}));
}

INSTANTIATE_TEST_SUITE_P(Views, KeyValueTypingTest,
                         ::testing::Values(StudioViewRole::main, StudioViewRole::modal, StudioViewRole::drawer),
                         [](const auto& info) {
                           switch (info.param) {
                             case StudioViewRole::main: return std::string("Main");
                             case StudioViewRole::modal: return std::string("Modal");
                             default: return std::string("Drawer");
                           }
                         });


// A grid of thousands of rows bound to plugin data in a scrolling panel, first shown small: the rows
// added to the shown grid get cells when scrolled to and are laid out in order; typing into row
// 4,000, adding a row and removing one reach the object.
TEST_F(KeyValueEditorTest, ALargeGridTakesTypingAddingAndRemoving) {
  constexpr int kRows = 4000;
  f.store.pluginData = {{"kv", {{"obj", {{"only", "x"}}}}}};
  const Json screen{{"type", "panel"},
                    {"id", "root"},
                    {"children", Json::array({{{"type", "keyValueEditor"}, {"id", "form"}, {"bind", "pluginData.kv.obj"}}})}};
  f.render(screen);
  ASSERT_TRUE(cell("kvTable.Key_only.value") && cell("kvTable.Key_only.value")->isVisible());

  Json rows = Json::object();
  for (int i = 0; i < kRows; ++i) rows["k" + std::to_string(i)] = i;
  f.store.pluginData = {{"kv", {{"obj", rows}}}};
  f.store.notify();
  f.settle();
  ASSERT_EQ(entryRows(), kRows);
  EXPECT_EQ(at<QLineEdit>(kRows - 1, 0), nullptr);  // far rows have no cells before they are scrolled to
  for (int i : {0, 1, kRows / 2, kRows - 1}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(scrollToRow(i));
    QLineEdit* key = at<QLineEdit>(i, 0);
    QLineEdit* value = at<QLineEdit>(i, 1);
    ASSERT_TRUE(key && value);
    EXPECT_TRUE(key->isVisible() && value->isVisible() && at<QToolButton>(i, 2)->isVisible());
    EXPECT_EQ(value->text(), QString::number(i));
    EXPECT_EQ(value->y(), key->y());
    if (i > 0) EXPECT_GT(key->y(), at<QLineEdit>(i - 1, 0)->y());
  }

  // Typing into row 4,000 keeps that cell, its focus and every letter; the other rows keep their types.
  QLineEdit* typed = cell("kvTable.Key_k3999.value");
  ASSERT_NE(typed, nullptr);
  typeInto(typed, "ab");
  f.settle();
  EXPECT_EQ(cell("kvTable.Key_k3999.value"), typed);
  EXPECT_TRUE(typed->hasFocus());
  EXPECT_EQ(typed->text(), "3999ab");
  const Json& object = f.store.pluginData["kv"]["obj"];
  EXPECT_EQ(object["k3999"], "3999ab");
  EXPECT_EQ(object["k3998"], 3998);
  EXPECT_EQ(object.size(), static_cast<size_t>(kRows));

  // An added row goes last and is shown; a removed row leaves the grid.
  typeInto(cell("kvTable.Key.add.key"), "added");
  typeInto(cell("kvTable.Key.add.value"), "v");
  submit(cell("kvTable.Key.add.value"));
  ASSERT_EQ(entryRows(), kRows + 1);
  EXPECT_EQ(f.store.pluginData["kv"]["obj"]["added"], "v");
  ASSERT_TRUE(scrollToRow(kRows));
  EXPECT_TRUE(at<QLineEdit>(kRows, 1)->isVisible());
  EXPECT_EQ(at<QLineEdit>(kRows, 1)->text(), "v");
  at<QToolButton>(0, 2)->click();
  f.settle();
  ASSERT_EQ(entryRows(), kRows);
  EXPECT_FALSE(f.store.pluginData["kv"]["obj"].contains("k0"));
  EXPECT_EQ(at<QLineEdit>(0, 0)->text(), "k1");
  EXPECT_EQ(f.store.pluginData["kv"]["obj"]["k3999"], "3999ab");
}

}  // namespace
}  // namespace korvane
