// Message, plugin-modal and node-modal dialogs: the setups taken from actions, and the Qt dialogs
// answered by pressing their buttons.
#include "commands/dialog_widgets.h"
#include "commands/message_dialogs.h"

#include "core/error.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// Builds the wrapper that normaliseModalAction is expected to put around a single generated child.
// The type and id must match its output exactly, since whole JSON values are compared.
Json panelOf(Json child) {
  return Json{{"type", "panel"}, {"id", "generatedModalContent"}, {"children", Json::array({std::move(child)})}};
}

// Presence decides, not content: an empty message still wins, while a null one is passed over for
// the next key. Text keys give a selectableText, data or value gives a read-only textarea, and a
// children list goes into the panel directly. A content map is kept as it is, but content of
// another kind is removed when nothing can replace it.
TEST(NormaliseModalAction, GivesContentFromTheFirstKeyPresent) {
  struct Case {
    const char* what;
    Json action;
    Json content;  // null: no content key afterwards
  };
  const Json kids = Json::array({Json{{"type", "text"}, {"value", "k"}}});
  const Case cases[] = {
      {"empty message is present", {{"__action", "showModal"}, {"message", ""}},
       panelOf({{"type", "selectableText"}, {"value", ""}})},
      {"message before body", {{"__action", "showModal"}, {"body", "b"}, {"message", "m"}},
       panelOf({{"type", "selectableText"}, {"value", "m"}})},
      {"null message skipped", {{"__action", "showModal"}, {"message", nullptr}, {"text", "t"}},
       panelOf({{"type", "selectableText"}, {"value", "t"}})},
      {"data map as indented JSON", {{"__action", "showModal"}, {"data", {{"a", 1}}}},
       panelOf({{"type", "textarea"}, {"id", "generatedModalData"}, {"value", "{\n  \"a\": 1\n}"}, {"readonly", true}})},
      {"data text as itself", {{"__action", "showModal"}, {"value", "plain"}},
       panelOf({{"type", "textarea"}, {"id", "generatedModalData"}, {"value", "plain"}, {"readonly", true}})},
      {"children list", {{"__action", "showModal"}, {"children", kids}},
       Json{{"type", "panel"}, {"id", "generatedModalContent"}, {"children", kids}}},
      {"content map wins over children", {{"__action", "showModal"}, {"content", {{"type", "x"}}}, {"children", kids}},
       Json{{"type", "x"}}},
      {"name under action", {{"action", "showModal"}, {"text", "t"}},
       panelOf({{"type", "selectableText"}, {"value", "t"}})},
      {"nothing to show drops content", {{"__action", "showModal"}, {"content", "not a map"}}, Json()},
  };
  for (const auto& c : cases) {
    Json out = normaliseModalAction(c.action);
    // A null in the table means that the key itself must be absent, which is a stricter demand
    // than a content of null.
    if (c.content.is_null())
      EXPECT_FALSE(has(out, "content")) << c.what;
    else
      EXPECT_EQ(out["content"], c.content) << c.what;
  }
  // An action of another name must come back unchanged, even though its message key would give
  // content in a showModal action.
  const Json other{{"__action", "showMessage"}, {"message", "m"}};
  EXPECT_EQ(normaliseModalAction(other), other);
}

TEST(DialogSpecs, DefaultsAndSizes) {
  EXPECT_EQ(messageDialogSetup(Json{{"title", nullptr}}).title, "Message");
  EXPECT_EQ(messageDialogSetup(Json::object()).message, "");

  // Without content there is no setup at all, whatever the title, and showPluginModal relies on
  // this to complete without opening a dialog.
  EXPECT_FALSE(pluginModalSetup(Json{{"title", "t"}}).has_value());
  auto plugin = pluginModalSetup(Json{{"content", Json::object()}, {"width", "wide"}, {"height", 300}});
  ASSERT_TRUE(plugin.has_value());
  EXPECT_EQ(plugin->title, "Plugin Modal");
  EXPECT_EQ(plugin->width, 620);  // not a number: the default
  EXPECT_EQ(plugin->height, 300);

  // Children that are not a list become an empty list, and missing actions become a single Close
  // button whose action is "close". That button is an ordinary action, so it also runs through the
  // node action handler.
  NodeModalSetup node = nodeModalSetup(Json{{"type", "modal"}, {"children", "x"}});
  EXPECT_EQ(node.title, "Dialog");
  EXPECT_EQ(node.width, 560);
  EXPECT_EQ(node.children, Json::array());
  EXPECT_EQ(node.actions, Json::array({Json{{"text", "Close"}, {"action", "close"}}}));

  // For a node modal a size that is not a number is an error, not a default.
  try {
    nodeModalSetup(Json{{"height", "tall"}});
    // FAIL records the failure and returns from the test, so it is reached only if no exception
    // was thrown. An exception of another type is not caught here and fails the test too.
    FAIL() << "expected a failure";
  } catch (const AppException& e) {
    EXPECT_EQ(e.sentence(), kNodeModalHeightNotNumber);
  }
}

// Finds the first push button below the dialog whose text matches exactly, at whatever depth. It
// returns nullptr if there is none, so a test that clicks the result directly depends on that
// button being there.
QPushButton* buttonNamed(QDialog* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Each test gets a shown window and a dialog service that works on it. The window is declared
// first and so is destroyed after the fixture's reference to the service, which was given a
// pointer to it.
class QtDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    window.show();
    dialogs = std::make_shared<QtDialogService>(&window);
  }
  // Dialogs that a test left open are ended here, and the pending events are handled while the
  // window and the service still exist. Without this, a closing dialog could reach into objects
  // that are already destroyed.
  void TearDown() override {
    for (QDialog* d : dialogs->openDialogs()) d->done(0);
    QApplication::processEvents();
  }
  QWidget window;
  std::shared_ptr<QtDialogService> dialogs;
};

TEST_F(QtDialogs, MessageCloseClearsFocusThenCloses) {
  auto* input = new QLineEdit(&window);
  input->show();
  // A widget has the keyboard focus only while its window is active, so the window is activated
  // before the focus is set.
  window.activateWindow();
  input->setFocus();

  auto shown = showMessageDialog(dialogs, Json{{"__action", "showMessage"}, {"message", "Hello"}});
  QDialog* dialog = dialogs->topDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Message");
  EXPECT_EQ(dialog->findChild<QLabel*>("dialogMessage")->text(), "Hello");

  bool focusGoneBeforeClose = false;
  // The finished signal is the moment to look: the handler notes whether the input has lost the
  // focus by then. A check after the dialog has closed could not show the order of the two steps.
  QObject::connect(dialog, &QDialog::finished, [&] { focusGoneBeforeClose = !input->hasFocus(); });
  // Opening the dialog may have moved the focus, so it is put back on the input before Close is
  // pressed.
  input->setFocus();
  buttonNamed(dialog, "Close")->click();
  awaitTask(std::move(shown));
  EXPECT_TRUE(focusGoneBeforeClose);
  EXPECT_EQ(dialogs->topDialog(), nullptr);
}

TEST_F(QtDialogs, PluginModalShowsGeneratedContentOrNothing) {
  // The action has no content key after normalising, so there is no setup and the task ends
  // without a dialog. With a dialog open, this await would have nothing to press its button.
  awaitTask(showPluginModal(dialogs, normaliseModalAction(Json{{"__action", "showModal"}})));
  EXPECT_EQ(dialogs->topDialog(), nullptr);  // nothing to show: completed at once

  auto shown = showPluginModal(
      dialogs, normaliseModalAction(Json{{"__action", "showModal"}, {"data", {{"a", 1}}}, {"title", "Data"}}));
  QDialog* dialog = dialogs->topDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Data");
  // The generated id serves as the object name of the widget, which is how the text area is found
  // here. Changing the id in normaliseModalAction would break this lookup.
  auto* area = dialog->findChild<QPlainTextEdit*>("generatedModalData");
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->isReadOnly());
  EXPECT_EQ(area->toPlainText(), "{\n  \"a\": 1\n}");
  buttonNamed(dialog, "Close")->click();
  awaitTask(std::move(shown));
}

// A node action handler as small as the modal needs: "close" closes, other actions close afterwards
// unless `close` is false, "fail" fails.
struct ModalFixture {
  std::shared_ptr<QtDialogService> dialogs;
  std::vector<std::string> ran;
  QStringList notices;
  bool mounted = true;

  // The lambdas capture this, so the ModalFixture must outlive the modal that holds the hooks. The
  // tests ensure it by declaring the fixture first and awaiting the modal before they return.
  NodeModalHooks hooks() {
    NodeModalHooks h;
    h.handleNodeAction = [this](Json action, DialogHandle handle) -> QCoro::Task<> {
      const std::string name = textOf(action, "action");
      // The name is recorded before the action can throw, so a failed action also appears in the
      // list of those that ran.
      ran.push_back(name);
      if (name == "fail") throw AppException("boom");
      // A missing close key counts as true: {"action": "b"} closes the dialog, {"action": "a",
      // "close": false} leaves it open, and "close" closes it whatever the key says. The handle
      // names the dialog whose button was pressed, not just the one on top.
      if (name == "close" || boolOf(action, "close").value_or(true)) dialogs->closeDialogWith(handle);
      co_return;
    };
    h.mounted = [this] { return mounted; };
    h.showNotice = [this](const QString& text) { notices << text; };
    return h;
  }
};

TEST_F(QtDialogs, NodeModalButtonsRunTheirActions) {
  ModalFixture fx{dialogs};
  // The number among the children and the string among the actions are there to be skipped: the
  // modal must still open, and no action may run for them. The third action has no text, so its
  // button is called "Action".
  auto shown = showNodeModal(dialogs,
                             Json{{"type", "modal"},
                                  {"title", "Pick"},
                                  {"children", Json::array({Json{{"type", "text"}, {"value", "child"}}, 7})},
                                  {"actions", Json::array({Json{{"text", "Keep"}, {"action", "a"}, {"close", false}},
                                                           "not a map", Json{{"action", "fail"}},
                                                           Json{{"text", "Done"}, {"action", "b"}}})}},
                             fx.hooks());
  QDialog* dialog = dialogs->topDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Pick");
  ASSERT_NE(buttonNamed(dialog, "Action"), nullptr);  // an element without text

  buttonNamed(dialog, "Keep")->click();
  EXPECT_EQ(dialogs->topDialog(), dialog);  // close: false keeps it open
  buttonNamed(dialog, "Action")->click();
  EXPECT_EQ(dialogs->topDialog(), dialog);  // a failure keeps it open and shows the notice
  EXPECT_EQ(fx.notices, QStringList{"Modal action failed: Exception: boom"});
  buttonNamed(dialog, "Done")->click();
  awaitTask(std::move(shown));
  // The order is that of the clicks. The failed action counts as run, and after it the dialog
  // still accepted the next button.
  EXPECT_EQ(fx.ran, (std::vector<std::string>{"a", "fail", "b"}));
}

// The default Close button has no short cut of its own: its action reaches the handler as "close",
// and the handler closes the dialog through the handle. A handler that ignored that name would
// leave the modal open.
TEST_F(QtDialogs, NodeModalWithoutActionsClosesWithItsCloseButton) {
  ModalFixture fx{dialogs};
  auto shown = showNodeModal(dialogs, Json{{"type", "modal"}}, fx.hooks());
  QDialog* dialog = dialogs->topDialog();
  ASSERT_NE(dialog, nullptr);
  buttonNamed(dialog, "Close")->click();
  awaitTask(std::move(shown));
  EXPECT_EQ(fx.ran, std::vector<std::string>{"close"});
}

TEST_F(QtDialogs, FailureAfterTheViewIsGoneShowsNoNotice) {
  ModalFixture fx{dialogs};
  fx.mounted = false;
  // The action is run directly, without a dialog, so the handle 1 belongs to no open modal. The
  // handler throws, and because mounted answers false the failure must not become a notice.
  awaitTask(runModalButtonAction(Json{{"action", "fail"}}, 1, fx.hooks()));
  EXPECT_TRUE(fx.notices.isEmpty());
}

TEST_F(QtDialogs, CloseTopClosesOnlyTheTopDialog) {
  auto below = dialogs->showMessage({"Below", ""});
  auto above = dialogs->showMessage({"Above", ""});
  ASSERT_EQ(dialogs->openDialogs().size(), 2u);
  dialogs->closeTopDialog();
  // The upper task is awaited first, since only its dialog has been closed. Awaiting the lower one
  // here would wait for a dialog that is still open.
  awaitTask(std::move(above));
  ASSERT_NE(dialogs->topDialog(), nullptr);
  EXPECT_EQ(dialogs->topDialog()->windowTitle(), "Below");
  dialogs->closeTopDialog();
  awaitTask(std::move(below));
  EXPECT_EQ(dialogs->topDialog(), nullptr);
}

TEST_F(QtDialogs, AWaitingShowEndsWhenItsDialogIsDestroyed) {
  auto shown = dialogs->showMessage({"Gone", ""});
  delete dialogs->topDialog();
  // That the await returns is the whole check: a wait that listened only for a normal close would
  // never be resumed after the deletion.
  awaitTask(std::move(shown));
  SUCCEED();
}

}  // namespace
}  // namespace korvane
