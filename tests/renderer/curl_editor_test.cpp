// The cURL editor with a scripted parser: only text that stood still is parsed, stale answers are
// dropped, errors show their texts, and the editor's own apply keeps what the user typed.
#include "renderer/curl_editor.h"
#include "requests/request_to_curl.h"
#include "support/temp_support_dir.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace korvane {
namespace {

// A parser whose answers the test releases one by one.
struct ScriptedParser {
  // The slot is shared between this entry and the coroutine that polls it, so a test can fill it
  // long after the editor asked, and the coroutine keeps it alive by itself.
  struct Pending {
    std::string text;
    std::shared_ptr<std::optional<Json>> answer = std::make_shared<std::optional<Json>>();
  };
  // Held in the order in which the editor asked. Tests fill the answers by index, which lets them
  // release an old answer next to a newer one.
  std::deque<Pending> calls;
  // Holds only results whose apply succeeded: record() throws before the push when applyFails is
  // set.
  std::vector<Json> applied;
  bool applyFails = false;

  // Both lambdas capture this, so the parser must outlive the editor. Neither lambda is a
  // coroutine itself; they hand what is needed to static coroutines as arguments, so a suspended
  // task does not depend on the closure.
  CurlEditorCallbacks callbacks() {
    return {[this](std::string text) -> QCoro::Task<Json> {
              calls.push_back({text});
              auto answer = calls.back().answer;
              return waitFor(answer);
            },
            [this](Json result) -> QCoro::Task<> { return record(this, std::move(result)); }};
  }
  // Looks at the slot every 2 ms until the test fills it. The string "throw" becomes an exception,
  // and any other value is returned as it stands.
  static QCoro::Task<Json> waitFor(std::shared_ptr<std::optional<Json>> answer) {
    while (!*answer) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    if (answer->value().is_string() && answer->value() == "throw") throw std::runtime_error("no command");
    co_return answer->value();
  }
  // The throw lands in the returned task, so the editor meets it as a failed apply when it awaits.
  static QCoro::Task<> record(ScriptedParser* self, Json result) {
    if (self->applyFails) throw std::runtime_error("apply failed");
    self->applied.push_back(std::move(result));
    co_return;
  }
};

// The keys under "fields" are flat strings with dots in them, not nested objects, which is why the
// tests read ["fields"]["activeRequest.url"].
Json setFields(const std::string& url) {
  return {{"__action", "setFields"},
          {"fields", {{"activeRequest.method", "GET"}, {"activeRequest.url", url},
                      {"activeRequest.headers", Json::object()}, {"activeRequest.body", ""}}}};
}

// The cursor goes to the end first, so the text is appended to the command on show. keyClicks
// sends one key at a time: "abc" changes the field three times.
void typeInto(RequestCurlEditor& editor, const QString& text) {
  editor.field()->setFocus();
  editor.field()->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor.field(), text);
}

class CurlEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor = std::make_unique<RequestCurlEditor>(parser.callbacks());
    // Short enough to keep the tests quick, yet long enough that simulated keys normally follow
    // each other within one pause.
    editor->setDebounceMs(30);
    editor->showRequest("r1", QString::fromStdString(requestToCurl({{"url", "u"}})));
    editor->show();
  }
  // Declared before the editor and so destroyed after it, because the editor's callbacks point
  // into this object.
  ScriptedParser parser;
  std::unique_ptr<RequestCurlEditor> editor;
};

TEST_F(CurlEditorTest, OnlyTheSettledTextIsParsedAndTheOwnApplyKeepsTheTypedText) {
  typeInto(*editor, "abc");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !parser.calls.empty(); }, 2000));
  // Twice the 30 ms pause. A parse started for "a" or "ab" would have turned up as a second call
  // by now.
  QTest::qWait(60);
  ASSERT_EQ(parser.calls.size(), 1u);
  EXPECT_TRUE(parser.calls[0].text.ends_with("'uabc'") || parser.calls[0].text.ends_with("abc"));

  // The command for the same fields that setFields("uabc") applies. Shown under the same id "r1",
  // it plays the rebuild that follows an apply.
  const std::string typed = requestToCurl({{"method", "GET"}, {"url", "uabc"}, {"headers", Json::object()}, {"body", ""}});
  *parser.calls[0].answer = setFields("uabc");
  ASSERT_TRUE(QTest::qWaitFor([&] { return parser.applied.size() == 1; }, 2000));
  // The typed text need not be spelled like the generated command, so the field is compared with
  // itself and not with `typed`.
  const QString before = editor->text();
  editor->showRequest("r1", QString::fromStdString(typed));  // the rebuild after the apply
  EXPECT_EQ(editor->text(), before) << "the rebuild that the editor expected leaves the field alone";
  EXPECT_TRUE(editor->errorText().isEmpty());
}

TEST_F(CurlEditorTest, AStaleAnswerIsDroppedAndAChangeElsewhereReplacesTheText) {
  typeInto(*editor, "x");
  // The first parse must be under way before "y" is typed; otherwise both letters would settle
  // into one call and nothing would be stale.
  ASSERT_TRUE(QTest::qWaitFor([&] { return parser.calls.size() == 1; }, 2000));
  typeInto(*editor, "y");
  ASSERT_TRUE(QTest::qWaitFor([&] { return parser.calls.size() == 2; }, 2000));
  *parser.calls[0].answer = setFields("stale");
  *parser.calls[1].answer = setFields("fresh");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !parser.applied.empty(); }, 2000));
  // About ten rounds of the 2 ms polling, so the stale answer has time to arrive and would be
  // counted if it were applied.
  QTest::qWait(20);
  ASSERT_EQ(parser.applied.size(), 1u);
  EXPECT_EQ(parser.applied[0]["fields"]["activeRequest.url"], "fresh");

  typeInto(*editor, "z");
  ASSERT_TRUE(QTest::qWaitFor([&] { return parser.calls.size() == 3; }, 2000));
  // Same request id, but not a text the editor's own apply led to. It must replace the typed text
  // and also outdate the third parse, which is still waiting.
  editor->showRequest("r1", "curl --request 'GET' 'elsewhere'");
  *parser.calls[2].answer = setFields("late");
  QTest::qWait(20);
  EXPECT_EQ(parser.applied.size(), 1u);
  EXPECT_EQ(editor->text(), "curl --request 'GET' 'elsewhere'");
}

// The cases share one editor, and each adds another "q", so the text differs every time and a new
// parse starts.
TEST_F(CurlEditorTest, FailuresShowTheirTextsAndChangeNothing) {
  struct Case {
    const char* name;
    Json answer;
    bool applyFails;
    QString error;
  };
  // A returned message is shown word for word, and an answer without one gives kCurlParseFailed.
  // An exception gives kCurlUpdateFailed, whether the parse or the apply threw it.
  const Case cases[] = {
      {"the parser's message", {{"message", "No URL found in the cURL command."}}, false,
       "No URL found in the cURL command."},
      {"no message", Json::object(), false, kCurlParseFailed},
      {"the command is missing", "throw", false, kCurlUpdateFailed},
      {"the apply fails", setFields("v"), true, kCurlUpdateFailed},
  };
  for (const Case& c : cases) {
    parser.applyFails = c.applyFails;
    // Counted before typing, because calls pile up over the cases: the first case waits for one
    // call, the fourth for four.
    const size_t calls = parser.calls.size();
    typeInto(*editor, "q");
    ASSERT_TRUE(QTest::qWaitFor([&] { return parser.calls.size() == calls + 1; }, 2000)) << c.name;
    *parser.calls.back().answer = c.answer;
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->errorText() == c.error; }, 2000))
        << c.name << ": " << editor->errorText().toStdString();
    EXPECT_TRUE(parser.applied.empty()) << c.name;
  }
}

}  // namespace
}  // namespace korvane

// The editor as the studio draws it, on the real store and the real plugin host with its built-in
// cURL import.
#include "renderer/studio_view.h"
#include "support/composer_studio.h"

namespace korvane {
namespace {

// Searches the whole widget tree below the view and gives null when no editor has been drawn, so
// callers assert on the result.
RequestCurlEditor* curlEditorOf(QWidget* view) { return view->findChild<RequestCurlEditor*>(); }

TEST(CurlEditorInStudio, EditedTextReachesTheRequestAndOtherChangesReachTheText) {
  test::ComposerStudio studio;
  // A fatal assertion inside start() would only leave start(); this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(studio.start());
  WorkspaceStore& store = studio.store;
  ASSERT_TRUE(store.activeRequest);
  auto* view = new StudioView(&store, studio.host, StudioViewRole::modal, &studio.window);
  view->setRoot(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({{{"type", "requestCurlEditor"}}})}});
  // Builds the widgets at once, so that the editor can be looked up on the next line.
  view->rebuildNow();
  RequestCurlEditor* editor = curlEditorOf(view);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().toStdString(), requestToCurl(requestToJson(*store.activeRequest)));

  editor->setDebounceMs(20);
  QPlainTextEdit* field = editor->field();
  field->selectAll();
  // Typed over the selected command. The lower-case method is kept, and of the two spaces after
  // the colon one is dropped, so the header value is " a ". The Content-Type is not typed; it
  // comes with --data-raw.
  QTest::keyClicks(field, "curl -X put https://api.test/new -H 'X-Pad:  a ' --data-raw 'b'");
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.activeRequest->url == "https://api.test/new"; }, 10000))
      << editor->errorText().toStdString();
  EXPECT_EQ(store.activeRequest->method, "put");
  EXPECT_EQ(store.activeRequest->body, "b");
  EXPECT_EQ(store.activeRequest->headers,
            (Json{{"X-Pad", " a "}, {"Content-Type", "application/x-www-form-urlencoded"}}));  // as curl sends it
  // Longer than the 20 ms pause, so a rebuild or a second parse set off by the apply would have
  // shown itself. The editor must still be the same widget.
  QTest::qWait(50);
  EXPECT_EQ(curlEditorOf(view), editor);
  EXPECT_TRUE(editor->errorText().isEmpty());

  // A change made outside the editor: the generated command replaces what was typed, with the
  // address in single quotes.
  store.activeRequest->url = "https://api.test/elsewhere";
  store.notify();
  view->rebuildNow();
  EXPECT_TRUE(editor->text().contains("'https://api.test/elsewhere'"));

  field->moveCursor(QTextCursor::End);
  QTest::keyClicks(field, " 'unclosed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->errorText().isEmpty(); }, 10000));
  EXPECT_EQ(editor->errorText(), "Unclosed single quote in cURL command.");
  // A command that cannot be parsed leaves the request as it was.
  EXPECT_EQ(store.activeRequest->url, "https://api.test/elsewhere");
}

TEST(CurlEditorInStudio, WithoutAPluginHostTheParseReportsTheImportMissing) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  auto request = std::make_shared<RequestRecord>();
  request->id = "r";
  store.activeRequest = request;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setRoot(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({{{"type", "requestCurlEditor"}}})}});
  window.show();
  view->rebuildNow();
  RequestCurlEditor* editor = curlEditorOf(view);
  ASSERT_NE(editor, nullptr);
  editor->setDebounceMs(10);
  // Where the letter lands does not matter, since without a host no text can be parsed and the
  // failure text must appear anyway.
  QTest::keyClicks(editor->field(), "x");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->errorText().isEmpty(); }, 5000));
  EXPECT_EQ(editor->errorText(), kCurlUpdateFailed);
}

}  // namespace
}  // namespace korvane
