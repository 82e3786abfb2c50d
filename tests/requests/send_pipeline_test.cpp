#include "requests/send_pipeline.h"

#include "workspace/workspace_store.h"
#include "requests/store_pulse.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::HttpRoute;
using test::LocalHttpServer;

// Runs the event loop in slices of up to 5 ms until the condition holds or the time is up. The
// condition is asked once more for the result, so one that turns true in the last slice still
// passes. It must therefore bear being called repeatedly.
bool pipelineWaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Runs the event loop for the full time with no early exit. Tests use it to show that something
// does not happen, where there is no condition to wait for.
void spin(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Stands in for the plugin host: counts what the pipeline asks of it.
class RecordingHooks : public SendHooks {
 public:
  explicit RecordingHooks(WorkspaceStore& store) : placeholders(store) {}
  QCoro::Task<RequestRecord> runBeforeRequestHooks(RequestRecord request) override {
    // The function is a coroutine, so this exception is kept in the task and reaches the pipeline
    // where it awaits the hooks, not at the call itself.
    if (!failWith.empty()) throw std::runtime_error(failWith);
    co_return co_await placeholders.runBeforeRequestHooks(request);
  }
  QCoro::Task<ResponseRecord> runAfterResponseHooks(RequestRecord, ResponseRecord response) override {
    // Counts real runs apart from the number of hooks reported, so a test can claim three hooks
    // and still prove that none was run.
    ++afterRuns;
    co_return response;
  }
  int afterResponseHookCount() override { return afterHooks; }
  // Only records the delay; nothing is rebuilt, which lets a test compare the exact list of
  // requests.
  void scheduleAppRebuild(std::chrono::milliseconds delay) override { rebuildDelays.push_back(delay.count()); }

  PlaceholderSendHooks placeholders;
  std::string failWith;
  int afterHooks = 0;
  int afterRuns = 0;
  std::vector<long long> rebuildDelays;
};

class SendPipelineTest : public ::testing::Test {
 protected:
  // Each test starts with a sendable request to /ok. The /slow route gives the same answer after
  // 400 ms, long enough to catch a send in flight. The listener notes the loading flag at each
  // store notification, so a state that is set but never announced does not show up in
  // seenLoading.
  SendPipelineTest() : hooks(store), pipeline(store, &hooks) {
    HttpRoute ok;
    ok.headers = {{"Content-Type", "application/json"}, {"X-Reply", "yes"}};
    ok.body = R"({"ok":true})";
    server.route("/ok", ok);
    HttpRoute slow = ok;
    slow.headDelayMs = 400;
    server.route("/slow", slow);
    setActive(server.url("/ok").toStdString());
    store.addListener([this] { seenLoading.push_back(store.loading); });
  }

  // Puts a new record in place instead of editing the current one. The id stays "r1", which is the
  // key the curl history check looks for.
  void setActive(const std::string& url) {
    auto request = std::make_shared<RequestRecord>();
    request->id = "r1";
    request->name = "Ping";
    request->url = url;
    store.activeRequest = request;
  }

  void sendAndWait() {
    pipeline.scheduleSend();
    // Both flags are needed: a scheduled send is not yet in flight, and one in flight is no longer
    // scheduled. A timeout here ends only this helper, and the test goes on with its own checks.
    ASSERT_TRUE(pipelineWaitUntil([&] { return !pipeline.sendScheduled() && !pipeline.sendInFlight(); }));
  }

  QStringList phases() const {
    QStringList out;
    for (const auto& line : log.lines)
      if (line.startsWith("SEND PHASE phase=")) out << line.section(' ', 2, 2).mid(6);
    return out;
  }

  // The order of these members matters. The pipeline refers to the store and the hooks, and the
  // hooks to the store, so they are built after what they use and destroyed before it.
  test::TempSupportDir dir;
  test::LogCapture log;
  LocalHttpServer server;
  WorkspaceStore store;
  RecordingHooks hooks;
  SendPipeline pipeline;
  std::vector<bool> seenLoading;
};

TEST_F(SendPipelineTest, SuccessWritesTheResponseAndTheLastResponseEntries) {
  // One entry for each outcome. "panel" holds a plain text response and takes the new body;
  // "structured" holds an object, "byId" names its own request and "pluginBus" is excluded by its
  // key, so those three stay as they are. The old error must go after a success.
  store.pluginData = Json::parse(R"({
    "lastResponseError": "old failure",
    "panel": {"response": "old", "x": 1},
    "structured": {"response": {"statusCode": 1}},
    "byId": {"requestId": "r9", "response": "theirs"},
    "pluginBus": {"response": "bus"}
  })");
  sendAndWait();

  EXPECT_EQ(store.response.statusCode, 200);
  EXPECT_EQ(store.response.body, R"({"ok":true})");
  EXPECT_EQ(textOf(store.response.headers, "x-reply"), "yes");
  EXPECT_FALSE(store.loading);
  const Json& data = store.pluginData;
  EXPECT_EQ(data["lastResponseBody"], R"({"ok":true})");
  EXPECT_EQ(data["lastResponse"], responseToJson(store.response));
  EXPECT_EQ(data["lastResponseOk"], true);
  EXPECT_FALSE(data.contains("lastResponseError"));
  EXPECT_EQ(textOf(data, "lastResponseAt").back(), 'Z');
  // The body is stored as text, not as parsed JSON, hence the escaped quotes. The neighbouring "x"
  // survives.
  EXPECT_EQ(data["panel"], Json::parse(R"({"response": "{\"ok\":true}", "x": 1})"));
  EXPECT_EQ(data["structured"], Json::parse(R"({"response": {"statusCode": 1}})"));
  EXPECT_EQ(data["byId"]["response"], "theirs");
  EXPECT_EQ(data["pluginBus"]["response"], "bus");
  EXPECT_TRUE(data["requestCurlHistory"].contains("r1"));
  EXPECT_EQ(phases(), QStringList({"start", "beforeRequest.done", "http.done", "response.ready", "state.merged", "finished"}));
  EXPECT_TRUE(log.contains(QStringLiteral("SEND ORIGINAL REQUEST url=\"%1\"").arg(server.url("/ok"))));
  // A single successful send asks for two rebuilds, each 120 ms away.
  EXPECT_EQ(hooks.rebuildDelays, (std::vector<long long>{120, 120}));

  // The save written at once holds the response entries.
  ASSERT_TRUE(pipelineWaitUntil([&] { return QFile::exists(dir.file("app_state.json")); }));
  // The file may exist before the response entries are in it, so its content is read again until
  // they appear.
  ASSERT_TRUE(pipelineWaitUntil([&] {
    QFile file(dir.file("app_state.json"));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("lastResponseOk");
  }));
}

TEST_F(SendPipelineTest, FailureEndsAsTheResponseBody) {
  store.pluginData = Json::parse(R"({"panel": {"response": "old"}})");
  // A URL of blanks counts as missing. The check comes after the before-request hooks, so
  // "beforeRequest.done" is logged before "error".
  setActive("   ");
  sendAndWait();
  EXPECT_FALSE(store.response.statusCode);
  // The body carries the extra "Error: " prefix, while lastResponseError holds the bare message.
  EXPECT_EQ(store.response.body, "Error: Exception: Request URL is required.");
  EXPECT_EQ(store.pluginData["lastResponseOk"], false);
  EXPECT_EQ(store.pluginData["lastResponseError"], "Exception: Request URL is required.");
  EXPECT_EQ(store.pluginData["lastResponseBody"], "Error: Exception: Request URL is required.");
  EXPECT_EQ(store.pluginData["lastResponse"], Json::parse(R"({"statusCode": null, "headers": {}, "body": "Error: Exception: Request URL is required."})"));
  // A failed send does not mirror its error text into plugin entries.
  EXPECT_EQ(store.pluginData["panel"]["response"], "old");
  EXPECT_FALSE(store.loading);
  EXPECT_EQ(phases(), QStringList({"start", "beforeRequest.done", "error", "finished"}));
}

TEST_F(SendPipelineTest, HookFailureIsRedactedAndCut) {
  // The message is 25 + 700 = 725 characters long: the token after "Bearer" has to be replaced and
  // the tail cut with a marker.
  hooks.failWith = "hook said Bearer abc.def " + std::string(700, 'x');
  sendAndWait();
  const std::string error = store.pluginData["lastResponseError"];
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // check.
  EXPECT_EQ(error.rfind("hook said Bearer [REDACTED] xxx", 0), 0u) << error;
  EXPECT_NE(error.find("... [truncated "), std::string::npos);
  EXPECT_EQ(phases(), QStringList({"start", "error", "finished"}));
}

TEST_F(SendPipelineTest, BurstsCoalesceAndASendDuringASendIsDropped) {
  // Both calls come before the event loop runs, so they fold into one send and the server counts
  // one request.
  pipeline.scheduleSend();
  pipeline.scheduleSend();
  EXPECT_TRUE(pipeline.sendScheduled());
  ASSERT_TRUE(pipelineWaitUntil([&] { return !pipeline.sendScheduled() && !pipeline.sendInFlight(); }));
  EXPECT_EQ(server.requestCount("/ok"), 1);

  setActive(server.url("/slow").toStdString());
  pipeline.scheduleSend();
  ASSERT_TRUE(pipelineWaitUntil([&] { return pipeline.sendInFlight(); }));
  pipeline.scheduleSend();
  // A call during a send is dropped, not queued. The short spin further down gives a wrongly
  // queued send time to show itself.
  EXPECT_FALSE(pipeline.sendScheduled());
  ASSERT_TRUE(pipelineWaitUntil([&] { return !pipeline.sendInFlight(); }));
  spin(30);
  EXPECT_EQ(server.requestCount("/slow"), 1);
}

TEST_F(SendPipelineTest, AwaitingCallersJoinTheSendInFlight) {
  setActive(server.url("/slow").toStdString());
  // Both tasks are started before either is awaited. Unlike scheduleSend, which drops a call made
  // during a send, this one lets the second caller wait for the same request.
  auto first = pipeline.sendActiveRequest();
  auto second = pipeline.sendActiveRequest();
  test::awaitTask(std::move(first));
  test::awaitTask(std::move(second));
  EXPECT_EQ(server.requestCount("/slow"), 1);
  EXPECT_EQ(store.response.statusCode, 200);

  // The follow-up command sees the response in its payload.
  const Json args = afterSendPayload(Json::parse(R"({"afterSendCommand": "x.y", "payload": {"a": 1}})"), store);
  // The command's own "a" is kept and the response fields are added beside it. Header names come
  // out in lower case, although the route set "Content-Type". The content length is 11 because
  // {"ok":true} has 11 characters.
  EXPECT_EQ(args["payload"], Json::parse(R"({"a": 1, "response": "{\"ok\":true}", "statusCode": 200,
                                             "headers": {"content-type": "application/json", "x-reply": "yes",
                                                         "content-length": "11", "connection": "close"}})"));
  EXPECT_EQ(args["responseBody"], R"({"ok":true})");
  EXPECT_EQ(args["response"]["statusCode"], 200);
}

TEST_F(SendPipelineTest, WithoutAnActiveRequestNothingHappens) {
  store.activeRequest = nullptr;
  store.response.body = "previous";
  pipeline.scheduleSend();
  spin(40);
  // The log stays empty, so not even the "start" phase is reached.
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
  EXPECT_FALSE(store.loading);
  EXPECT_EQ(store.response.body, "previous");
  EXPECT_TRUE(seenLoading.empty());
}

TEST_F(SendPipelineTest, SendingStateShowsOnlyForLongSends) {
  sendAndWait();
  EXPECT_EQ(std::count(seenLoading.begin(), seenLoading.end(), true), 0);
  // Guards the count above: without a notification, zero loading states would prove nothing.
  ASSERT_FALSE(seenLoading.empty());

  seenLoading.clear();
  setActive(server.url("/slow").toStdString());
  sendAndWait();
  // The 400 ms reply outlasts the pulse's usual 220 ms wait, so loading is announced once, and the
  // last notification shows it cleared.
  EXPECT_EQ(std::count(seenLoading.begin(), seenLoading.end(), true), 1);
  EXPECT_FALSE(seenLoading.back());

  // While a robot run is active the pulse holds its notification until the send ends.
  seenLoading.clear();
  // An active robot run lengthens the pulse's wait to 700 ms, more than the 400 ms reply takes.
  store.pluginData["uiRobotLastRun"] = {{"status", "running"}};
  sendAndWait();
  EXPECT_EQ(std::count(seenLoading.begin(), seenLoading.end(), true), 0);
}

TEST_F(SendPipelineTest, AfterResponseHooksAreCountedNotRun) {
  hooks.afterHooks = 3;
  sendAndWait();
  // The three hooks are reported in the log as skipped, and afterRuns stays at zero.
  EXPECT_TRUE(log.contains("AFTER-RESPONSE HOOKS skippedHotPath=3 reason=send_ui_responsiveness"));
  EXPECT_EQ(hooks.afterRuns, 0);
}

TEST_F(SendPipelineTest, PlaceholdersResolveFromPluginDataButNeverFromSecrets) {
  server.echo("/echo");
  store.pluginData = Json::parse(R"({"env": {"variables": {"base": "ORIGIN"}}, "openAiApiKey": "sk-secret-value"})");
  // The server's origin is known only at run time, so it replaces the text parsed above.
  store.pluginData["env"]["variables"]["base"] = server.origin().toStdString();
  setActive("{{base}}/echo");
  store.activeRequest->headers = {{"X-Key", "{{openAiApiKey}}"}};
  sendAndWait();
  EXPECT_EQ(server.lastRequest().path, "/echo");
  // The key exists in the plugin data, yet its placeholder goes out unresolved, so the value never
  // leaves in a header.
  EXPECT_EQ(server.lastRequest().header("x-key"), "{{openAiApiKey}}");
  EXPECT_EQ(store.activeRequest->url, "{{base}}/echo");  // the store keeps the request as written
}

TEST_F(SendPipelineTest, EntriesWrittenDuringTheMergePausesAreKept) {
  SendPipeline::Timings timings;
  // A longer pause between merge steps leaves room for a write from outside.
  timings.framePause = std::chrono::milliseconds(60);
  pipeline.setTimingsForTesting(timings);
  for (int i = 0; i < 100; ++i) store.pluginData["e" + std::to_string(i)] = {{"response", "old"}};
  log.lines.clear();
  bool scheduled = false;
  // This sink keeps adding to log.lines while it watches for the phase. The flag lets the write be
  // scheduled only once.
  setLogSinkForTesting([&](const QString& line) {
    log.lines << line;
    if (!scheduled && line.contains("phase=response.ready")) {
      scheduled = true;
      // Lands inside the merge's first pause (after the 40th entry).
      QTimer::singleShot(90, [&] {
        Json data = store.pluginData;
        data["e10"] = {{"response", "theirs"}};
        data["fresh"] = 1;
        // Assigns a whole changed copy, so a merge that wrote back its own earlier copy would lose
        // both "theirs" and "fresh".
        store.pluginData = data;
      });
    }
  });
  sendAndWait();
  EXPECT_EQ(store.pluginData["e10"]["response"], "theirs");
  EXPECT_EQ(store.pluginData["fresh"], 1);
  // Entries that nobody touched still get the body, the last as well as the first.
  EXPECT_EQ(store.pluginData["e99"]["response"], R"({"ok":true})");
  EXPECT_EQ(store.pluginData["e0"]["response"], R"({"ok":true})");
}

TEST(MirrorsActiveResponse, OnlyPluginEntriesThatMirrorTheBody) {
  struct Case {
    const char* key;
    const char* value;
    bool mirrors;
  };
  // An entry mirrors the body when its "response" is text or null. It does not when that field is
  // absent, an object or an array, when the entry describes a request or probe of its own, when
  // its key is excluded, or when the value is no object at all.
  const Case cases[] = {
      {"panel", R"({"response": "old", "x": 1})", true},
      {"panel", R"({"response": null})", true},
      {"panel", R"({"x": 1})", false},
      {"panel", R"({"response": {"body": "b"}})", false},
      {"panel", R"({"response": ["a"]})", false},
      {"timerRequestResult", R"({"requestId": "r", "response": "b"})", false},
      {"chain", R"({"request": {"url": "u"}, "statusCode": 200, "response": "b"})", false},
      {"probe", R"({"ok": true, "operation": "httpProbe", "response": "b"})", false},
      {"pluginBus", R"({"response": "b"})", false},
      {"requestTabsPlugin", R"({"response": "b"})", false},
      {"openAiApiKey", R"({"response": "b"})", false},
      {"text", R"("response")", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mirrorsActiveResponse(c.key, Json::parse(c.value)), c.mirrors) << c.key << " " << c.value;
}

// A pulse timer that ends its wait only when the test says so.
class HandTimer final : public PulseTimer {
 public:
  void start(std::chrono::milliseconds delay) override {
    active = true;
    lastDelay = delay;
    // Counts restarts as well as first starts, so pushing a wait back is visible.
    ++starts;
  }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  // Ends the wait as the clock would; false when nothing was waiting.
  bool elapse() {
    if (!active) return false;
    // Cleared before the callback, because the callback may start the timer again; clearing it
    // afterwards would wipe out that new wait.
    active = false;
    timeout();
    return true;
  }

  bool active = false;
  std::chrono::milliseconds lastDelay{0};
  int starts = 0;
};

TEST(StorePulse, RearmsAndSettles) {
  WorkspaceStore store;
  int notified = 0;
  store.addListener([&] { ++notified; });
  auto owned = std::make_unique<HandTimer>();
  // The reference is taken before ownership moves to the pulse. The timer object itself stays
  // where it is, so the reference holds as long as the pulse lives.
  HandTimer& timer = *owned;
  StorePulse pulse(store, nullptr, std::move(owned));

  pulse.pulseStoreRefresh(true);
  pulse.pulseStoreRefresh(true);  // pushed back: one wait, started again
  EXPECT_EQ(timer.starts, 2);
  EXPECT_EQ(timer.lastDelay, std::chrono::milliseconds(220));
  EXPECT_EQ(notified, 0);
  ASSERT_TRUE(timer.elapse());
  EXPECT_EQ(notified, 1);

  // Settling notifies at once and leaves nothing waiting.
  pulse.pulseStoreRefresh(true);
  // Without the argument the pulse notifies now and cancels the wait begun just above, so the
  // count rises by one, not two.
  pulse.pulseStoreRefresh();
  EXPECT_EQ(notified, 2);
  EXPECT_FALSE(pulse.isPending());
  EXPECT_FALSE(timer.elapse());

  // While a robot run is active the wait is longer and starts again when it ends.
  store.pluginData["uiRobotLastRun"] = {{"status", "running"}};
  EXPECT_TRUE(isRobotRunActive(store));
  pulse.pulseStoreRefresh(true);
  EXPECT_EQ(timer.lastDelay, std::chrono::milliseconds(700));
  ASSERT_TRUE(timer.elapse());
  // The wait ran out during the run, so nobody was notified and a new wait began; only the next
  // one, after the status changes, notifies.
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(pulse.isPending());
  store.pluginData["uiRobotLastRun"] = {{"status", "done"}};
  ASSERT_TRUE(timer.elapse());
  EXPECT_EQ(notified, 3);
  EXPECT_FALSE(pulse.isPending());
}

}  // namespace
}  // namespace korvane
