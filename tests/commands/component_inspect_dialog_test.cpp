// The Component Inspect dialog on a real studio view, driven through its widgets: opened from the
// secondary click, its rows and fields, the copy buttons, the readValue step, and the property and
// raw-node edits with their overrides, request writes, bus announcements and notices.
#include "commands/component_inspect_dialog.h"

#include "../commands/fake_studio.h"
#include "commands/component_inspect_edits.h"
#include "commands/studio_action_wiring.h"
#include "renderer/accordion_node.h"
#include "renderer/reconciler.h"
#include "renderer/studio_fixture.h"
#include "workspace/records.h"
#include "support/active_request.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Upper bound for one wait, not a fixed delay: the waits return as soon as their condition holds,
// so only a failing test spends the full time.
constexpr int kDeadlineMs = 5000;

// Holds the state the tests share: the rendered view, the fakes that record what the dialog sends,
// and a guarded pointer to the open dialog. The helpers report failure by return value (null,
// false or "<no row>") so that the assertion stays in the test that called them.
class ComponentInspectDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installComponentInspect();
    services = studioServicesOf(f.view->state());
    services->host = studio.services->host;  // records the bus actions and app rebuilds
    targets = test::installFakeTargets(services);
    targets->record = [this](std::string kind, Json values) { recorded.emplace_back(kind, values); };
    // Notices are appended in the order shown, so notices.back() is the latest one. The view state
    // is also the context object, which ends the connection together with it.
    QObject::connect(&f.view->state(), &StudioViewState::noticeShown, &f.view->state(),
                     [this](const QString& text) { notices.push_back(text.toStdString()); });
  }
  void TearDown() override {
    // The pointer is null when a test has already closed the dialog and waited for its deletion.
    if (dialog) dialog->close();
    setInspectMenuHandler({});
  }

  // Call this before the nodes are rendered, so that a bound control already finds the URL when
  // the dialog opens on it.
  void useActiveRequest(const std::string& url) {
    RequestPtr request = test::addActiveRequest(f.store);
    request->url = url;
  }

  // Renders the nodes in a column and opens the dialog of one target by its secondary click.
  ComponentInspectDialog* inspect(const Json& children, const std::string& targetId) {
    f.render(Json{{"type", "column"}, {"id", "root"}, {"children", children}});
    return openInspect(targetId);
  }
  // The click goes to the widget under the pointer: the control itself, or one of its parts.
  ComponentInspectDialog* openInspect(const std::string& targetId, const char* partClass = nullptr) {
    // Null comes back when the control, the wanted part, the menu with its single expected entry,
    // or the dialog is not found. Callers check this with ASSERT_NE, because row() and the edit
    // helpers use the dialog pointer without a check.
    QWidget* control = f.control(targetId);
    if (!control) return nullptr;
    QWidget* clicked = control;
    if (partClass) {
      // Reset first, so that a missing or hidden part makes the helper fail instead of quietly
      // clicking the control itself. The search covers all descendants, and the last visible match
      // wins.
      clicked = nullptr;
      for (QWidget* part : control->findChildren<QWidget*>())
        if (part->inherits(partClass) && part->isVisible()) clicked = part;
      if (!clicked) return nullptr;
    }
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), clicked->mapToGlobal(QPoint(2, 2)));
    // Delivery is synchronous, so the menu can be looked up right after this call. Qt passes an
    // ignored context menu event on to the parent widget, which is how a click on an inner part
    // can reach its control.
    QApplication::sendEvent(clicked, &click);
    QMenu* menu = nullptr;
    for (QMenu* shown : f.view->findChildren<QMenu*>("inspectMenu"))
      if (shown->isVisible()) menu = shown;
    if (!menu || menu->actions().size() != 1 || menu->actions()[0]->text() != kInspectMenuText) return nullptr;
    // The wait that follows takes whatever dialog the view has as a child. A test that opens a
    // second dialog must first wait until the earlier one is deleted, or it would get the old one
    // back.
    menu->actions()[0]->trigger();
    menu->close();
    (void)QTest::qWaitFor([this] { return (dialog = f.view->findChild<ComponentInspectDialog*>()) != nullptr; }, kDeadlineMs);
    return dialog;
  }

  // A missing row gives a readable placeholder, so a comparison fails with a clear message instead
  // of dereferencing null.
  QString row(const char* caption) const {
    auto* label = dialog->findChild<QLabel*>(QString(kInspectRowPrefix) + caption);
    return label ? label->text() : QString("<no row>");
  }

  // Types into the two edit fields and presses Enter in the value field; waits for the edit to end.
  bool editProperty(const QString& property, const QString& value) {
    // The spy must exist before the key press, since the edit may end within it. In that case the
    // signal is already counted and wait(), which looks for a further signal, would run into the
    // deadline; hence the isEmpty() check comes first.
    QSignalSpy done(dialog.data(), &ComponentInspectDialog::editFinished);
    dialog->propertyField()->setText(property);
    dialog->valueField()->setText(value);
    QTest::keyClick(dialog->valueField(), Qt::Key_Return);
    return !done.isEmpty() || done.wait(kDeadlineMs);
  }
  bool saveRaw(const QString& text) {
    QSignalSpy done(dialog.data(), &ComponentInspectDialog::editFinished);
    dialog->rawEditor()->setPlainText(text);
    // True means only that the edit ended. Rejected or unchanged text also emits editFinished, so
    // tests must look at the notices and overrides for the outcome.
    dialog->findChild<QPushButton*>("saveRawNodeButton")->click();
    return !done.isEmpty() || done.wait(kDeadlineMs);
  }

  // The bus actions sent, with the announcement's time checked and left out.
  std::vector<Json> busActions() {
    // Collects from the start of the test, not since the last call, so later checks in one test
    // use back().
    std::vector<Json> out;
    for (const std::string& call : studio.callsStartingWith("bus ")) {
      // Drops the four characters of the "bus " prefix; the rest of the call is the JSON of the
      // action.
      Json action = Json::parse(call.substr(4));
      if (action.contains("data")) {
        // A missing time reads as an empty string and fails here. It differs from run to run, so
        // it is removed to let tests compare whole actions for equality. Actions without data,
        // such as setVariable, pass through untouched.
        EXPECT_TRUE(action["data"].value("updatedAt", "").size() >= 19) << call;
        action["data"].erase("updatedAt");
      }
      out.push_back(std::move(action));
    }
    return out;
  }
  static Json setVariable(const std::string& name, const Json& value) {
    return {{"__action", "pluginBus.setVariable"}, {"name", name}, {"value", value}};
  }
  static Json announce(const std::string& target, const std::string& property, const Json& value,
                       const std::string& busName) {
    // The value stands beside the bus name it was stored under, so the same busName has to be
    // given to setVariable for the matching pair.
    return {{"__action", "pluginBus.publish"},
            {"channel", "ui.changed"},
            {"data", {{"targetId", target}, {"property", property}, {"value", value}, {"busName", busName}}}};
  }

  test::FakeStudio studio;  // first: its support directory takes the saves
  test::StudioFixture f;
  StudioServicesPtr services;
  std::shared_ptr<test::FakeTargets> targets;
  std::vector<std::pair<std::string, Json>> recorded;
  std::vector<std::string> notices;
  // Becomes null by itself when the dialog is deleted, which is what the tests wait for after
  // closing it.
  QPointer<ComponentInspectDialog> dialog;
};

// The node has no id of its own. The tests reach it as shop.button.save, which lines up with its
// plugin id, its type and its text in lower case; changing one of these here breaks the lookups.
const Json kPluginButton = Json::parse(R"({"type": "button", "text": "Save", "sourcePluginId": "shop",
  "action": {"type": "runCommand", "command": "shop.save"}, "style": {"color": "#336699"}})");

TEST_F(ComponentInspectDialogTest, TheSecondaryClickOpensTheRowsAndFieldsAndRecordsAReadValueStep) {
  ASSERT_NE(inspect(Json::array({kPluginButton}), "shop.button.save"), nullptr);
  EXPECT_EQ(dialog->windowTitle(), kComponentInspectTitle);
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(row("Type"), "button");
  EXPECT_EQ(row("ID"), "shop.button.save");
  EXPECT_EQ(row("Target"), "shop.button.save");
  // An absent bind is shown as a dash in the row, while the recorded step below carries an empty
  // string for it.
  EXPECT_EQ(row("Bind"), "-");
  EXPECT_EQ(row("Selector"), "#shop.button.save");
  EXPECT_EQ(row("Value"), "Save");
  // The name is "ui.", the target id and the default property joined by dots: ui. +
  // shop.button.save + .text.
  EXPECT_EQ(row("Bus var"), "ui.shop.button.save.text");
  auto field = [this](const char* key) {
    auto* label = dialog->findChild<QLabel*>(QString(kNodeFieldPrefix) + key);
    return label ? label->text().toStdString() : std::string("<none>");
  };
  EXPECT_EQ(field("style"), "{\n  \"color\": \"#336699\"\n}");
  EXPECT_EQ(field("sourcePluginId"), "shop");
  // The node does have an action, but it gets no field label of its own.
  EXPECT_EQ(field("action"), "<none>");
  // The edit fields open filled with a property that depends on the control type: text for this
  // button, value for an input and expanded for an accordion in the later tests.
  EXPECT_EQ(dialog->propertyField()->text(), "text");
  EXPECT_EQ(dialog->valueField()->text(), "Save");

  // Opening the dialog is enough to record the step; no button has been pressed yet. The exact
  // count also catches a step recorded twice.
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].first, "readValue");
  const Json& step = recorded[0].second;
  EXPECT_EQ(step["targetId"], "shop.button.save");
  EXPECT_EQ(step["node"]["text"], "Save");
  EXPECT_EQ(step["bindPath"], "");
  EXPECT_EQ(step["property"], "text");
  EXPECT_EQ(step["value"], "Save");
  EXPECT_EQ(step["notify"], true);

  dialog->findChild<QPushButton*>("closeButton")->click();
  // Closing does not delete the dialog at once, so the event loop has to run before the pointer
  // turns null.
  EXPECT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kDeadlineMs));
}

TEST_F(ComponentInspectDialogTest, TheMenuHoldsOneInspectItem48PixelsHigh) {
  f.render(Json{{"type", "column"}, {"id", "root"}, {"children", {kPluginButton}}});
  QWidget* control = f.control("shop.button.save");
  ASSERT_NE(control, nullptr);
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
  // Sends the click without openInspect, which would trigger the entry and close the menu before
  // it could be measured.
  QApplication::sendEvent(control, &click);
  QMenu* menu = f.view->findChild<QMenu*>("inspectMenu");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), kInspectMenuText);
  EXPECT_GE(menu->actionGeometry(menu->actions()[0]).height(), 48);
  menu->close();
}

// A value without break opportunities (a token, say) is wider than the dialog; the content scrolls
// sideways to it instead of cutting it off.
TEST_F(ComponentInspectDialogTest, AValueWiderThanTheDialogCanBeScrolledTo) {
  const Json node{{"type", "text"}, {"id", "token"}, {"text", std::string(600, 'a')}};
  ASSERT_NE(inspect(Json::array({node}), "token"), nullptr);
  auto* scroll = dialog->findChild<QScrollArea*>("inspectScroll");
  ASSERT_NE(scroll, nullptr);
  auto* field = dialog->findChild<QLabel*>(QString(kNodeFieldPrefix) + "text");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible() && field->width() > 0; }, kDeadlineMs));
  // Mapped to the scrolled content rather than to the viewport, so the result does not depend on
  // the current scroll position.
  const int fieldRight = field->mapTo(scroll->widget(), QPoint(field->width(), 0)).x();
  // Guards the premise: if the field fitted the viewport, the scroll bar checks below would say
  // nothing.
  ASSERT_GT(fieldRight, scroll->viewport()->width());
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  // At the far end of the range the visible right edge is maximum plus viewport width. With a
  // viewport of 500 and content of 3000 the maximum is 2500, and 2500 + 500 just reaches a field
  // ending at 3000.
  EXPECT_GE(scroll->horizontalScrollBar()->maximum() + scroll->viewport()->width(), fieldRight);
}

// On a small screen the dialog, and so its Copy All, Update and Close buttons, stays within it.
TEST_F(ComponentInspectDialogTest, TheDialogFitsTheScreen) {
  ASSERT_NE(inspect(Json::array({kPluginButton}), "shop.button.save"), nullptr);
  QScreen* screen = dialog->screen();
  ASSERT_NE(screen, nullptr);
  const QRect room = screen->availableGeometry();
  // The frame geometry includes the window's title bar and borders, which must fit as well.
  EXPECT_LE(dialog->frameGeometry().width(), room.width());
  EXPECT_LE(dialog->frameGeometry().height(), room.height());
  // The lower bound keeps the dialog from shrinking to nothing: a room 1080 high gives min(810,
  // 400) = 400, one 480 high gives min(360, 400) = 360.
  EXPECT_GE(dialog->height(), std::min(room.height() * 3 / 4, 400));
}

TEST_F(ComponentInspectDialogTest, ASecondaryClickOnADropdownsPickerOpensTheInspectMenu) {
  const Json plain = Json::parse(R"({"type": "dropdown", "id": "methodPick", "items": ["GET", "POST"]})");
  const Json searchable =
      Json::parse(R"({"type": "dropdown", "id": "findPick", "searchable": true, "items": ["a", "b"]})");
  f.render(Json{{"type", "column"}, {"id", "root"}, {"children", {plain, searchable}}});
  // The two variants put different widgets under the pointer: a combo box for the plain dropdown,
  // a line edit for the searchable one. Both must lead to the dropdown node and not to the part.
  for (const auto& [id, part] : {std::pair{"methodPick", "QComboBox"}, std::pair{"findPick", "QLineEdit"}}) {
    SCOPED_TRACE(id);
    ASSERT_NE(openInspect(id, part), nullptr);
    EXPECT_EQ(row("Type"), "dropdown");
    EXPECT_EQ(row("Target"), id);
    dialog->close();
    // Without this wait the next round could find the closing dialog of the first dropdown.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kDeadlineMs));
  }
}

TEST_F(ComponentInspectDialogTest, EveryCopyButtonPutsItsTextOnTheClipboardAndSaysSo) {
  ASSERT_NE(inspect(Json::array({kPluginButton}), "shop.button.save"), nullptr);
  auto* block = dialog->findChild<QWidget*>(QString(kCodeBlockPrefix) + "Set Its Value");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->findChild<QLabel*>(kCodeBlockTextName)->text().toStdString(), dialog->snippets().setValue);
  EXPECT_EQ(block->findChild<QToolButton*>(kCodeBlockCopyName)->toolTip(), "Copy");
  block->findChild<QToolButton*>(kCodeBlockCopyName)->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), dialog->snippets().setValue);

  dialog->findChild<QPushButton*>("copyAllButton")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), dialog->copyAllText());

  // The text is changed first to show that the button copies what the editor holds now, not the
  // node as it was opened.
  dialog->rawEditor()->setPlainText("{\"edited\": true}");
  dialog->findChild<QToolButton*>("copyRawNodeButton")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "{\"edited\": true}");
  // Three clicks, three equal notices and nothing else in between.
  EXPECT_EQ(notices, std::vector<std::string>(3, kCopiedInspectInfo));
}

TEST_F(ComponentInspectDialogTest, ATextEditOfAButtonOverridesItsMirrorsAndAnnouncesTheEditedProperty) {
  ASSERT_NE(inspect(Json::array({kPluginButton}), "shop.button.save"), nullptr);
  // The spaces around the name are trimmed, so the override and the bus name use plain "text".
  ASSERT_TRUE(editProperty(" text ", "Go"));
  EXPECT_EQ(f.registry().overridesFor("shop.button.save"), (Json{{"text", "Go"}, {"label", "Go"}, {"value", "Go"}}));
  // Only the edited property goes to the bus, although three overrides were stored. A raw save
  // differs: it announces the mirrors too.
  EXPECT_EQ(busActions(), (std::vector<Json>{setVariable("ui.shop.button.save.text", "Go"),
                                             announce("shop.button.save", "text", "Go", "ui.shop.button.save.text")}));
  EXPECT_EQ(notices.back(), "Updated text and published ui.shop.button.save.text");
  EXPECT_FALSE(studio.callsStartingWith("appRebuild").empty());
  EXPECT_NE(dialog->rawEditor()->toPlainText().indexOf("\"label\": \"Go\""), -1);
  EXPECT_EQ(row("Value"), "Save");  // the rows keep what the dialog opened with
  dialog->close();
  ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, kDeadlineMs));
  // Lets the rebuilt view finish, so that the click lands on the control that carries the
  // override.
  f.settle();
  ASSERT_NE(openInspect("shop.button.save"), nullptr);
  EXPECT_EQ(row("Value"), "Go");  // reopened, it shows the override

  // A literal is stored as its value; a blank property changes nothing.
  ASSERT_TRUE(editProperty("count", "5"));
  EXPECT_EQ(f.registry().overridesFor("shop.button.save")["count"], 5);
  EXPECT_EQ(busActions().back()["data"]["value"], 5);
  const size_t before = studio.calls.size();
  // The edit still ends with its signal, but no call is recorded and the last notice remains the
  // one about count.
  ASSERT_TRUE(editProperty("  ", "ignored"));
  EXPECT_EQ(studio.calls.size(), before);
  EXPECT_EQ(notices.back(), "Updated count and published ui.shop.button.save.count");
}

// An `expanded` edit takes over from the user's own toggle, as every runtime override of it does.
TEST_F(ComponentInspectDialogTest, AnExpandedEditClosesAnAccordionTheUserOpened) {
  f.render(Json::parse(R"({"type": "column", "id": "root", "children": [{"type": "accordion", "id": "more",
    "title": "More", "expanded": false, "children": [{"type": "text", "id": "inside", "text": "x"}]}]})"));
  auto* accordion = qobject_cast<AccordionControl*>(f.control("more"));
  ASSERT_NE(accordion, nullptr);
  // Now the header is open while the node still says expanded is false. The edit to false
  // therefore equals the node's own value and must be stored and applied all the same.
  accordion->toggle();
  f.settle();
  ASSERT_TRUE(accordion->headerOpen());
  ASSERT_NE(openInspect("more"), nullptr);
  EXPECT_EQ(dialog->propertyField()->text(), "expanded");
  ASSERT_TRUE(editProperty("expanded", "false"));
  f.settle();
  // The typed word is stored as a boolean, and this property brings no mirrors with it.
  EXPECT_EQ(f.registry().overridesFor("more"), (Json{{"expanded", false}}));
  EXPECT_FALSE(accordion->headerOpen());
}

TEST_F(ComponentInspectDialogTest, AValueEditOfABoundUrlInputWritesTheRequestThroughTheBind) {
  useActiveRequest("https://shop.test/old");
  const Json input{{"type", "input"}, {"id", "urlInput"}, {"bind", "activeRequest.url"}};
  ASSERT_NE(inspect(Json::array({input}), "urlInput"), nullptr);
  EXPECT_EQ(dialog->propertyField()->text(), "value");
  // The node carries no value itself; the field is filled from the request through the bind.
  EXPECT_EQ(dialog->valueField()->text(), "https://shop.test/old");
  ASSERT_TRUE(editProperty("value", "https://shop.test/new?x=1"));
  EXPECT_EQ(f.store.activeRequest->url, "https://shop.test/new?x=1");
  // For a bound value the request is the place of storage. An override as well would leave two
  // sources for the same value.
  EXPECT_TRUE(f.registry().overridesFor("urlInput").empty());
  EXPECT_EQ(busActions(),
            (std::vector<Json>{setVariable("ui.urlInput.value", "https://shop.test/new?x=1"),
                               announce("urlInput", "value", "https://shop.test/new?x=1", "ui.urlInput.value")}));
  EXPECT_EQ(notices.back(), "Updated value and published ui.urlInput.value");
}

// Saving the raw node as it opened changes nothing, also for a node with map and list fields.
TEST_F(ComponentInspectDialogTest, AnUnchangedRawNodeSavesNoOverride) {
  const Json panel = Json::parse(R"({"type": "panel", "id": "box", "style": {"padding": 8, "gap": [1, 2]},
    "children": [{"type": "text", "id": "inner", "text": "Hi"}]})");
  ASSERT_NE(inspect(Json::array({panel}), "box"), nullptr);
  ASSERT_TRUE(saveRaw(dialog->rawEditor()->toPlainText()));
  EXPECT_EQ(notices.back(), kNoRawNodeChanges);
  EXPECT_TRUE(f.registry().overridesFor("box").empty());
  EXPECT_TRUE(busActions().empty());

  // Reordered keys inside a map are the same map; only `id` and `targetId` changed is no change either.
  Json raw = Json::parse(dialog->rawEditor()->toPlainText().toStdString());
  // Each save compares against the opened node, so these edits are judged on their own after the
  // first save left nothing behind.
  raw["id"] = "other";
  raw["targetId"] = "other";
  raw["style"] = Json{{"gap", {1, 2}}, {"padding", 8}};
  ASSERT_TRUE(saveRaw(QString::fromStdString(raw.dump(2))));
  EXPECT_EQ(notices.back(), kNoRawNodeChanges);
  EXPECT_TRUE(f.registry().overridesFor("box").empty());
}

TEST_F(ComponentInspectDialogTest, ARawLabelChangeOfATextNodeSavesItWithItsMirrors) {
  const Json text{{"type", "text"}, {"id", "greeting"}, {"text", "Hi"}};
  ASSERT_NE(inspect(Json::array({text}), "greeting"), nullptr);
  Json raw = Json::parse(dialog->rawEditor()->toPlainText().toStdString());
  // One added key counts as three changes: label itself, plus value and text, which take the same
  // "Hello".
  raw["label"] = "Hello";
  ASSERT_TRUE(saveRaw(QString::fromStdString(raw.dump(2))));
  EXPECT_EQ(notices.back(), "Saved raw node (3 changes)");
  EXPECT_EQ(f.registry().overridesFor("greeting"), (Json{{"label", "Hello"}, {"value", "Hello"}, {"text", "Hello"}}));
  std::vector<Json> expected;
  // The order matters, since the whole lists are compared: the edited property comes first, then
  // its mirrors, with the variable set before its announcement.
  for (const char* property : {"label", "value", "text"}) {
    const std::string busName = std::string("ui.greeting.") + property;
    expected.push_back(setVariable(busName, "Hello"));
    expected.push_back(announce("greeting", property, "Hello", busName));
  }
  EXPECT_EQ(busActions(), expected);
  // The editor therefore still shows text as "Hi", although the override now says "Hello".
  EXPECT_EQ(dialog->rawEditor()->toPlainText().toStdString(), raw.dump(2));  // the user's text stays
}

TEST_F(ComponentInspectDialogTest, ARawTextThatIsNoObjectSavesNothing) {
  ASSERT_NE(inspect(Json::array({kPluginButton}), "shop.button.save"), nullptr);
  // Valid JSON but an array, so it fails the object check; the lone brace further down already
  // fails in the parser and gets a different notice.
  ASSERT_TRUE(saveRaw("[1, 2]"));
  EXPECT_EQ(notices.back(), kRawNodeNotObject);
  ASSERT_TRUE(saveRaw("{"));
  // rfind with position 0 tests for a prefix. The size check after it requires that some detail
  // follows the fixed message.
  EXPECT_EQ(notices.back().rfind(kInvalidRawNodeJson, 0), 0u) << notices.back();
  EXPECT_GT(notices.back().size(), kInvalidRawNodeJson.size());
  EXPECT_TRUE(f.registry().overridesFor("shop.button.save").empty());
  EXPECT_TRUE(busActions().empty());
}

}  // namespace
}  // namespace korvane
