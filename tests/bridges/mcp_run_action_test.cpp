// The `mcp.run` action of a studio view: listing without a dialog, a tool call only after "Run tool"
// in a dialog that shows the exact arguments, the session entry `mcpClientSession` with its fixed
// statuses, one run per view at a time, nothing stored for a view that is gone, the entry kept out of
// the saved document, and real views served through the start-up wiring.
#include "core/tasks.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/action_families.h"
#include "commands/dialog_widgets.h"
#include "commands/fake_studio.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "bridges/mcp_actions.h"
#include "bridges/scripted_mcp_server.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/log_capture.h"
#include "support/mcp_sdk_server.h"
#include "support/wait_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Answers the confirmation by pressing the named button, or dismisses it (no button); with `holdOpen`
// it stays open until release().
class AnsweringDialogs : public DialogService {
 public:
  // The text of the button to press. Without a value the dialog ends with no button run, which is
  // how a dismissal looks to the caller.
  std::optional<std::string> press;
  bool holdOpen = false;
  std::vector<NodeModalSetup> shown;

  QCoro::Task<> showMessage(MessageDialogSetup) override { co_return; }
  QCoro::Task<> showPluginModal(PluginModalSetup) override { co_return; }
  // Records the dialog before waiting, so a test can inspect it while it is held open. Then it
  // runs the action whose text matches; returning without calling the runner leaves the question
  // unanswered.
  QCoro::Task<> showNodeModal(NodeModalSetup desc, ModalButtonRunner run) override {
    shown.push_back(desc);
    if (holdOpen) co_await SharedResult<>::wait(gate_);
    if (!press) co_return;
    for (const Json& element : desc.actions)
      if (textOf(element, "text") == *press) co_await run(element, 1);
  }
  void closeTopDialog() override {}
  void closeDialogWith(DialogHandle) override {}
  void release() { gate_->complete(); }

 private:
  std::shared_ptr<SharedResult<>> gate_ = std::make_shared<SharedResult<>>();
};

// A fake studio whose confirmations are answered by the dialogs above, with the runner under test
// on its view.
struct McpStudio {
  FakeStudio studio;
  std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();
  std::shared_ptr<McpActionRunner> runner;

  McpStudio() {
    // Swapped in before the runner is made, so its confirmations go to the scripted dialogs.
    studio.view->dialogService = dialogs;
    runner = std::make_shared<McpActionRunner>(studio.view, nullptr);
  }
  // Blocks until the run ends. With a dialog held open it would wait for a release that cannot
  // come, so those tests start the run detached instead.
  void run(Json action) { waitForTask(runner->runMcpAction(std::move(action))); }
  // Gives a null value when nothing is stored, which the tests below use to tell "no entry" from
  // an entry with a status.
  Json entry() const { return studio.store.pluginData.value(kMcpSessionEntry, Json()); }
};

// Spins the event loop until the condition holds; false when the deadline passes first.
bool runActionWaitUntil(const std::function<bool()>& condition, int deadlineMs = 10000) {
  QDeadlineTimer deadline(deadlineMs);
  // The condition is tested before the deadline, so one that already holds returns true without
  // handling an event. Handling events in short turns lets the detached run progress between tests
  // of the condition.
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Builds a complete tool call. The arguments key is set here in every case, so a test of missing
// arguments has to write its own action.
Json callAction(const std::string& endpoint, const std::string& tool, Json arguments) {
  return Json{{"endpoint", endpoint}, {"operation", "callTool"}, {"tool", tool}, {"arguments", std::move(arguments)}};
}

}  // namespace

TEST(McpRunAction, ListsWithoutADialogAndCallsOnlyAfterRunTool) {
  McpSdkServer server;
  ASSERT_TRUE(server.started()) << server.error().toStdString();
  const std::string endpoint = server.endpoint().toStdString();
  McpStudio s;

  // No operation is given, which means listing the tools. That only reads, so no confirmation may
  // appear.
  s.run(Json{{"endpoint", endpoint}});
  EXPECT_TRUE(s.dialogs->shown.empty());
  EXPECT_EQ(textOf(s.entry(), "status"), kMcpCompletedStatus);
  EXPECT_EQ(listOf(s.entry()["result"], "tools").size(), 5u);
  // Storing the entry must also be announced, or the views would go on showing the old state.
  EXPECT_GE(s.studio.notifications, 1);
  EXPECT_FALSE(s.studio.callsStartingWith("rebuild").empty());

  // Refused, then dismissed: the server hears nothing, the entry stays as it was.
  const Json listed = s.entry();
  // The count is taken after the listing. It must not move on a refusal, which shows that not even
  // a session is opened before the user agrees.
  const size_t heard = server.requests().size();
  // Pressing Cancel and closing the dialog without a button are separate paths with the same
  // outcome.
  for (std::optional<std::string> answer : {std::optional<std::string>(kMcpCancelButton), std::optional<std::string>()}) {
    s.dialogs->press = answer;
    s.run(callAction(endpoint, "echo", {{"text", "hi"}}));
    EXPECT_EQ(server.requests().size(), heard);
    EXPECT_EQ(s.entry(), listed);
  }
  EXPECT_FALSE(s.runner->running());

  // Drops the two refused dialogs, so that the next one is the first in the list.
  s.dialogs->shown.clear();
  s.dialogs->press = kMcpRunToolButton;
  // Two arguments show that their order is kept: "text" stays before "n" in the dialog and in the
  // reply, although "n" sorts first.
  s.run(callAction(endpoint, "echo", {{"text", "hi"}, {"n", 2}}));
  ASSERT_EQ(s.dialogs->shown.size(), 1u);
  const NodeModalSetup& dialog = s.dialogs->shown[0];
  EXPECT_EQ(dialog.title, "Run MCP tool echo?");
  EXPECT_EQ(dialog.children, Json::array({Json{{"type", "selectableText"},
                                               {"value", "Server: " + endpoint +
                                                             "\n\nThis tool may change data on the server. Only "
                                                             "these arguments will be sent:\n{\"text\":\"hi\",\"n\":2}"}}}));
  EXPECT_EQ(dialog.actions, Json::array({Json{{"text", "Cancel"}}, Json{{"text", "Run tool"}}}));
  EXPECT_EQ(textOf(s.entry(), "status"), kMcpCompletedStatus);
  // The stored result wraps the server's own, hence the doubled key. The echoed text equals the
  // arguments in the dialog, so what was shown is what was sent.
  EXPECT_EQ(s.entry()["result"]["tool"], "echo");
  EXPECT_EQ(s.entry()["result"]["result"]["content"][0]["text"], "{\"text\":\"hi\",\"n\":2}");

  // The tool ran but reported an error. That is a status of its own, apart from the failure of a
  // run, and the result is still stored with "ok" set to false.
  s.run(callAction(endpoint, "fail", Json::object()));
  EXPECT_EQ(textOf(s.entry(), "status"), kMcpToolErrorStatus);
  EXPECT_EQ(s.entry()["result"]["ok"], false);
}

TEST(McpRunAction, EveryFailureStoresTheFixedStatusAndKeepsOtherKeys) {
  struct Case {
    const char* name;
    // A function and not a value, because the endpoint is known only once the row's own server is
    // running.
    std::function<Json(const std::string& endpoint)> action;
    // The requests the server must have seen, in order. An empty list means that the run failed
    // before reaching this server.
    std::vector<std::string> exchanges;
    ScriptedMcpServer::Reply toolsList = nullptr;  // replaces the one-tool listing
  };
  // A session that fails after listing still ends with DELETE, so it is not left open on the
  // server. No "tools/call" appears: a tool that is not advertised, or a call without arguments,
  // stops before the tool is called.
  const std::vector<std::string> listed = {"POST initialize", "POST notifications/initialized", "POST tools/list", "DELETE"};
  const Case cases[] = {
      {"refused endpoint", [](const std::string&) { return Json{{"endpoint", "http://example.com/mcp"}}; }, {}},
      {"no endpoint", [](const std::string&) { return Json::object(); }, {}},
      {"nothing listens", [](const std::string&) { return Json{{"endpoint", "http://127.0.0.1:1/mcp"}}; }, {}},
      {"tool not advertised", [](const std::string& e) { return callAction(e, "missing", Json::object()); }, listed},
      {"no arguments",
       [](const std::string& e) { return Json{{"endpoint", e}, {"operation", "callTool"}, {"tool", "echo"}}; }, listed},
      {"protocol error", [](const std::string& e) { return Json{{"endpoint", e}}; }, listed,
       [](const Json& m) {
         // The error answers with the id of the request. JSON-RPC matches replies by it, so
         // another id would test an unmatched reply instead of a protocol error.
         return ScriptedMcpServer::json(Json{{"jsonrpc", "2.0"}, {"id", m["id"]}, {"error", {{"code", 1}}}});
       }},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    if (c.toolsList) server.answer("tools/list", c.toolsList);
    McpStudio s;
    // Starts from an older entry. The failure must replace "status" and empty "result" but leave
    // "keep" alone, so nobody reads an old result as that of the failed run.
    s.studio.store.pluginData[kMcpSessionEntry] = Json{{"keep", 1}, {"result", {{"old", true}}}, {"status", "old"}};
    // A confirmation is accepted where one appears, so no row can fail merely because consent was
    // missing.
    s.dialogs->press = kMcpRunToolButton;
    s.run(c.action(server.endpoint().toStdString()));
    // The whole entry is compared, so an extra key, such as one with error details, would fail the
    // row too.
    EXPECT_EQ(s.entry(), (Json{{"keep", 1}, {"result", Json::object()}, {"status", kMcpFailedStatus}})) << c.name;
    EXPECT_EQ(server.exchanges(), c.exchanges) << c.name;
  }
}

// A reply nested just under the parser's cap is read, but a value that deep cannot be stored, copied
// into plugins or written: the run ends in the stored failure, and the log says why.
TEST(McpRunAction, AReplyNestedJustUnderTheCapEndsInAStoredFailure) {
  constexpr std::size_t kReplyNesting = 20990;
  ScriptedMcpServer server;
  server.answer("tools/call", [](const Json& m) {
    // The two enclosing objects take one level each, which leaves 20990 - 2 = 20988 nested arrays.
    const std::size_t inner = kReplyNesting - 2;  // the reply object and its result
    // The body is put together as text, so the test itself never has to build or write out a JSON
    // value this deep.
    HttpRoute route;
    route.headers = {{"Content-Type", "application/json"}};
    route.body = QByteArray::fromStdString(R"({"jsonrpc":"2.0","id":)" + dumpCompact(m.value("id", Json())) +
                                           R"(,"result":{"content":)" + std::string(inner, '[') +
                                           std::string(inner, ']') + "}}");
    return route;
  });
  McpStudio s;
  s.dialogs->press = kMcpRunToolButton;
  // In place before the run, since the line it looks for is logged while the run fails.
  LogCapture log;
  s.run(callAction(server.endpoint().toStdString(), "echo", Json::object()));
  EXPECT_EQ(textOf(s.entry(), "status"), kMcpFailedStatus);
  EXPECT_EQ(s.entry()["result"], Json::object());
  EXPECT_TRUE(log.contains(kMcpFailureLogPrefix));
}

TEST(McpRunAction, TheConfirmationShowsNullForMissingArguments) {
  // The dialog is built from the action alone, so this needs neither a server nor a view. Missing
  // arguments are spelled out as null instead of leaving the end of the text blank.
  const NodeModalSetup dialog =
      buildMcpToolConfirmDialog(Json{{"endpoint", "https://mcp.example.com/mcp"}, {"tool", "wipe"}});
  EXPECT_EQ(dialog.title, "Run MCP tool wipe?");
  EXPECT_EQ(textOf(dialog.children[0], "value"),
            "Server: https://mcp.example.com/mcp\n\nThis tool may change data on the server. Only these arguments "
            "will be sent:\nnull");
}

TEST(McpRunAction, ASecondRunWhileOneIsOpenIsDropped) {
  ScriptedMcpServer server;
  McpStudio s;
  s.dialogs->holdOpen = true;
  s.dialogs->press = kMcpRunToolButton;
  const std::string endpoint = server.endpoint().toStdString();
  // Started detached because the dialog is held: waiting for the run here would not end. It goes
  // on until it waits at the dialog, so it counts as running right away.
  startDetached(s.runner->runMcpAction(callAction(endpoint, "echo", Json::object())), "held mcp run");
  EXPECT_TRUE(s.runner->running());

  s.run(Json{{"endpoint", endpoint}});  // dropped at once, without trace
  // No request from either run: the second was dropped, and the first does not contact the server
  // until its dialog is answered.
  EXPECT_TRUE(server.exchanges().empty());
  EXPECT_TRUE(s.entry().is_null());
  EXPECT_EQ(s.dialogs->shown.size(), 1u);

  s.dialogs->release();
  // The rest of the first run talks to the server and needs the event loop, so the test turns it
  // until the run is over.
  ASSERT_TRUE(runActionWaitUntil([&] { return !s.runner->running(); }));
  EXPECT_EQ(textOf(s.entry(), "status"), kMcpCompletedStatus);
  // The result names the tool, so it comes from the held call and not from the dropped listing.
  EXPECT_EQ(s.entry()["result"]["tool"], "echo");
}

TEST(McpRunAction, AViewThatIsGoneGetsNoEntry) {
  struct Case {
    const char* name;
    // Selects when the view goes: true for a tool call waiting at its dialog, false for a listing
    // in mid-session.
    bool callTool;
  };
  for (const Case& c : {Case{"gone while the dialog is open", true}, Case{"gone while the session runs", false}}) {
    ScriptedMcpServer server;
    McpStudio s;
    // Only a tool call asks first; a listing has no dialog to hold.
    s.dialogs->holdOpen = c.callTool;
    s.dialogs->press = kMcpRunToolButton;
    // For the listing, the view goes while the server is preparing its reply. The session is then
    // under way, but its result has not been stored.
    if (!c.callTool)
      server.answer("tools/list", [&s](const Json& m) {
        s.studio.mounted = false;
        return ScriptedMcpServer::result(m, Json{{"tools", Json::array()}});
      });
    const std::string endpoint = server.endpoint().toStdString();
    startDetached(s.runner->runMcpAction(c.callTool ? callAction(endpoint, "echo", Json::object())
                                                    : Json{{"endpoint", endpoint}}),
                  "mcp run");
    if (c.callTool) {
      // The view must be gone before the dialog is answered. In the other order the run could go
      // on with a view that is still there.
      s.studio.mounted = false;
      s.dialogs->release();
    }
    ASSERT_TRUE(runActionWaitUntil([&] { return !s.runner->running(); })) << c.name;
    EXPECT_TRUE(s.entry().is_null()) << c.name;
    // The expected value follows from the case. With the view gone at the dialog, the server hears
    // nothing; with it gone in mid-session, the requests made so far are there.
    EXPECT_EQ(server.exchanges().empty(), c.callTool) << c.name;
  }
}

TEST(McpRunAction, TheSessionEntryStaysOutOfTheSavedDocument) {
  ScriptedMcpServer server;
  McpStudio s;
  // An ordinary entry as a control: finding it in the file proves that plugin data was saved at
  // all, so the absence of the session entry means something.
  s.studio.store.pluginData["kept"] = Json{{"value", 1}};
  s.run(Json{{"endpoint", server.endpoint().toStdString()}});
  ASSERT_EQ(textOf(s.entry(), "status"), kMcpCompletedStatus);
  // Waits for the save to finish, since the file is read straight afterwards.
  waitForTask(saveNow(s.studio.store));

  QFile saved(s.studio.supportDir.file("app_state.json"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray document = saved.readAll();
  EXPECT_TRUE(document.contains("kept"));
  EXPECT_FALSE(document.contains(kMcpSessionEntry));
  EXPECT_FALSE(document.contains("session-1"));
  EXPECT_TRUE(s.studio.store.pluginData.contains(kMcpSessionEntry));  // still there for plugins
}

TEST(McpRunAction, RealViewsRunItFromThePluginDispatcher) {
  ScriptedMcpServer server;
  TempSupportDir dir;
  WorkspaceStore store;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  StudioServicesPtr services = studioServicesOf(view->state());
  // Goes in where a plugin's action does, by its "__action" name, so the start-up wiring is tested
  // along with the runner.
  waitForTask(dispatchPluginAction(services, Json{{"__action", "mcp.run"}, {"endpoint", server.endpoint().toStdString()}}));
  EXPECT_EQ(textOf(store.pluginData.value(kMcpSessionEntry, Json()), "status"), kMcpCompletedStatus);
  // The session is already closed when the dispatched action ends, not at some later time.
  EXPECT_EQ(server.exchanges().back(), "DELETE");
}

// How much of the picture is drawn in another colour than its corner's.
int inkedPixels(const QImage& picture) {
  // A null picture has no corner pixel to read. It counts as blank, which fails the check that
  // uses this.
  if (picture.isNull()) return 0;
  // Takes the corner as the background, so a picture of one single colour gives 0. This relies on
  // no text being drawn in the corner itself.
  const QRgb background = picture.pixel(0, 0);
  int inked = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) != background) ++inked;
  return inked;
}

// The confirmation as the view's own dialogs draw it, with arguments of 40,000 characters and more:
// the server, the warning and the arguments are still drawn (the body scrolls), and "Run tool" works.
TEST(McpRunAction, LongArgumentsLeaveTheConfirmationReadable) {
  TempSupportDir dir;
  WorkspaceStore store;
  QWidget window;
  // A fixed size and a shown window give the dialog a real area to be laid out and drawn in.
  window.resize(1200, 800);
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setGeometry(0, 0, 1200, 800);
  window.show();
  // The concrete service is needed for its signal that a dialog has opened, which the general
  // interface is not enough for.
  auto dialogs = std::dynamic_pointer_cast<QtDialogService>(studioServicesOf(view->state())->view->dialogs());
  ASSERT_NE(dialogs, nullptr);
  // The short length shows the normal case; the long ones must be just as readable.
  for (std::size_t length : {std::size_t{40}, std::size_t{40000}, std::size_t{250000}}) {
    int inked = 0;
    QString shownText;
    // The handler writes to variables of this pass through references. It is therefore
    // disconnected before the pass ends, or the next dialog would write to variables that no
    // longer exist.
    QMetaObject::Connection opened = QObject::connect(dialogs.get(), &QtDialogService::dialogOpened, [&](QDialog* dialog) {
      QPointer<QDialog> guard(dialog);
      // The delay gives the dialog time to be laid out and painted before its picture is taken.
      // The dialog is the timer's context, so the timer is dropped with it.
      QTimer::singleShot(200, dialog, [guard, &inked, &shownText] {
        if (!guard) return;
        // Only the scroll area's visible part is counted, so the buttons and the title cannot make
        // a blank body pass.
        if (auto* area = guard->findChild<QScrollArea*>()) inked = inkedPixels(area->viewport()->grab().toImage());
        // Text is gathered from labels and text boxes alike, so the check does not depend on which
        // of them shows the arguments.
        for (QLabel* label : guard->findChildren<QLabel*>()) shownText += label->text();
        for (QPlainTextEdit* edit : guard->findChildren<QPlainTextEdit*>()) shownText += edit->toPlainText();
        // The click comes last because it answers the dialog; the picture and the texts have to be
        // taken while it is still open.
        for (QPushButton* button : guard->findChildren<QPushButton*>())
          if (button->text() == kMcpRunToolButton) button->click();
      });
    });
    // Nothing has to listen at this endpoint: the confirmation only asks and sends no request.
    const Json action = callAction("http://127.0.0.1:9/mcp", "echo", {{"text", std::string(length, 'a')}});
    EXPECT_TRUE(waitForTask(confirmMcpToolCall(dialogs, action))) << length;
    QObject::disconnect(opened);
    // The texts below could be set on widgets that draw nothing, so the drawn pixels are checked
    // separately.
    EXPECT_GT(inked, 500) << length << " characters: the body is blank";
    EXPECT_TRUE(shownText.contains(QStringLiteral("Server: http://127.0.0.1:9/mcp"))) << length;
    EXPECT_TRUE(shownText.contains(QString::fromLatin1(kMcpConfirmWarning))) << length;
    EXPECT_TRUE(shownText.contains(QStringLiteral("{\"text\":\"aaaa"))) << length;
  }
}

// The confirmation in the view's own Qt dialogs: "Run tool" answers yes; "Cancel" and closing it no.
TEST(McpRunAction, TheViewsDialogAnswersOnlyRunToolWithYes) {
  struct Case {
    const char* press;  // nullptr: the dialog is closed without a button
    bool answer;
  };
  WorkspaceStore store;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  auto dialogs = std::make_shared<QtDialogService>(view);
  const Json action = callAction("http://127.0.0.1:9/mcp", "echo", {{"text", "hi"}});
  for (const Case& c : {Case{"Run tool", true}, Case{"Cancel", false}, Case{nullptr, false}}) {
    QStringList buttons;
    QMetaObject::Connection opened =
        QObject::connect(dialogs.get(), &QtDialogService::dialogOpened, [&buttons, &c](QDialog* dialog) {
          // The buttons are read as soon as the dialog opens, before any answer can close it.
          for (QPushButton* button : dialog->findChildren<QPushButton*>()) buttons << button->text();
          QPointer<QDialog> guard(dialog);
          // Answers from the event loop and not inside the signal, so the dialog has finished
          // opening before it is closed.
          QTimer::singleShot(0, dialog, [guard, &c] {
            if (!guard) return;
            if (!c.press) {
              // Ends the dialog without a button, as closing it does. That must count as a no.
              guard->reject();
              return;
            }
            for (QPushButton* button : guard->findChildren<QPushButton*>())
              if (button->text() == c.press) button->click();
          });
        });
    EXPECT_EQ(waitForTask(confirmMcpToolCall(dialogs, action)), c.answer) << (c.press ? c.press : "closed");
    // The order is checked as well as the texts: Cancel comes first.
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Run tool"}));
    QObject::disconnect(opened);
  }
}
