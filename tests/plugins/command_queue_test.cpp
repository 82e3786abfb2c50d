// The serial command queue of a real studio view over a real plugin host: order, log lines, the
// arguments a command receives, failures, the time limit and disposal.
#include "commands/command_queue.h"

#include "workspace/workspace_store.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/log_capture.h"
#include "support/probe_studio.h"
#include "renderer/target_registry.h"
#include "renderer/ui_state_snapshot.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace korvane {
namespace {

// One call of the recording applier, with the answer and label exactly as the queue passed them.
struct Applied {
  QString label;
  Json result;
};

// Replaces the step that applies a command's answer with a recorder, so tests see which answers
// arrive and in what order, without their effects on the view. An answer can also ask the recorder
// to stay busy, which is how tests hold a queue mid-drain.
class CommandQueueTest : public test::ProbeStudioTest {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    TargetRegistry::instance().clear();
    setCommandQueueTimingsForTesting(CommandQueueTimings{});
    // A fatal failure inside makeStudio would only leave that function; the macro makes SetUp
    // return too, so the rest does not run on a half-built studio.
    ASSERT_NO_FATAL_FAILURE(makeStudio({"probe.args", "probe.throws", "probe.setData"}));
    // The applier captures this shared pointer by value rather than the fixture, so a call that
    // comes late still writes to a live vector.
    auto applied = appliedResults;
    setCommandResultApplier([applied](QPointer<StudioViewState>, Json result, QString label) -> QCoro::Task<> {
      // Recorded before the delay begins, so the size of appliedResults counts answers whose
      // application has started, not finished. Tests that need the queue at rest therefore wait
      // for idle() as well.
      applied->push_back(Applied{label, result});
      return delayed(result);
    });
  }
  void TearDown() override {
    setCommandResultApplier({});
    setCommandQueueTimingsForTesting(CommandQueueTimings{});
    setTestEnvironment(false);
    TargetRegistry::instance().clear();
  }

  // An answer {"__action": "slow", "ms": n} keeps the applier busy for n milliseconds.
  static QCoro::Task<> delayed(Json result) {
    // The answer is taken by value so that it lives in the coroutine's frame across the wait. A
    // slow answer must carry an integer "ms", since the result of intOf is dereferenced unchecked;
    // other answers finish without suspending.
    if (textOf(result, "__action") == "slow") co_await QCoro::sleepFor(std::chrono::milliseconds(*intOf(result, "ms")));
  }

  // Dereferences view, so it must not be called once a test has deleted the view.
  StudioViewState& state() { return view->state(); }
  // Keeps the event loop running while it polls, which lets the queue make progress, and returns
  // false if the condition still fails after ms milliseconds.
  bool waitFor(const std::function<bool()>& done, int ms = 3000) { return QTest::qWaitFor(done, ms); }
  QStringList queueLines(const test::LogCapture& log) {
    QStringList out;
    for (const auto& line : log.lines)
      if (line.startsWith("PLUGIN QUEUE")) out << line;
    return out;
  }

  std::shared_ptr<std::vector<Applied>> appliedResults = std::make_shared<std::vector<Applied>>();
};

TEST_F(CommandQueueTest, RunsInQueueOrderWithOneDrainStart) {
  test::LogCapture log;
  // A blank command is dropped without a log line: the first ENQUEUE expected below is ui.hide
  // with size=1.
  enqueueCommand(state(), "   ", payloadOf(nullptr), "blank");
  enqueueCommand(state(), " ui.hide ", payloadOf(Json{{"targetId", "a"}}), " ui.hide ");
  enqueueCommand(state(), "ui.show", payloadOf(Json{{"targetId", "b"}}), "ui.show");
  enqueueCommand(state(), "ui.empty", payloadOf(Json{{"targetId", "c"}}), "ui.empty");
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 3 && idle(); }));
  // All three ENQUEUE lines come before DRAIN START because queueing does not run anything on the
  // spot. The remaining count excludes the entry being run, so three entries give 2, 1, 0.
  EXPECT_EQ(queueLines(log), (QStringList{"PLUGIN QUEUE ENQUEUE command=ui.hide size=1",
                                          "PLUGIN QUEUE ENQUEUE command=ui.show size=2",
                                          "PLUGIN QUEUE ENQUEUE command=ui.empty size=3",
                                          "PLUGIN QUEUE DRAIN START size=3",
                                          "PLUGIN QUEUE RUN command=ui.hide remaining=2",
                                          "PLUGIN QUEUE RUN command=ui.show remaining=1",
                                          "PLUGIN QUEUE RUN command=ui.empty remaining=0"}));
  // The command name is trimmed for lookup and logging, while the label keeps its spaces.
  EXPECT_EQ((*appliedResults)[0].label, " ui.hide ");
  EXPECT_EQ((*appliedResults)[0].result, (Json{{"__action", "ui.hide"}, {"targetId", "a"}}));
  EXPECT_EQ((*appliedResults)[2].result["targetId"], "c");
}

TEST_F(CommandQueueTest, ACommandQueuedDuringADrainJoinsIt) {
  test::LogCapture log;
  // The payload's own __action comes back in the answer, which is what makes the recorder wait 60
  // ms.
  enqueueCommand(state(), "ui.hide", payloadOf(Json{{"__action", "slow"}, {"ms", 60}}), "first");
  // Without this wait both commands would be queued before the drain begins.
  ASSERT_TRUE(waitFor([&] { return state().queueDraining; }));
  enqueueCommand(state(), "ui.show", payloadOf(nullptr), "second");
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 2 && idle(); }));
  EXPECT_EQ(log.lines.filter("DRAIN START").size(), 2);
  EXPECT_EQ(log.lines.filter("PLUGIN QUEUE RUN").size(), 2);
}

TEST_F(CommandQueueTest, CommandsReceiveFlushedInputsUiStateRegistryAndDefinition) {
  auto request = std::make_shared<RequestRecord>();
  request->url = "https://old.example/";
  store.activeRequest = request;
  // The registry entry and the bind below tie the input to activeRequest.url, so its typed text
  // has a place in the request to be written to.
  TargetRegistry::instance().put("urlField", Json{{"targetId", "urlField"}, {"id", "urlField"}, {"bind", "activeRequest.url"}});
  inputBinds()["urlField"] = "activeRequest.url";
  state().ensureInputController("urlField")->setText("https://typed.example/");
  state().ensureInputController("headerKeyInput")->setText("X-Key");
  markSecretInput("apiKeyField");
  state().ensureInputController("apiKeyField")->setText("sk-should-not-leak");

  // The payload's target names an input; the command receives that input's text, "X-Key", in place
  // of the name, and again under "key".
  enqueueNodeCommand(state(), "probe.args", Json{{"id", "go"}, {"payload", {{"target", "headerKeyInput"}}}});
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 1 && idle(); }));
  const Json seen = (*appliedResults)[0].result;
  // The typed text reaches the request record itself, not just the copy the command sees.
  EXPECT_EQ(request->url, "https://typed.example/");
  EXPECT_EQ(seen["url"], "https://typed.example/");
  EXPECT_EQ(seen["payload"], (Json{{"target", "X-Key"}, {"key", "X-Key"}}));
  EXPECT_EQ(seen["uiState"]["urlInput"]["value"], "https://typed.example/");
  EXPECT_FALSE(seen["uiState"].contains("apiKeyField"));
  EXPECT_FALSE(seen["uiState"].contains("headerKeyInput")) << "node commands see only the inputs they name";
  EXPECT_EQ(seen["appTitle"], host.appDefinition()["title"]);
  EXPECT_GT(seen["uiNodes"].get<int>(), 0);
  std::set<std::string> keys;
  for (const auto& key : seen["registryKeys"]) keys.insert(key.get<std::string>());
  EXPECT_TRUE(keys.count("core.request.sendButton") || keys.count("urlField"));
  EXPECT_TRUE(keys.count("response.statusCode"));

  // Emptied so that the next wait counts from zero again.
  appliedResults->clear();
  // A payload that brings its own uiState and appDefinition keeps them; the queue's values do not
  // replace them.
  enqueueCommand(state(), "probe.args", [] { return Json{{"uiState", {{"own", 1}}}, {"appDefinition", {{"title", "Mine"}}}}; },
                 "probe.args");
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 1 && idle(); }));
  EXPECT_EQ((*appliedResults)[0].result["uiState"], (Json{{"own", 1}}));
  EXPECT_EQ((*appliedResults)[0].result["appTitle"], "Mine");
  EXPECT_FALSE(has(store.pluginData, "apiKeyField"));
}

TEST_F(CommandQueueTest, FailuresAreRecordedShownAndClearedByALaterSuccess) {
  QStringList notices;
  QObject::connect(&state(), &StudioViewState::noticeShown, [&](const QString& text) { notices << text; });
  enqueueCommand(state(), "no.such.command", payloadOf(nullptr), "no.such.command");
  enqueueCommand(state(), "ui.hide", payloadOf(nullptr), "ui.hide");
  // Only ui.hide reaches the applier: the unknown command fails earlier, and its failure does not
  // stop the queue.
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 1 && idle(); }));
  // Still present after ui.hide succeeded, because the error belongs to another command.
  const Json error = store.pluginData["lastPluginRuntimeError"];
  EXPECT_EQ(error["message"], "Exception: Command not found: no.such.command");
  EXPECT_EQ(error["command"], "no.such.command");
  EXPECT_TRUE(error["at"].is_string());
  EXPECT_EQ(notices, QStringList{"Could not run no.such.command: Exception: Command not found: no.such.command"});

  // A command that answers nothing still clears the error recorded for itself, and only that one.
  store.pluginData["lastPluginRuntimeError"]["command"] = "triggerTarget";
  enqueueCommand(state(), "ui.show", payloadOf(nullptr), "ui.show");
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 2 && idle(); }));
  EXPECT_TRUE(has(store.pluginData, "lastPluginRuntimeError"));
  enqueueCommand(state(), "triggerTarget", payloadOf(nullptr), "triggerTarget");
  // Waits on the error rather than on appliedResults, as this command gives no answer to count.
  ASSERT_TRUE(waitFor([&] { return !has(store.pluginData, "lastPluginRuntimeError") && idle(); }));
}

TEST_F(CommandQueueTest, ALateCommandIsReportedThenItsResultStillApplies) {
  // The 150 ms answer below outlasts each of these shortened timings (1 ms, 5 ms and 40 ms).
  setCommandQueueTimingsForTesting(CommandQueueTimings{std::chrono::milliseconds(1), std::chrono::microseconds(5000),
                                                       std::chrono::milliseconds(40)});
  enqueueCommand(state(), "ui.hide", payloadOf(Json{{"__action", "slow"}, {"ms", 150}}), "late");
  enqueueCommand(state(), "ui.show", payloadOf(nullptr), "next");
  // Leaves out idle() on purpose: the error has to be read while the late command is still busy,
  // since its completion clears it.
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 2; }));
  EXPECT_EQ((*appliedResults)[1].label, "next") << "the next entry runs while the late one goes on";
  EXPECT_EQ(store.pluginData["lastPluginRuntimeError"]["message"], std::string("Exception: ") + kCommandTimedOut);
  ASSERT_TRUE(waitFor([&] { return !has(store.pluginData, "lastPluginRuntimeError"); }));
}

TEST_F(CommandQueueTest, DisposingTheViewDropsWaitingEntries) {
  QStringList notices;
  QObject::connect(&state(), &StudioViewState::noticeShown, [&](const QString& text) { notices << text; });
  // If either entry ran it would leave a trace: this one a notice and a recorded error, the next
  // an applied answer.
  enqueueCommand(state(), "no.such.command", payloadOf(nullptr), "a");
  enqueueCommand(state(), "ui.hide", payloadOf(nullptr), "b");
  // No event loop runs between queueing and this delete, so both entries are still waiting.
  delete view;
  view = nullptr;
  // Gives any drain already scheduled the chance to fire; without it the checks below would pass
  // even if entries outlived the view.
  QTest::qWait(30);
  EXPECT_TRUE(appliedResults->empty());
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_FALSE(has(store.pluginData, "lastPluginRuntimeError"));
}

TEST_F(CommandQueueTest, ViewsHaveQueuesOfTheirOwn) {
  // Shares the store and host with the main view, so only the queues can keep the two commands
  // apart.
  StudioView* modal = new StudioView(&store, &host, StudioViewRole::modal, &window);
  enqueueCommand(state(), "ui.hide", payloadOf(Json{{"__action", "slow"}, {"ms", 200}}), "main");
  ASSERT_TRUE(waitFor([&] { return state().queueDraining; }));
  enqueueCommand(modal->state(), "ui.show", payloadOf(nullptr), "modal");
  // The 150 ms limit is shorter than the main command's 200 ms, so with one shared queue the
  // modal's command would come too late and the wait would fail.
  ASSERT_TRUE(waitFor([&] { return appliedResults->size() == 2; }, 150));
  EXPECT_EQ(appliedResults->back().label, "modal");
  EXPECT_TRUE(state().queueDraining) << "the main view's command is still running";
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  delete modal;
}

}  // namespace
}  // namespace korvane
