// The Qt dialogs of plugin forms and of the plugin data editor, answered by pressing their buttons:
// the controls each field type gets, edits reaching the form state, rows added and deleted, the form
// buttons as UI targets of the view, and the editor's rows, raw JSON and answers.
#include "commands/plugin_form_dialog.h"
#include "commands/variables_editor_dialog.h"

#include "commands/studio_action_wiring.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"
#include "fake_studio.h"
#include "support/await_task.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// Matches the exact text and returns the first hit or null. Hidden buttons are found too, which
// the visibility checks rely on, while tool buttons are a different class and are not.
QPushButton* formsButtonNamed(QDialog* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

bool showsText(QDialog* dialog, const QString& text) {
  // isHidden looks at the label's own flag, so a label still counts when it is merely inside a
  // parent that is not on screen.
  for (auto* label : dialog->findChildren<QLabel*>())
    if (label->text() == text && !label->isHidden()) return true;
  return false;
}

// Lets deleteLater and redraws run.
void settle() {
  // processEvents alone may leave objects passed to deleteLater alive, so those deletions are
  // delivered explicitly. Otherwise a later findChildren could still return removed rows.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

class FormDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    window.show();
    // Connected before any form opens, because this signal is how a test gets hold of the dialog.
    QObject::connect(forms.get(), &QtFormDialogs::formOpened, [this](QDialog* d) { dialog = d; });
  }
  void TearDown() override {
    // Closes a form left open when a test stops early at a failed assertion. The QPointer is null
    // if the dialog has already been deleted.
    if (dialog) dialog->done(QDialog::Rejected);
    settle();
  }
  // The task starts running at once, so the dialog is open when this returns and the task finishes
  // later with the answer. The action must be one that formSetup accepts, since the result is
  // dereferenced unchecked. Each call replaces the state, which the test shares with the dialog.
  QCoro::Task<bool> open(const Json& action) {
    std::optional<FormSetup> setup = formSetup(action);
    state = std::make_shared<FormState>(buildFormState(*setup));
    return forms->showForm(*setup, state);
  }

  QWidget window;
  std::shared_ptr<QtFormDialogs> forms = std::make_shared<QtFormDialogs>(&window, nullptr);
  std::shared_ptr<FormState> state;
  QPointer<QDialog> dialog;
};

// Covers the supported field types together with a select without options and an unknown type,
// both of which show a message in place of a control. The widgets are found by object name,
// "formField." plus the field's name.
TEST_F(FormDialogTest, EachFieldTypeGetsItsControlAndEditsReachTheState) {
  auto shown = open({{"title", "Settings"},
                     {"submitCommand", "s.save"},
                     {"submitText", "Apply"},
                     {"fields", Json::array({{{"name", "t"}, {"label", "Title"}, {"value", "x"}},
                                             {{"name", "n"}, {"type", "number"}},
                                             {{"name", "c"}, {"type", "checkbox"}, {"label", "On"}},
                                             {{"name", "s"}, {"type", "select"}, {"options", {"a", "b"}}},
                                             {{"name", "e"}, {"type", "select"}, {"label", "Empty"}},
                                             {{"name", "d"}, {"type", "date"}},
                                             {{"name", "h"}, {"type", "hidden"}},
                                             {{"name", "m"}, {"type", "mapEditor"}, {"addText", "More"}}})}});
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Settings");
  EXPECT_TRUE(showsText(dialog, "No options supplied for: Empty"));
  EXPECT_TRUE(showsText(dialog, "Unsupported field type: date"));
  EXPECT_TRUE(showsText(dialog, "No entries added"));
  auto* area = dialog->findChild<QScrollArea*>();
  // The action gives no width or height, so this is the default size.
  EXPECT_EQ(area->size(), QSize(620, 420));

  dialog->findChild<QLineEdit*>("formField.t")->setText("typed");
  dialog->findChild<QCheckBox*>("formField.c")->setChecked(true);
  dialog->findChild<QComboBox*>("formField.s")->setCurrentIndex(1);

  // Two rows added, the first deleted: the second keeps its own texts.
  formsButtonNamed(dialog, "More")->click();
  settle();
  formsButtonNamed(dialog, "More")->click();
  settle();
  // Both rows are looked up after the second redraw, since adding a row may rebuild the earlier
  // ones.
  auto rows = dialog->findChildren<QLineEdit*>("formRowKey");
  ASSERT_EQ(rows.size(), 2);
  rows[0]->setText("first");
  rows[1]->setText("second");
  dialog->findChildren<QLineEdit*>("formRowValue")[1]->setText("2");
  // Deleting row 0 must leave "second" paired with "2". The rows are searched again afterwards
  // because the old pointers may refer to deleted widgets.
  dialog->findChildren<QToolButton*>("formRowDelete")[0]->click();
  settle();
  rows = dialog->findChildren<QLineEdit*>("formRowKey");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->text(), "second");

  formsButtonNamed(dialog, "Apply")->click();
  EXPECT_TRUE(awaitTask(std::move(shown)));
  // Only "n" is described here, to show that a number field left empty collects as "" and not as
  // 0.
  const Json values = collectFormValues(*state, Json::array({{{"name", "n"}, {"type", "number"}}}));
  // The comparison is on dumped text, so order matters: the values come out grouped by kind, with
  // "d" ahead of "c", and not in the order of the fields. The unsupported date still yields "",
  // and the hidden field without a value yields null.
  EXPECT_EQ(values.dump(), R"({"t":"typed","n":"","d":"","c":true,"s":"b","e":"","h":null,"m":{"second":"2"}})");
}

// Without a submitCommand the submit button, labelled "Save" by default, is disabled. Pressing
// Cancel and rejecting the dialog both answer false.
TEST_F(FormDialogTest, CancelAnswersFalseAndWithoutCommandSubmitIsDisabled) {
  auto shown = open({{"fields", Json::array()}, {"width", "700"}});
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Plugin Form");
  EXPECT_FALSE(formsButtonNamed(dialog, "Save")->isEnabled());
  formsButtonNamed(dialog, "Cancel")->click();
  EXPECT_FALSE(awaitTask(std::move(shown)));

  auto closed = open({{"fields", Json::array()}, {"submitCommand", "x"}});
  dialog->reject();  // closed another way: no positive answer either
  EXPECT_FALSE(awaitTask(std::move(closed)));
}

// Given a view's state, the form registers its buttons in the shared target registry, so the
// view's hidden flags apply to them both while the form is open and when it opens.
TEST(FormDialogTargets, ButtonsAreTargetsOfTheViewAndHideWithThem) {
  WorkspaceStore store;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  window.show();
  QtFormDialogs forms(&window, &view->state());
  QPointer<QDialog> dialog;
  QObject::connect(&forms, &QtFormDialogs::formOpened, [&](QDialog* d) { dialog = d; });
  const Json action{{"fields", Json::array()}, {"submitCommand", "x"}, {"submitText", "Go"}};

  auto shown = forms.showForm(*formSetup(action), std::make_shared<FormState>());
  ASSERT_NE(dialog, nullptr);
  const Json* submit = TargetRegistry::instance().record("pluginFormSubmitButton");
  ASSERT_NE(submit, nullptr);
  EXPECT_EQ(textOf(*submit, "label"), "Go");
  EXPECT_NE(TargetRegistry::instance().record("pluginFormCancelButton"), nullptr);
  // The target's context must be the actual button widget, not just a record carrying the same
  // label.
  EXPECT_EQ(TargetRegistry::instance().targetContexts["pluginFormSubmitButton"].data(), formsButtonNamed(dialog, "Go"));
  // Hidden while the form is open: gone after the view's next build.
  QSignalSpy built(view, &StudioView::built);
  // Setting the flag does not change the button directly; the change arrives with the view's next
  // build, so the test waits for that signal, up to five seconds, before looking.
  view->state().runtimeUiRegistry().setHidden("pluginFormCancelButton", true);
  ASSERT_TRUE(built.wait(5000));
  EXPECT_TRUE(formsButtonNamed(dialog, "Cancel")->isHidden());
  view->state().runtimeUiRegistry().setHidden("pluginFormCancelButton", false);
  ASSERT_TRUE(built.wait(5000));
  EXPECT_FALSE(formsButtonNamed(dialog, "Cancel")->isHidden());
  formsButtonNamed(dialog, "Go")->click();
  EXPECT_TRUE(awaitTask(std::move(shown)));

  // Set before the form opens, so the button must be hidden from the start, with no build to wait
  // for.
  view->state().runtimeUiRegistry().setHidden("pluginFormSubmitButton", true);
  auto hidden = forms.showForm(*formSetup(action), std::make_shared<FormState>());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(formsButtonNamed(dialog, "Go")->isHidden());
  formsButtonNamed(dialog, "Cancel")->click();
  EXPECT_FALSE(awaitTask(std::move(hidden)));
  // Lets the closed dialogs be deleted while the window and the forms object still exist.
  settle();
}

class EditorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show();
    // Dialogs are kept in the order they open, so with the raw JSON dialog on top the editor is at
    // 0 and the raw dialog at 1.
    QObject::connect(dialogs.get(), &QtVariablesEditorDialogs::dialogOpened, [this](QDialog* d) { opened.push_back(d); });
  }
  void TearDown() override {
    for (auto& d : opened)
      if (d) d->done(QDialog::Rejected);
    settle();
  }
  QWidget window;
  std::shared_ptr<QtVariablesEditorDialogs> dialogs = std::make_shared<QtVariablesEditorDialogs>(&window);
  std::vector<QPointer<QDialog>> opened;
};

TEST_F(EditorDialogTest, RowsEditAddDeleteAndSave) {
  auto session = std::make_shared<VariablesEditorSession>();
  session->working = {{"name", "Dev"}};
  session->rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  auto shown = dialogs->showVariablesEditor(session);
  ASSERT_EQ(opened.size(), 1u);
  QDialog* dialog = opened[0];
  EXPECT_EQ(dialog->windowTitle(), "Edit Dev");
  // Deleting the middle row shows that the right one goes: "a" and "c" remain, and "c" keeps its
  // value "3".
  dialog->findChildren<QToolButton*>("variableDelete")[1]->click();  // the second of three
  settle();
  auto keys = dialog->findChildren<QLineEdit*>("variableKey");
  ASSERT_EQ(keys.size(), 2);
  EXPECT_EQ(keys[1]->text(), "c");
  EXPECT_EQ(dialog->findChildren<QLineEdit*>("variableValue")[1]->text(), "3");
  keys[0]->setText("A");
  formsButtonNamed(dialog, "Add Variable")->click();
  settle();
  EXPECT_EQ(dialog->findChildren<QLineEdit*>("variableKey").size(), 3);
  formsButtonNamed(dialog, "Save")->click();
  EXPECT_EQ(awaitTask(std::move(shown)), std::optional<bool>(true));
  // The blank row just added is still in the session. The dialog hands back its rows as they
  // stand, and blank names are dropped later, when the entry is written.
  EXPECT_EQ(session->rows, (std::vector<VariableRow>{{"A", "1"}, {"c", "3"}, {"", ""}}));

  auto cancelled = dialogs->showVariablesEditor(session);
  formsButtonNamed(opened.back(), "Cancel")->click();
  EXPECT_EQ(awaitTask(std::move(cancelled)), std::optional<bool>(false));
  // The editor tells Cancel from dismissal: the button answers false, while rejecting the dialog
  // gives no answer at all.
  auto dismissed = dialogs->showVariablesEditor(session);
  opened.back()->reject();
  EXPECT_EQ(awaitTask(std::move(dismissed)), std::nullopt);
}

TEST_F(EditorDialogTest, JsonButtonEditsTheEntryAndRedrawsTheRows) {
  test::FakeStudio studio;
  auto session = std::make_shared<VariablesEditorSession>();
  session->rows = {{"a", "1"}};
  // Wired by hand because the dialog is opened directly here. Capturing by reference keeps the
  // session from holding a shared pointer to itself, which would never be released.
  session->editAsJson = [&]() { return editVariablesAsJson(studio.services, dialogs, session); };
  auto shown = dialogs->showVariablesEditor(session);
  ASSERT_EQ(opened.size(), 1u);
  QDialog* editor = opened[0];
  EXPECT_EQ(editor->windowTitle(), "Edit Environment");

  formsButtonNamed(editor, "JSON")->click();
  ASSERT_EQ(opened.size(), 2u);
  QDialog* raw = opened[1];
  EXPECT_EQ(raw->windowTitle(), "Edit Raw Environment JSON");
  auto* text = raw->findChild<QPlainTextEdit*>("rawJson");
  // The working entry is empty, so the text holds just the variables, built from the current rows.
  EXPECT_EQ(text->toPlainText(), "{\n  \"variables\": {\n    \"a\": \"1\"\n  }\n}");
  text->setPlainText(R"({"name": "Prod", "variables": {"x": 1, "y": 2}})");
  formsButtonNamed(raw, "Apply JSON")->click();
  settle();
  // The one row has become two, so the open editor was redrawn from the applied JSON. The name
  // goes into the working entry, not into a row.
  EXPECT_EQ(editor->findChildren<QLineEdit*>("variableKey").size(), 2);
  EXPECT_EQ(session->working.value("name", ""), "Prod");

  formsButtonNamed(editor, "Save")->click();
  EXPECT_EQ(awaitTask(std::move(shown)), std::optional<bool>(true));
}

// Finds dialogs opened by the view's own services, where the test has no signal to connect to. The
// visibility check skips closed dialogs that are still waiting to be deleted.
QDialog* openDialogTitled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == title) return d;
  return nullptr;
}

// A real view's services open the Qt form and editor and run collection actions on its store.
TEST(StudioViewFamilies, FormsEditorAndCollectionsAreServedForARealView) {
  test::TempSupportDir support;  // the saves go here
  WorkspaceStore store;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  window.show();
  StudioServicesPtr services = studioServicesOf(view->state());

  auto form = runActionEntry(services, ActionEntry::showForm,
                             {{"title", "Real form"}, {"fields", Json::array({{{"name", "a"}}})}});
  QDialog* dialog = openDialogTitled("Real form");
  ASSERT_NE(dialog, nullptr);
  formsButtonNamed(dialog, "Cancel")->click();
  awaitTask(std::move(form));

  auto editor = runActionEntry(services, ActionEntry::editPluginData,
                               {{"key", "env"}, {"value", {{"variables", {{"v", 1}}}}}});
  dialog = openDialogTitled("Edit Environment");
  ASSERT_NE(dialog, nullptr);
  formsButtonNamed(dialog, "Save")->click();
  awaitTask(std::move(editor));
  // The number 1 was shown as text in its row, so saving without an edit stores the string "1".
  EXPECT_EQ(store.pluginData.value("env", Json()), Json({{"variables", {{"v", "1"}}}}));

  // Creating a collection opens no dialog, so the task can be awaited directly. The new collection
  // also becomes the active one.
  awaitTask(runActionEntry(services, ActionEntry::collectionAction,
                           {{"action", "collection.create"}, {"collection", {{"name", "From plugin"}}}}));
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.activeCollection->name, "From plugin");
  settle();
}

}  // namespace
}  // namespace korvane
