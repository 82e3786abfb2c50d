// The built-in add targets on a real view and store: the pending header or body field goes into the
// active request, is saved and shown; a blank header name opens the Add Header dialog; a body that is
// no JSON object is kept; the other ids answer as the table of built-in targets says.
#include "commands/builtin_add_targets.h"

#include "commands/studio_requests.h"
#include "renderer/body_editor_node.h"
#include "renderer/editor_test_support.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QLabel>

namespace korvane {
namespace {

// Stands in for the request commands and does nothing but count sends, so a test can tell that the
// send target was reached without any network traffic.
class CountingRequests final : public StudioRequests {
 public:
  void syncActiveRequestIntoTabs() override {}
  QCoro::Task<> saveActiveRequestToFirstCollection() override { co_return; }
  void scheduleSend() override { ++sends; }
  int sends = 0;
};

// Stands in for the targets that come next. It answers true to whatever it is given, so a false
// answer from the targets under test cannot have come from here, and an id that was handed on
// shows in passedOn.
class RecordingTargets final : public StudioTargets {
 public:
  QCoro::Task<> triggerTargetById(std::string) override { co_return; }
  QCoro::Task<bool> triggerBuiltInTarget(std::string id) override {
    passedOn.push_back(id);
    co_return true;
  }
  void recordInteraction(std::string, Json) override {}
  void startRecording() override {}
  QCoro::Task<> stopRecordingWithPrompt() override { co_return; }
  std::vector<std::string> passedOn;
};

class BuiltInAddTargetsTest : public ::testing::Test, public test::RequestEditorFixture {
 public:
  BuiltInAddTargetsTest() : RequestEditorFixture("headersEditor") {
    f.store.addListener([this] { ++notifications; });
  }
  // Blocks until the target has finished and rethrows its failure. It cannot be used where the
  // target waits for a dialog, because the test would never get to answer it.
  bool trigger(const std::string& id) { return test::awaitTask(targets.triggerBuiltInTarget(id)); }
  // Lets the save run and the zero-delay notification arrive.
  void settle() {
    waitForSaves();
    QApplication::processEvents();
  }

  std::shared_ptr<CountingRequests> requests = std::make_shared<CountingRequests>();
  std::shared_ptr<RecordingTargets> next = std::make_shared<RecordingTargets>();
  // Built from requests and next, so it must stay declared after them. The same recorder fills
  // both of the last two places, which lets one list show everything passed on.
  BuiltInTargets targets{f.view->state(), requests, next, next};
  int notifications = 0;
};

TEST_F(BuiltInAddTargetsTest, IdsAnswerAsTheTableSays) {
  f.store.activeRequest.reset();
  EXPECT_FALSE(trigger(kAddHeaderTargetId));
  EXPECT_FALSE(trigger(kAddBodyTargetId));
  EXPECT_FALSE(trigger("core.request.newButton"));
  EXPECT_FALSE(trigger("Core.Headers.AddButton"));
  // Sending answers true even with no active request, unlike the two add targets above, because
  // the target only schedules the send and leaves the rest to the request commands.
  EXPECT_TRUE(trigger(kSendTargetId));
  EXPECT_EQ(requests->sends, 1);
  // Without a request or open tabs there is nothing to open a new tab from.
  EXPECT_FALSE(trigger("requestTabsFixed.newTab"));
  EXPECT_TRUE(next->passedOn.empty());
}

TEST_F(BuiltInAddTargetsTest, TheNewTabIdsOpenARequestTabAsTheStripsPlusDoes) {
  auto tabCount = [this] { return listOf(mapOf(f.store.pluginData, "requestTabsPlugin"), "tabs").size(); };
  size_t expected = 2;  // the tab made from the active request, and the new one
  for (const char* id : {"requestTabsPluginNewTabButton", "core.request.newTabButton", "requestTabsFixed.newTab"}) {
    EXPECT_TRUE(trigger(id)) << id;
    // The count runs 2, 3, 4: the first id also turns the active request into a tab, and each
    // later id adds one. After the third there are four tabs, which matches the name "New Request
    // 4" below.
    EXPECT_EQ(tabCount(), expected++) << id;
  }
  EXPECT_EQ(f.store.activeRequest->name, "New Request 4");
  EXPECT_TRUE(next->passedOn.empty());
}

TEST_F(BuiltInAddTargetsTest, ThePendingHeaderIsAddedSavedAndCleared) {
  test::LogCapture log;
  request->headers = Json{{"A", "1"}, {"X-A", "old"}};
  // A null entry counts as nothing pending, so the target goes on to the general "pendingKeyValue"
  // entry below.
  f.store.pluginData["pendingHeaderKeyValue"] = nullptr;
  f.store.pluginData["pendingKeyValue"] = Json{{"key", " X-A "}, {"value", " v "}};
  const int saves = savesSoFar();
  EXPECT_TRUE(trigger(kAddHeaderTargetId));
  settle();
  // The name is trimmed, so " X-A " replaces the old "X-A" instead of adding a second header,
  // while the value keeps its blanks.
  EXPECT_EQ(request->headers, Json({{"A", "1"}, {"X-A", " v "}}));
  // Clearing sets the entry to null, which the next trigger again reads as nothing pending.
  EXPECT_EQ(f.store.pluginData["pendingHeaderKeyValue"], nullptr);
  EXPECT_EQ(f.store.pluginData["pendingKeyValue"], nullptr);
  EXPECT_TRUE(f.store.pluginData.contains("pendingKeyValue"));
  EXPECT_GT(savesSoFar(), saves);
  EXPECT_GT(notifications, 0);
  EXPECT_TRUE(log.contains("CORE HEADER ADD pendingKey=X-A pendingValue= v "));
}

TEST_F(BuiltInAddTargetsTest, ABlankPendingNameOpensTheAddHeaderDialog) {
  struct Case {
    const char* name;
    QString key;
    QString value;
    Json expected;
  };
  const std::vector<Case> cases{
      {"a blank name changes nothing", "  ", "v", Json{{"A", "1"}}},
      {"a name and value, both trimmed", " N ", " v ", Json{{"A", "1"}, {"N", "v"}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    request->headers = Json{{"A", "1"}};
    // The name is two blanks, which trim to nothing. The value "x" must not end up in the headers
    // in either case.
    f.store.pluginData["pendingHeaderKeyValue"] = Json{{"key", "  "}, {"value", "x"}};
    const int saves = savesSoFar();
    // The task is started but not awaited yet: it stays suspended while the dialog is open, so the
    // dialog has to be found and answered first, and only then can the task be waited for.
    QCoro::Task<bool> running = targets.triggerBuiltInTarget(kAddHeaderTargetId);
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Add Header");
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
    EXPECT_EQ(labels, QStringList({kHeaderNameLabel, kHeaderValueLabel}));
    ASSERT_TRUE(answerKeyValue(t.key, t.value));
    // The answer is true even when the blank name changed nothing, since it tells that the id was
    // handled, not that a header was added.
    EXPECT_TRUE(test::awaitTask(std::move(running)));
    settle();
    // Unlike a value taken from a pending entry, a value typed into the dialog is trimmed: " v "
    // becomes "v".
    EXPECT_EQ(request->headers, t.expected);
    // The pending entry stays; a header the dialog added is saved with the workspace at once.
    EXPECT_EQ(f.store.pluginData["pendingHeaderKeyValue"]["key"], "  ");
    // Only the second case ends with two headers. The blank name leaves one, and no save is
    // demanded for it.
    if (t.expected.size() > 1) EXPECT_GT(savesSoFar(), saves);
  }
}

TEST_F(BuiltInAddTargetsTest, ThePendingBodyFieldIsAdded) {
  struct Case {
    const char* name;
    std::string body;
    Json pending;
    std::string expected;
    bool pendingCleared;
  };
  // With nothing pending the name is made up: "field" and "field2" are taken, so "field3" is added
  // with an empty value. In the second case an empty body counts as an empty object, the key is
  // trimmed to "k", and the number 5 is stored as the text "5".
  const std::vector<Case> cases{
      {"the next free field name", R"({"field": 1, "field2": 2})", nullptr,
       "{\n  \"field\": 1,\n  \"field2\": 2,\n  \"field3\": \"\"\n}", false},
      {"a numeric value as its text", "", Json{{"key", " k "}, {"value", 5}}, "{\n  \"k\": \"5\"\n}", true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    test::LogCapture log;
    request->body = t.body;
    request->headers = Json::object();
    f.store.pluginData["pendingKeyValue"] = t.pending;
    EXPECT_TRUE(trigger(kAddBodyTargetId));
    settle();
    EXPECT_EQ(request->body, t.expected);
    // Adding a body field must not bring in a header, such as a content type, on its own.
    EXPECT_EQ(request->headers, Json::object());
    // The entry is null afterwards either because it was used up or because it was null from the
    // start, as in the first case.
    EXPECT_EQ(f.store.pluginData["pendingKeyValue"].is_null(), t.pendingCleared || t.pending.is_null());
    EXPECT_TRUE(log.contains(QString::fromStdString("CORE BODY UPDATED: " + t.expected)));
  }
}

TEST_F(BuiltInAddTargetsTest, ABodyThatIsNoJsonObjectIsKept) {
  // An array is valid JSON but no object, and the other two do not parse at all. All three must
  // end in the same refusal.
  for (const std::string body : {"[1, 2]", "plain text", "{\"open\":"}) {
    SCOPED_TRACE(body);
    request->body = body;
    f.store.pluginData["pendingKeyValue"] = Json{{"key", "k"}, {"value", "v"}};
    notices.clear();
    EXPECT_TRUE(trigger(kAddBodyTargetId));
    settle();
    EXPECT_EQ(request->body, body);
    // The pending entry survives the refusal, so the field is still there to be added once the
    // body has been corrected.
    EXPECT_EQ(f.store.pluginData["pendingKeyValue"]["key"], "k");
    ASSERT_EQ(notices.count(), 1);
    const QString notice = notices.at(0).at(0).toString();
    EXPECT_TRUE(notice.startsWith(kCannotAddBodyField)) << notice.toStdString();
    // Only the array gets as far as the object check, which has a fixed sentence. The other two
    // fail in the parser, so just the beginning of their notice is compared.
    if (body.starts_with("[")) EXPECT_EQ(notice, QString(kCannotAddBodyField) + "Exception: Body JSON must be an object");
  }
}

}  // namespace
}  // namespace korvane
