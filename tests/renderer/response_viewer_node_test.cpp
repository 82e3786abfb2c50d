// The `responseViewer` node drawn by a real studio view: its pieces as UI targets, the tabs, the
// progress bar while sending, the JSON dialog, and runtime overrides that last until the response
// changes.
#include "renderer/studio_fixture.h"

#include "renderer/reconciler.h"
#include "renderer/runtime_ui_registry.h"
#include "renderer/response_panel.h"
#include "renderer/response_text_view.h"
#include "renderer/response_viewer.h"
#include "renderer/core_targets.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <gtest/gtest.h>

namespace korvane {
namespace {

// The viewer is drawn inside a column by the shared studio fixture, and the tests look up its
// pieces by their target ids. A test changes the store or the registry, lets the view settle, and
// then looks the controls up again, since a rebuild may have removed or replaced them.
class ResponseViewerNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    studio.render(Json::parse(R"({"type": "column", "id": "root", "children": [{"type": "responseViewer"}]})"));
  }
  void TearDown() override {
    // Dialogs are top-level widgets and could stay open after a failed test, so they are deleted
    // here, before the fixture itself goes. topLevelWidgets() returns a copy of the list, so
    // deleting does not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) delete d;
  }

  QString labelText(const std::string& id) {
    auto* label = qobject_cast<QLabel*>(studio.control(id));
    return label ? label->text() : QStringLiteral("<none>");
  }
  QString viewText(const std::string& id) {
    auto* view = qobject_cast<ResponseTextView*>(studio.control(id));
    return view ? view->text() : QStringLiteral("<none>");
  }
  ResponsePanel* panel() { return studio.view->findChild<ResponsePanel*>(); }
  // The view does not watch the field itself: the new response is drawn only after the store
  // notifies and the view has settled. No status together with empty headers and an empty body
  // stands for having no response.
  void setResponse(std::optional<long long> status, Json headers, std::string body) {
    studio.store.response = ResponseRecord{status, std::move(headers), std::move(body)};
    studio.store.notify();
    studio.settle();
  }

  test::StudioFixture studio;
};

TEST_F(ResponseViewerNodeTest, EmptyStateThenTheStoreResponse) {
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->height(), kResponsePanelHeight);
  EXPECT_EQ(labelText("response.title"), "Response");
  EXPECT_EQ(labelText("response.statusCode"), "-");
  EXPECT_EQ(viewText("response.body"), "-");
  // The empty state shows "-" for the status, the body and the headers alike, while the header
  // count on the tab is a real 0.
  EXPECT_EQ(viewText("response.headers"), "-");
  EXPECT_EQ(panel()->tabBar()->tabText(0), "Body");
  EXPECT_EQ(panel()->tabBar()->tabText(1), "Headers (0)");
  EXPECT_EQ(panel()->tabBar()->currentIndex(), 0);
  EXPECT_EQ(studio.control("response.loading"), nullptr);

  setResponse(200, Json{{"content-type", "application/json"}, {"x-n", "2"}}, R"({"a":[1,2]})");
  EXPECT_EQ(labelText("response.statusCode"), "200");
  EXPECT_EQ(viewText("response.body"), R"({"a":[1,2]})") << "shown as received";
  // Each header is one "name: value" line, in the order given and with no line break after the
  // last one.
  EXPECT_EQ(viewText("response.headers"), "content-type: application/json\nx-n: 2");
  EXPECT_EQ(panel()->tabBar()->tabText(1), "Headers (2)");
  panel()->tabBar()->setCurrentIndex(1);
  // The header view sits somewhere inside the page of the selected tab, so the check asks for an
  // ancestor and not for the page itself.
  EXPECT_EQ(panel()->tabViews()->currentWidget()->isAncestorOf(studio.control("response.headers")), true);
  ASSERT_NE(studio.record("response.statusCode"), nullptr);
  EXPECT_EQ((*studio.record("response.statusCode"))["value"], "200");

  // With no store response, the stored last response stands in; a 204 without body does not.
  studio.store.pluginData["lastResponse"] = Json{{"statusCode", 201}, {"headers", Json::object()}, {"body", "kept"}};
  setResponse(std::nullopt, Json::object(), "");
  EXPECT_EQ(labelText("response.statusCode"), "201");
  EXPECT_EQ(viewText("response.body"), "kept");
  setResponse(204, Json::object(), "");
  EXPECT_EQ(labelText("response.statusCode"), "204");
  EXPECT_EQ(viewText("response.body"), "-");
}

TEST_F(ResponseViewerNodeTest, ProgressBarOnlyWhileSendingAboveTheTitleRow) {
  studio.store.loading = true;
  studio.store.notify();
  studio.settle();
  auto* bar = qobject_cast<QProgressBar*>(studio.control("response.loading"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->height(), 2);
  // Both rectangles come from the same layout, so comparing their top edges shows that the bar
  // lies above the title.
  EXPECT_LT(studio.rectOf("response.loading").top(), studio.rectOf("response.title").top());
  studio.store.loading = false;
  studio.store.notify();
  studio.settle();
  // The bar is removed once sending ends and not just hidden, so its id has no control any more,
  // while the title is still there.
  EXPECT_EQ(studio.control("response.loading"), nullptr);
  EXPECT_NE(studio.control("response.title"), nullptr);
}

TEST_F(ResponseViewerNodeTest, JsonDialogOpensWithoutBlockingAndShowsTheDecodedResponse) {
  setResponse(200, Json{{"a", "1"}}, R"({"k":[true]})");
  auto* button = qobject_cast<QPushButton*>(studio.control("response.jsonButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "JSON");
  QTest::mouseClick(button, Qt::LeftButton);  // returns: no nested event loop
  QDialog* dialog = panel()->jsonDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Response JSON");
  auto* field = dialog->findChild<ResponseTextView*>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->size(), QSize(640, 460));
  // The body arrives as JSON text and is shown as nested JSON, not as one quoted string. The keys
  // come in the order status, headers, body, indented by two spaces.
  EXPECT_EQ(field->text().toStdString(),
            "{\n  \"status\": 200,\n  \"headers\": {\n    \"a\": \"1\"\n  },\n  \"body\": {\n    \"k\": [\n      true\n    ]\n  }\n}");
  field->selectAll();
  EXPECT_EQ(field->selectedText(), field->text());
  // A QPointer becomes null when its object is destroyed, so it can be asked after the close, when
  // the plain `dialog` pointer may no longer be used.
  QPointer<QDialog> watched(dialog);
  QPushButton* close = nullptr;
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "Close") close = b;
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  // Deletion through deleteLater waits for the event loop, which does not run here, so the pending
  // delete events are sent by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());

  // While a request is being sent the button does nothing.
  studio.store.loading = true;
  studio.store.notify();
  studio.settle();
  QTest::mouseClick(qobject_cast<QPushButton*>(studio.control("response.jsonButton")), Qt::LeftButton);
  // The first dialog is gone by now, so null means that the press opened no new one.
  EXPECT_EQ(panel()->jsonDialog(), nullptr);
}

TEST_F(ResponseViewerNodeTest, OverridesLastUntilTheStoreResponseChanges) {
  setResponse(200, Json::object(), "first");
  studio.registry().setOverride("response.body", Json{{"value", "from a plugin"}});
  studio.registry().setOverride("response.title", Json{{"text", "Renamed"}});
  // This target is not part of the response. It is there to show that a new response clears only
  // the overrides of the response's own pieces.
  studio.registry().setOverride("urlInput", Json{{"value", "untouched"}});
  studio.registry().setHidden("response.jsonButton", true);
  studio.settle();
  EXPECT_EQ(viewText("response.body"), "from a plugin");
  EXPECT_EQ(labelText("response.title"), "Renamed");
  EXPECT_EQ(studio.control("response.jsonButton"), nullptr);
  EXPECT_NE(studio.control("response.statusCode"), nullptr) << "the rest of the panel stays";
  // A notification alone must not count as a new response. The store notifies for many reasons,
  // and each one would otherwise wipe what a plugin had set.
  studio.store.notify();  // same response: the overrides hold
  studio.settle();
  EXPECT_EQ(viewText("response.body"), "from a plugin");

  // Only the body differs from the first response, and that is enough to count as a change and to
  // drop the overrides on the body and the title.
  setResponse(200, Json::object(), "second");
  EXPECT_EQ(viewText("response.body"), "second");
  EXPECT_EQ(labelText("response.title"), "Response");
  EXPECT_FALSE(studio.registry().overridesFor("urlInput").empty()) << "other targets keep theirs";
  EXPECT_EQ(studio.control("response.jsonButton"), nullptr) << "hidden ids are not overrides";

  // The stored fallback changing is not a change of the store's response.
  studio.registry().setOverride("response.body", Json{{"value", "again"}});
  studio.store.pluginData["lastResponse"] = Json{{"statusCode", 500}};
  studio.store.notify();
  studio.settle();
  EXPECT_EQ(viewText("response.body"), "again");
}

TEST_F(ResponseViewerNodeTest, PiecesAnswerTheInspectGestureWithTheirRecords) {
  setResponse(200, Json::object(), "inspect me");
  std::vector<std::string> inspected;
  // The handler is not tied to this view and holds a reference to the local list, so it has to be
  // taken out again before the test ends.
  setInspectMenuHandler([&](StudioViewState&, const Json& record, const QPoint&) {
    inspected.push_back(textOf(record, "targetId") + "=" + textForm(record.value("value", Json())));
  });
  for (const char* id : {"response.body", "response.statusCode"}) {
    QWidget* control = studio.control(id);
    ASSERT_NE(control, nullptr) << id;
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    // Qt delivers context menu events of a scroll area to its viewport. The body is such a view
    // and gets the event there; the status label gets it directly.
    QWidget* target = area ? area->viewport() : control;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers at once, so the handler has run before the loop goes on, and the list has
    // the order of the ids above.
    QApplication::sendEvent(target, &event);
  }
  setInspectMenuHandler({});
  EXPECT_EQ(inspected, (std::vector<std::string>{"response.body=inspect me", "response.statusCode=200"}));
}

TEST_F(ResponseViewerNodeTest, LineTargetsStopAtTheCap) {
  std::string body;
  // Each line ends with a line break, the last one too. The text after that final break counts as
  // one more, empty line, so 2000 written lines give the 2001 expected below.
  for (int i = 1; i <= 2000; ++i) body += "line " + std::to_string(i) + "\n";
  setResponse(200, Json::object(), body);
  const Json registry = mapOf(studio.store.pluginData, "uiTargetRegistry");
  EXPECT_EQ(registry["response.body.line.1"]["value"], "line 1");
  EXPECT_EQ(registry["response.body.line.500"]["value"], "line 500");
  EXPECT_FALSE(registry.contains("response.body.line.501"));
  // The text is plain ASCII, so the length of the QString equals the number of bytes in the body.
  // The cap limits the targets and not the text.
  EXPECT_EQ(viewText("response.body").size(), static_cast<qsizetype>(body.size())) << "the view shows every line";

  const Json records = responseTargetRecords(ResponseRecord{200, Json::object(), body});
  EXPECT_EQ(records["response.body"]["lineCount"], 2001);
  EXPECT_EQ(records["response.body"]["lineTargetCount"], 500);
  EXPECT_EQ(records["response.body"]["lineTargetsCapped"], true);
  const Json small = responseTargetRecords(ResponseRecord{200, Json::object(), "a\nb"});
  EXPECT_EQ(small["response.body.line.2"]["value"], "b");
  // Two lines stay far below the cap of 500, so both have a target and the flag is false.
  EXPECT_EQ(small["response.body"]["lineTargetsCapped"], false);
}

// Drawn or hidden, the body's record carries the body: the drawn piece registers its own record, a
// hidden one leaves the published record in place, which must then be whole.
TEST_F(ResponseViewerNodeTest, TheBodyRecordCarriesTheBodyWhetherDrawnOrHidden) {
  const ResponseRecord response{200, Json{{"x", "1"}}, "first\nsecond"};
  // The record as the response alone produces it, without any drawing. The hidden piece must show
  // exactly this one, field by field.
  const Json published = responseTargetRecords(response)["response.body"];
  setResponse(response.statusCode, response.headers, response.body);
  ASSERT_NE(studio.record("response.body"), nullptr);
  EXPECT_EQ((*studio.record("response.body"))["value"], response.body);
  EXPECT_EQ((*studio.record("response.body"))["body"], response.body);

  studio.registry().setHidden("response.body", true);
  // The first round goes from drawn to hidden, the second from hidden to hidden. A record that was
  // merely left over from the drawn piece could pass the first but not last through the second.
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    studio.store.notify();
    studio.settle();
    ASSERT_EQ(studio.control("response.body"), nullptr);
    ASSERT_NE(studio.record("response.body"), nullptr);
    EXPECT_EQ(*studio.record("response.body"), published);
    EXPECT_EQ(mapOf(studio.store.pluginData, "uiTargetRegistry")["response.body"], published);
  }
  studio.registry().setHidden("response.body", false);
  setResponse(204, Json::object(), "");
  // With an empty body, `value` is the "-" that is drawn, while `body` stays the real, empty text.
  // Code that needs the content has to read `body`.
  EXPECT_EQ((*studio.record("response.body"))["value"], "-");
  EXPECT_EQ((*studio.record("response.body"))["body"], "");
}

// Under an id of its own, the viewer's node no longer registers "responseViewer" after its panel, so
// the panel's record of it is the live one and must carry the body; under the default id the
// definition's node record is the live one.
TEST(ResponseViewerOwnIdTest, TheLiveViewerRecordUnderEitherId) {
  struct Case {
    const char* viewerNode;
    bool panelRecordLive;
  };
  const Case cases[] = {{R"({"type": "responseViewer", "id": "mine"})", true},
                        {R"({"type": "responseViewer"})", false}};
  for (const auto& c : cases) {
    test::StudioFixture studio;
    Json root = Json::parse(R"({"type": "column", "id": "root", "children": []})");
    root["children"].push_back(Json::parse(c.viewerNode));
    studio.render(root);
    studio.store.response = ResponseRecord{200, Json::object(), "one\ntwo"};
    studio.store.notify();
    studio.settle();
    // Looked up under the default id in both cases, although the first node is called "mine": the
    // panel registers this id itself, whatever the node is called.
    const Json* viewer = studio.record("responseViewer");
    ASSERT_NE(viewer, nullptr) << c.viewerNode;
    if (c.panelRecordLive) EXPECT_EQ((*viewer)["value"], "one\ntwo") << c.viewerNode;
    else EXPECT_FALSE(viewer->contains("value")) << c.viewerNode;
    // The body piece has its fixed id and its text in both cases, so only the viewer's own record
    // depends on the id.
    EXPECT_EQ((*studio.record("response.body"))["value"], "one\ntwo") << c.viewerNode;
  }
}

TEST(ResponseTextView, SelectsByMouseAndKeyboard) {
  ResponseTextView view;
  view.resize(300, 200);
  view.show();
  view.setText(QStringLiteral("abc\r\ndef\nghi"));
  // "\r\n" counts as one line break and "\n" as another, which gives three lines.
  EXPECT_EQ(view.lineCount(), 3);
  const int h = view.lineHeight();
  QWidget* port = view.viewport();
  // The mouse positions below are multiples of the width of "0", so they hit the intended letters
  // only when all characters are equally wide.
  const int charWidth = QFontMetrics(view.font()).horizontalAdvance(QLatin1Char('0'));
  // From before "b" on the first line to after "e" on the second.
  QTest::mousePress(port, Qt::LeftButton, {}, QPoint(4 + charWidth + 1, h / 2));
  QTest::mouseMove(port, QPoint(4 + 2 * charWidth + 1, h + h / 2));
  QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(4 + 2 * charWidth + 1, h + h / 2));
  // The selection is cut from the original text, so the "\r\n" between the two lines comes back
  // unchanged and not as a single "\n".
  EXPECT_EQ(view.selectedText(), QStringLiteral("bc\r\nde"));
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.selectedText(), view.text());
  view.setText(view.text());  // the same text keeps the selection
  EXPECT_EQ(view.selectedText(), view.text());
}

}  // namespace
}  // namespace korvane
