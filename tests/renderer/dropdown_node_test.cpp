// Dropdowns on a real studio view: the bound value (with the method's "GET" default) and the tab
// revision drive the shown choice, the choice rules (`items` before `options`, numbers as texts, the
// no-items warning), the compact look, and a user's choice running the change action; rebuilds keep
// the same combo box and never run it.
#include "studio_fixture.h"

#include "core/support_directory.h"
#include "core/tasks.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "renderer/dropdown_node.h"
#include "renderer/node_values.h"
#include "support/temp_support_dir.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

// The column keeps the id "root" in every render, so a later render updates the existing tree and
// the tests can expect the same combo box back.
Json screen(Json dropdown) {
  return {{"type", "column"}, {"id", "root"}, {"children", Json::array({std::move(dropdown)})}};
}

// The texts in list order, as the user would read them in the menu.
QStringList choicesOf(const QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

// Keeps the action maps that reach the node action handler instead of running them.
class RecordingNodeActions final : public NodeActionRunner {
 public:
  // Keeps a reference, so the vector has to live as long as choices can still run actions.
  explicit RecordingNodeActions(std::vector<Json>& actions) : actions_(actions) {}
  // Not a coroutine itself: the action is stored as soon as the call is made, whether or not the
  // caller awaits the task. The dialog handle and the flag are ignored.
  QCoro::Task<> runNodeAction(Json action, std::optional<DialogHandle>, bool) override {
    actions_.push_back(std::move(action));
    // The lambda captures nothing, so its task cannot refer to a closure that is already gone.
    return []() -> QCoro::Task<> { co_return; }();
  }

 private:
  std::vector<Json>& actions_;
};

class DropdownNodeTest : public ::testing::Test {
 protected:
  // Records the actions that choices run instead of running them.
  void recordActions() {
    // Swaps the runner in the view's services, so a test calls this before the first choice it
    // wants recorded.
    studioServicesOf(f.view->state())->nodeActions = std::make_shared<RecordingNodeActions>(actions);
  }
  // The control found by id is a box around a label and the combo, hence the second search. Null
  // when the box is not drawn.
  QComboBox* combo(const std::string& id = "dd") {
    QWidget* box = f.control(id);
    return box ? box->findChild<QComboBox*>() : nullptr;
  }
  // The user picks the next choice with the keyboard.
  void chooseNext(QComboBox* c) {
    // On a closed combo, Down moves to the next entry, and Qt treats it as a choice by the user,
    // unlike a selection set from code.
    QTest::keyClick(c, Qt::Key_Down);
    QApplication::processEvents();
    f.settle();
  }

  // Declared before the studio, so the temporary directory exists before the studio starts and is
  // removed only after it is gone.
  test::TempSupportDir support;
  StudioFixture f{QSize(500, 300)};
  std::vector<Json> actions;
};

TEST_F(DropdownNodeTest, MethodPickerShowsGetAndFollowsTheActiveRequest) {
  // GET is deliberately not the first item: showing it proves the method's default, since the
  // fallback for an unknown value would show POST.
  f.render(screen({{"type", "dropdown"}, {"id", "dd"}, {"bind", "activeRequest.method"}, {"items", {"POST", "GET", "PUT"}}}));
  QComboBox* c = combo();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->currentText(), "GET");  // no active request

  // A tab switch replaces the active request without a store notification; the revision rebuilds.
  auto request = std::make_shared<RequestRecord>();
  request->method = "PUT";
  f.store.activeRequest = request;
  f.view->state().raiseRequestTabRevision();
  f.settle();
  EXPECT_EQ(c->currentText(), "PUT");
  // Compares pointers: the revision must update the existing combo, not build a new one.
  EXPECT_EQ(combo(), c);

  // A method that is not a choice shows the first one and is not written back.
  request->method = "PATCH";
  f.view->state().raiseRequestTabRevision();
  f.settle();
  EXPECT_EQ(c->currentText(), "POST");
  EXPECT_EQ(request->method, "PATCH");
}

// Each case renders over the previous one under the same id, so switching between the warning and
// the list is covered too.
TEST_F(DropdownNodeTest, ChoicesAndWarning) {
  struct Case {
    const char* name;
    Json node;
    QStringList choices;  // empty: the warning is shown
    QString shown;        // the selected choice, or the warning text
  };
  const QString warning = dropdownNoItemsText("dd");
  // A null `items` lets `options` through, but any other value that is not a list blocks them and
  // leads to the warning. For the shown choice, a bound value that is not empty comes first, then
  // `value`, then the first item.
  const std::vector<Case> cases{
      {"numbers are shown as texts", {{"items", {1, 2, 3}}, {"value", 2}}, {"1", "2", "3"}, "2"},
      {"options when items is absent", {{"options", {"a", "b"}}, {"value", "b"}}, {"a", "b"}, "b"},
      {"null items count as absent", {{"items", nullptr}, {"options", {"a", "b"}}}, {"a", "b"}, "a"},
      {"items that are not a list hide options", {{"items", "a,b"}, {"options", {"a", "b"}}}, {}, warning},
      {"an empty list", {{"items", Json::array()}}, {}, warning},
      {"an unknown value shows the first choice", {{"items", {"x", "y"}}, {"value", "z"}}, {"x", "y"}, "x"},
      {"the bound value wins over value", {{"items", {"x", "y"}}, {"value", "x"}, {"bind", "pluginData.p.v"}}, {"x", "y"}, "y"},
      {"an empty bound value falls back to value", {{"items", {"x", "y"}}, {"value", "y"}, {"bind", "pluginData.p.none"}}, {"x", "y"}, "y"},
  };
  // Gives the bound cases their data: p.v holds "y" and so beats the value "x", while p.none does
  // not exist and leaves the choice to `value`.
  f.store.pluginData = {{"p", {{"v", "y"}}}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Json node = t.node;
    node["type"] = "dropdown";
    node["id"] = "dd";
    f.render(screen(node));
    QWidget* box = f.control("dd");
    ASSERT_NE(box, nullptr);
    // The box holds the label and the combo in both states; only their visibility tells which one
    // is in use.
    auto* label = box->findChild<QLabel*>();
    QComboBox* c = combo();
    if (t.choices.isEmpty()) {
      EXPECT_TRUE(label->isVisible());
      EXPECT_FALSE(c->isVisible());
      EXPECT_EQ(label->text(), t.shown);
      EXPECT_EQ(box->layout()->contentsMargins().top(), 8);
      EXPECT_EQ(label->palette().color(QPalette::WindowText), themeSetupOf(box).danger);
    } else {
      EXPECT_FALSE(label->isVisible());
      EXPECT_EQ(choicesOf(c), t.choices);
      EXPECT_EQ(c->currentText(), t.shown);
    }
  }
  EXPECT_EQ(f.store.pluginData["p"], Json({{"v", "y"}}));  // showing never writes
}

TEST_F(DropdownNodeTest, CompactAndSearchableLook) {
  struct Case {
    const char* name;
    Json extra;
    int margin;
    int menuLimit;  // 0: every choice fits
  };
  // A small numeric height, on the node or in its style, removes the margin and limits the menu to
  // 180 pixels. An explicit marginY replaces the margin alone, so the limit of 180 stays. Height
  // "24" as text has no effect, and a searchable menu gets 260.
  const std::vector<Case> cases{
      {"compact", {{"height", 24}}, 0, 180},
      {"compact height in style", {{"style", {{"height", 20}}}}, 0, 180},
      {"tall", {{"height", 40}}, 3, 0},
      {"no height", Json::object(), 3, 0},
      {"explicit margin", {{"height", 24}, {"marginY", 5}}, 5, 180},
      {"height as text is not a number", {{"height", "24"}}, 3, 0},
      {"searchable", {{"searchable", true}}, 3, 260},
  };
  Json items = Json::array();
  for (int i = 0; i < 40; ++i) items.push_back("choice " + std::to_string(i));
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Json node = t.extra;
    // The shared keys are merged over the extras, so every case has the same type, id and forty
    // items.
    node.update(Json{{"type", "dropdown"}, {"id", "dd"}, {"items", items}});
    f.render(screen(node));
    QComboBox* c = combo();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(f.control("dd")->layout()->contentsMargins().top(), t.margin);
    EXPECT_EQ(f.control("dd")->layout()->contentsMargins().bottom(), t.margin);
    // sizeHintForRow gives -1 when there is no such row; the floor of 1 keeps the products below
    // meaningful.
    const int row = std::max(1, c->view()->sizeHintForRow(0));
    if (t.menuLimit) {
      // The two checks together demand the largest whole number of rows that fits. With rows of 17
      // pixels and a limit of 180, ten rows take 170 and pass, and eleven would take 187.
      EXPECT_LE(c->maxVisibleItems() * row, t.menuLimit);
      EXPECT_GE((c->maxVisibleItems() + 1) * row, t.menuLimit);
    } else {
      // Without a limit all forty choices must be visible without scrolling.
      EXPECT_GE(c->maxVisibleItems(), 40);
    }
    // Only a numeric height on the node itself is compared with the drawn one; "24" as text and a
    // height inside style are left out.
    if (node.contains("height") && node["height"].is_number())
      EXPECT_EQ(c->height(), node["height"].get<int>());
  }
}

TEST_F(DropdownNodeTest, SearchableFieldFiltersByContainedText) {
  f.render(screen({{"type", "dropdown"}, {"id", "dd"}, {"searchable", true}, {"items", {"alpha", "beta", "gamma"}}, {"value", "beta"}}));
  QComboBox* c = combo();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->isEditable());
  EXPECT_EQ(c->lineEdit()->placeholderText(), "Search");
  EXPECT_EQ(c->currentText(), "beta");
  ASSERT_NE(c->completer(), nullptr);
  // Asks the completer directly, without a popup. "mm" occurs only inside "gamma" and starts no
  // item, so a match proves that the filter looks for contained text.
  c->completer()->setCompletionPrefix("mm");
  EXPECT_EQ(c->completer()->completionCount(), 1);
  EXPECT_EQ(c->completer()->currentCompletion(), "gamma");

  // Rendered again with a hint: the placeholder changes from the default on the same combo.
  f.render(screen({{"type", "dropdown"}, {"id", "dd"}, {"searchable", true}, {"hintText", "Find"}, {"items", {"alpha"}}}));
  EXPECT_EQ(combo(), c);
  EXPECT_EQ(c->lineEdit()->placeholderText(), "Find");
}

TEST_F(DropdownNodeTest, ChoiceRunsTheChangeCommandOrTheOnChangeMap) {
  recordActions();
  struct Case {
    const char* name;
    Json keys;
    Json expected;  // null: nothing runs
  };
  // Order of precedence: changeCommand, onChangeCommand, then the onChange map. Commands are
  // trimmed, so " x.changed " runs as "x.changed" and "  " counts as absent. In the payload of
  // onChange, the key own survives, but the value "old" is replaced by the chosen "b".
  const std::vector<Case> cases{
      {"changeCommand wins over onChange",
       {{"changeCommand", " x.changed "}, {"onChangeCommand", "y"}, {"onChange", {{"command", "z"}}}},
       {{"command", "x.changed"}, {"payload", {{"value", "b"}, {"id", "dd"}, {"bind", "pluginData.p.v"}}}}},
      {"onChangeCommand wins over onChange",
       {{"onChangeCommand", "y"}, {"onChange", {{"command", "z"}}}},
       {{"command", "y"}, {"payload", {{"value", "b"}, {"id", "dd"}, {"bind", "pluginData.p.v"}}}}},
      {"onChange payload keeps its own keys",
       {{"onChange", {{"action", "setPluginData"}, {"payload", {{"own", 1}, {"value", "old"}}}}}},
       {{"action", "setPluginData"}, {"payload", {{"own", 1}, {"value", "b"}, {"id", "dd"}, {"bind", "pluginData.p.v"}}}}},
      {"a blank command falls through to onChange",
       {{"changeCommand", "  "}, {"onChange", {{"command", "z"}}}},
       {{"command", "z"}, {"payload", {{"value", "b"}, {"id", "dd"}, {"bind", "pluginData.p.v"}}}}},
      {"nothing to run", Json::object(), nullptr},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // The vector is shared by all cases, and leftovers would break the count of one.
    actions.clear();
    // Back to "a" for each case, so that one step down always chooses "b".
    f.store.pluginData = {{"p", {{"v", "a"}}}};
    Json node = t.keys;
    node.update(Json{{"type", "dropdown"}, {"id", "dd"}, {"bind", "pluginData.p.v"}, {"items", {"a", "b"}}});
    f.render(screen(node));
    QComboBox* c = combo();
    ASSERT_NE(c, nullptr);
    chooseNext(c);
    // The bound value is written in every case, even when there is no action to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store.pluginData["p"]["v"] == "b"; }, 20000));
    if (t.expected.is_null()) {
      EXPECT_TRUE(actions.empty());
    } else {
      // The action may run some time after the value is stored, so it gets a wait of its own.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.empty(); }, 20000));
      ASSERT_EQ(actions.size(), 1u);
      EXPECT_EQ(actions[0], t.expected);
    }
  }
}

TEST_F(DropdownNodeTest, ChoosingTheMethodIsStoredAndRebuildsKeepTheComboQuiet) {
  recordActions();
  auto request = std::make_shared<RequestRecord>();
  request->method = "GET";
  f.store.activeRequest = request;
  const Json node{{"type", "dropdown"}, {"id", "methodDropdown"}, {"bind", "activeRequest.method"},
                  {"items", {"GET", "POST"}}, {"value", "GET"}, {"changeCommand", "m.changed"}};
  f.render(screen(node));
  QComboBox* c = combo("methodDropdown");
  ASSERT_NE(c, nullptr);

  // Rebuilds (store notifications, a new definition, a changed value) update the same combo quietly.
  f.store.notify();
  f.settle();
  f.render(screen(node));
  // The record is changed in place, so the combo learns of it only through the notification that
  // follows.
  request->method = "POST";
  f.store.notify();
  f.settle();
  EXPECT_EQ(combo("methodDropdown"), c);
  EXPECT_EQ(c->currentText(), "POST");
  request->method = "GET";
  f.store.notify();
  f.settle();
  EXPECT_EQ(c->currentText(), "GET");
  // The selection went from GET to POST and back through rebuilds alone. Had one of these counted
  // as a choice, an action would be recorded here.
  EXPECT_TRUE(actions.empty());

  chooseNext(c);
  ASSERT_TRUE(QTest::qWaitFor([&] { return actions.size() == 1; }, 20000));
  EXPECT_EQ(f.store.activeRequest->method, "POST");
  EXPECT_EQ(actions[0]["command"], "m.changed");
  EXPECT_EQ(combo("methodDropdown"), c);
  EXPECT_EQ(c->currentText(), "POST");
  // The state is saved some time after the choice, so the file is opened afresh on every try until
  // the method appears in it as a quoted string.
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        QFile state(appStateFile());
        return state.open(QIODevice::ReadOnly) && state.readAll().contains("\"POST\"");
      },
      3000));
  f.settle();
  // The choice itself causes updates as well, and these must not run the change action a second
  // time.
  EXPECT_EQ(actions.size(), 1u);
}

TEST_F(DropdownNodeTest, ChoosingFromTheSearchMenuRunsTheChange) {
  recordActions();
  f.store.pluginData = {{"p", {{"v", "alpha"}}}};
  f.render(screen({{"type", "dropdown"}, {"id", "dd"}, {"searchable", true}, {"bind", "pluginData.p.v"},
                   {"items", {"alpha", "beta", "gamma"}}, {"changeCommand", "picked"}}));
  QComboBox* c = combo();
  ASSERT_NE(c, nullptr);
  QCompleter* completer = c->completer();
  ASSERT_NE(completer, nullptr);
  completer->setCompletionPrefix("mm");
  ASSERT_EQ(completer->completionCount(), 1);
  // The index belongs to the filtered list, where "gamma" is row 0, though it is row 2 of the
  // items. Taking the row as an item number would choose "alpha".
  emit completer->activated(completer->completionModel()->index(0, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.empty(); }, 2000));
  EXPECT_EQ(f.store.pluginData["p"]["v"], "gamma");
  EXPECT_EQ(actions[0]["payload"]["value"], "gamma");
}

// While the field has focus, its text belongs to the user; the bound value may take over only once
// the focus has left.
TEST_F(DropdownNodeTest, TheSearchTextBeingTypedSurvivesARebuild) {
  f.store.pluginData = {{"p", {{"v", "alpha"}}}};
  const Json node{{"type", "dropdown"}, {"id", "dd"}, {"searchable", true}, {"bind", "pluginData.p.v"},
                  {"items", {"alpha", "beta", "gamma"}}};
  f.render(screen(node));
  QComboBox* c = combo();
  ASSERT_NE(c, nullptr);
  // A widget receives keyboard focus only in the active window, and the focus is what this test
  // depends on.
  QApplication::setActiveWindow(f.window.get());
  c->lineEdit()->setFocus();
  // Selected so that the typing replaces "alpha" instead of adding to it.
  c->lineEdit()->selectAll();
  QTest::keyClicks(c->lineEdit(), "gam");
  // The bound value changes elsewhere while the user is still typing.
  f.store.pluginData = {{"p", {{"v", "beta"}}}};
  f.store.notify();
  f.settle();
  EXPECT_EQ(combo(), c);
  // The rebuild for "beta" must leave both the text and the cursor behind the third letter, or the
  // next key would land in the wrong place.
  EXPECT_EQ(c->lineEdit()->text(), "gam");
  EXPECT_EQ(c->lineEdit()->cursorPosition(), 3);
  // Unfocused, the field shows the selected choice again.
  f.view->setFocus();
  f.store.notify();
  f.render(screen(node));
  // A third value, neither typed nor shown before, so the final check can pass only if the field
  // really follows the binding again.
  f.store.pluginData = {{"p", {{"v", "gamma"}}}};
  f.store.notify();
  f.settle();
  EXPECT_EQ(c->lineEdit()->text(), "gamma");
}

TEST_F(DropdownNodeTest, TheUnderlineIsDrawnBelowThePicker) {
  f.render(screen({{"type", "dropdown"}, {"id", "dd"}, {"items", {"a", "b"}},
                   {"style", {{"underline", true}, {"underlineColor", "#ff0000"}}}}));
  QWidget* box = f.control("dd");
  ASSERT_NE(box, nullptr);
  const QImage shot = f.window->grab().toImage();
  // The picture covers the whole window, so the box's corner is translated into window coordinates
  // before scanning.
  const QPoint origin = box->mapTo(f.window.get(), QPoint(0, 0));
  int redRows = 0;
  // Walks down one column of pixels through the middle of the box and two rows past its lower
  // edge. For a box at y = 10 with height 40, that is rows 10 to 51.
  for (int y = origin.y(); y < origin.y() + box->height() + 2; ++y)
    if (shot.pixelColor(origin.x() + box->width() / 2, y) == QColor(Qt::red)) ++redRows;
  // Exactly one red row: the line is there, is one pixel thick and is not drawn twice.
  EXPECT_EQ(redRows, 1);
}

}  // namespace
}  // namespace korvane
