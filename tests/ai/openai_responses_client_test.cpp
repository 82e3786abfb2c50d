// The Responses client against the fake OpenAI server: the exact request, the attempt policy with
// its waits (recorded, not slept), quota and rate-limit texts, the answer checks, and the rule that
// plain HTTP goes only to this computer.
#include "ai/openai_responses_client.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "support/failure_text.h"
#include "support/fake_openai_server.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

using Waits = std::vector<milliseconds>;

// A private support directory, the fake server as the base address, and waits that are recorded
// and return at once.
struct ClientFixture {
  // Members are built in this order and destroyed in reverse, so the private directory is there
  // before the server starts and goes away after it has stopped.
  TempSupportDir support;
  FakeOpenAiServer server;
  Waits waits;

  // The default limit is far longer than the fake server needs to answer. Tests of time-outs pass
  // a short one, such as 150 ms, and script a reply that takes longer.
  explicit ClientFixture(milliseconds attemptLimit = seconds(20)) {
    OpenAiTimings timings;
    timings.attemptLimit = attemptLimit;
    // Stands in for the real pause between attempts: it notes the requested delay and finishes at
    // once, so a scripted 20 s wait costs no time. It captures the fixture's address, so the hook
    // must be gone before the fixture is.
    timings.wait = [this](milliseconds delay) -> QCoro::Task<> {
      waits.push_back(delay);
      co_return;
    };
    setOpenAiTimingsForTesting(std::move(timings));
  }
  // The timings are shared by the whole process. Putting the defaults back keeps later tests from
  // calling a hook that points into a destroyed fixture; this body runs before the members are
  // destroyed.
  ~ClientFixture() { setOpenAiTimingsForTesting({}); }

  // Runs one whole client call, retries and recorded waits included, and blocks until it ends. An
  // exception from the client comes out here, which is what lets failureOf wrap the call.
  OpenAiReply post(const std::string& key = "sk-test") {
    return waitForTask(postOpenAiResponses(key, openAiRequestMap("SYS", Json{{"task", "t"}})));
  }
};

// Builds a reply without a server, for the functions that only interpret one. Header names are
// given in lower case, the form in which the client hands them over after a real request.
OpenAiReply reply(int status, std::string body, std::map<std::string, std::string> headers = {}) {
  return OpenAiReply{status, std::move(headers), std::move(body)};
}

// Writes the preference that openAiEndpoint reads. With a ClientFixture, call it after the fixture
// is built, so that it replaces the fake server's address.
void setBaseUrl(const QString& url) {
  Preferences().setString(profilePreferenceKey(QString::fromLatin1(kOpenAiBaseUrlPreference)), url);
}

// The body is compared as text, so member order and escaping count too. The user map travels as
// JSON text inside a string, which is why its quotes arrive escaped while the system text is
// escaped once as a plain string.
TEST(OpenAiResponsesClient, SendsTheExactRequest) {
  ClientFixture fixture;
  fixture.server.enqueueOutputText("module.exports = {}");
  const Json user{{"task", "Create"}, {"name", "Card"}, {"placementId", "rightPanel"}};
  const OpenAiReply answer =
      waitForTask(postOpenAiResponses("sk-golden", openAiRequestMap("System text \"quoted\"\n", user)));

  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(fixture.server.requestCount(), 1);
  const ReceivedRequest& sent = fixture.server.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/responses");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("Authorization"), "Bearer sk-golden");
  EXPECT_EQ(sent.body.toStdString(),
            R"({"model":"gpt-5.5-2026-04-23","input":[{"role":"system","content":"System text \"quoted\"\n"},)"
            R"({"role":"user","content":"{\"task\":\"Create\",\"name\":\"Card\",\"placementId\":\"rightPanel\"}"}]})");
}

TEST(OpenAiResponsesClient, AttemptsAndWaits) {
  const std::string quota = R"({"error":{"message":"Rate limited","code":"insufficient_quota"}})";
  struct Case {
    const char* what;
    std::vector<ScriptedReply> replies;
    // Requests the server must have seen. A wait falls between two attempts, so there is one wait
    // fewer than attempts: three attempts record 1 s and 3 s, and nothing after the last.
    int attempts;
    Waits waits;
    int finalStatus;
  };
  // A 429 is tried again unless its body speaks of quota or billing, and that check beats a
  // Retry-After header. A delay header sets the wait, cut to 20 s, so 120 becomes 20. When the
  // attempts run out, the last 429 is returned as a reply and not thrown.
  const std::vector<Case> cases{
      {"a 500 comes back at once", {{500, {}, "{}"}}, 1, {}, 500},
      {"a 401 is not retried", {{401, {}, "{}"}}, 1, {}, 401},
      {"retry-after 7 waits 7 s", {{429, {{"Retry-After", "7"}}, "{}"}, {200, {}, "{}"}}, 2, {seconds(7)}, 200},
      {"retry-after 120 waits 20 s", {{429, {{"Retry-After", "120"}}, "{}"}, {200, {}, "{}"}}, 2, {seconds(20)}, 200},
      {"x-ratelimit-reset-tokens is a wait too",
       {{429, {{"x-ratelimit-reset-tokens", "2"}}, "{}"}, {200, {}, "{}"}}, 2, {seconds(2)}, 200},
      {"three 429s without delay headers", {{429, {}, "{}"}, {429, {}, "{}"}, {429, {}, "{}"}}, 3,
       {seconds(1), seconds(3)}, 429},
      {"a quota 429 comes back after one attempt", {{429, {{"Retry-After", "1"}}, quota.c_str()}}, 1, {}, 429},
      {"a billing message is a quota problem too",
       {{429, {}, R"({"error":{"message":"Check your billing details"}})"}}, 1, {}, 429},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so the request count, the recorded waits and the queue of
    // scripted replies start empty.
    ClientFixture fixture;
    for (const ScriptedReply& r : c.replies) fixture.server.enqueue(r);
    const OpenAiReply answer = fixture.post();
    EXPECT_EQ(answer.status, c.finalStatus) << c.what;
    EXPECT_EQ(fixture.server.requestCount(), c.attempts) << c.what;
    EXPECT_EQ(fixture.waits, c.waits) << c.what;
    // Every attempt is the same request.
    for (const ReceivedRequest& sent : fixture.server.requests())
      EXPECT_EQ(sent.body, fixture.server.requests().first().body) << c.what;
  }
}

// Time-outs use the same attempt count and default waits as a 429 without delay headers, but end
// differently: there is no reply to hand back, so the client throws.
TEST(OpenAiResponsesClient, TimedOutAttemptsWaitThenGiveUpWithTheSentence) {
  ClientFixture fixture(milliseconds(150));
  // Each reply is held for 1500 ms against a limit of 150 ms, ten times as long, so a slow machine
  // does not turn a time-out into an answer. One is queued for each of the three attempts.
  for (int i = 0; i < 3; ++i) fixture.server.enqueue({200, {}, "{}", 1500});
  EXPECT_EQ(failureOf([&] { fixture.post(); }), kOpenAiTimedOut);
  EXPECT_EQ(fixture.server.requestCount(), 3);
  EXPECT_EQ(fixture.waits, (Waits{seconds(1), seconds(3)}));
}

// The limit applies to each attempt on its own. The first reply uses up its 150 ms, then one 1 s
// wait is recorded and the second attempt starts with a full limit.
TEST(OpenAiResponsesClient, ATimeOutIsFollowedByAFreshAttempt) {
  ClientFixture fixture(milliseconds(150));
  fixture.server.enqueue({200, {}, "{}", 1500});
  fixture.server.enqueueOutputText("late but fine");
  EXPECT_EQ(fixture.post().status, 200);
  EXPECT_EQ(fixture.waits, (Waits{seconds(1)}));
}

TEST(OpenAiResponsesClient, ATransportFailureIsRaisedWithoutRetrying) {
  ClientFixture fixture;
  // Nothing is expected to listen on port 1, so the connection itself fails. The address is a
  // loopback one, so it passes the plain HTTP rule and the request gets as far as the network.
  setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
  const std::string failure = failureOf([&] { fixture.post(); });
  // The prefix sets this failure apart from the client's own sentences, such as the time-out text,
  // which failureOf gives back bare.
  EXPECT_TRUE(failure.starts_with("other: ")) << failure;
  EXPECT_TRUE(fixture.waits.empty());
}

TEST(OpenAiBaseUrl, PlainHttpOnlyForLoopbackHosts) {
  TempSupportDir support;
  struct Case {
    const char* what;
    QString base;  // empty: no preference
    // Holds either the full endpoint or the sentence of the refusal, since the loop below puts
    // both outcomes into one string.
    std::string endpointOrFailure;
  };
  // The whole host must match, not its beginning: 127.0.0.1.example.com starts like a loopback
  // address but is refused. A private network address counts as remote. A trailing slash on the
  // base does not double up, and the host comes back in lower case.
  const Case cases[] = {
      {"default", {}, "https://api.openai.com/v1/responses"},
      {"https anywhere", "https://proxy.example.com/openai/", "https://proxy.example.com/openai/v1/responses"},
      {"http to 127.0.0.1", "http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/responses"},
      {"http to localhost", "http://LOCALHOST:9", "http://localhost:9/v1/responses"},
      {"http to ::1", "http://[::1]:9", "http://[::1]:9/v1/responses"},
      {"http elsewhere", "http://api.openai.com", kOpenAiInsecureBaseUrl},
      {"http to a private address", "http://192.168.1.10:8080", kOpenAiInsecureBaseUrl},
      {"http to a look-alike host", "http://127.0.0.1.example.com", kOpenAiInsecureBaseUrl},
      {"another scheme", "ftp://127.0.0.1", kOpenAiInvalidBaseUrl},
      {"no host", "https://", kOpenAiInvalidBaseUrl},
  };
  for (const Case& c : cases) {
    if (c.base.isEmpty()) {
      // With the preference removed the built-in address applies. Removing it explicitly keeps
      // this case right wherever it stands in the table, because the cases share one support
      // directory.
      Preferences().remove(profilePreferenceKey(QString::fromLatin1(kOpenAiBaseUrlPreference)));
    } else {
      setBaseUrl(c.base);
    }
    std::string got;
    try {
      got = openAiEndpoint(QString::fromLatin1(kOpenAiResponsesPath)).toString().toStdString();
    } catch (const AppException& error) {
      got = error.sentence();
    }
    EXPECT_EQ(got, c.endpointOrFailure) << c.what;
  }
}

// The address check comes before any network use and its sentence reaches the caller of the
// request. As the refusal is not retried, no attempt is spent on it.
TEST(OpenAiBaseUrl, ARefusedAddressSendsNothing) {
  ClientFixture fixture;
  setBaseUrl(QStringLiteral("http://example.com"));
  EXPECT_EQ(failureOf([&] { fixture.post(); }), kOpenAiInsecureBaseUrl);
  EXPECT_EQ(fixture.server.requestCount(), 0);
}

TEST(RetryDelayFor, HeadersDatesAndDefaults) {
  // Freezes the clock so that a date header turns into an exact delay. The hook is process-wide
  // and is reset at the end of the test.
  setClockForTesting([] { return TimePoint(seconds(1760000000)); });
  const QDateTime current = QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC);
  // Qt writes this format with a numeric offset, +0000, whereas HTTP servers write GMT. Both
  // spellings must parse, hence the literal date below.
  const std::string future = current.addSecs(5).toString(Qt::RFC2822Date).toStdString();
  const std::string farFuture = current.addSecs(600).toString(Qt::RFC2822Date).toStdString();
  const std::string past = current.addSecs(-5).toString(Qt::RFC2822Date).toStdString();
  // 1760000000 is Thu, 09 Oct 2025 08:53:20 GMT.
  const std::string gmtDate = "Thu, 09 Oct 2025 08:53:25 GMT";
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    int attempt;
    milliseconds delay;
  };
  // The delay is the first usable value among retry-after, the requests reset and the tokens
  // reset, cut to 20 s. Zero, plain text and past dates are not usable and fall through to the
  // default for the attempt: 1 s for attempt 0, 3 s for attempt 1. With the clock at 08:53:20, a
  // date of 08:53:27 gives 7 s.
  const std::vector<Case> cases{
      {"seconds, trimmed", {{"retry-after", " 7 "}}, 0, seconds(7)},
      {"capped at 20 s", {{"retry-after", "30"}}, 0, seconds(20)},
      {"20 s exactly", {{"retry-after", "20"}}, 1, seconds(20)},
      {"one second", {{"retry-after", "1"}}, 1, seconds(1)},
      {"zero falls through", {{"retry-after", "0"}}, 1, seconds(3)},
      {"text falls through", {{"retry-after", "soon"}}, 0, seconds(1)},
      {"an HTTP date 5 s ahead", {{"retry-after", future}}, 0, seconds(5)},
      {"an HTTP date as servers write it", {{"retry-after", gmtDate}}, 0, seconds(5)},
      {"an RFC 850 date", {{"retry-after", "Thursday, 09-Oct-25 08:53:27 GMT"}}, 0, seconds(7)},
      {"an asctime date", {{"retry-after", "Thu Oct  9 08:53:29 2025"}}, 0, seconds(9)},
      {"an HTTP date far ahead is capped", {{"retry-after", farFuture}}, 0, seconds(20)},
      {"an HTTP date in the past", {{"retry-after", past}}, 0, seconds(1)},
      {"retry-after before the rate-limit headers",
       {{"retry-after", "4"}, {"x-ratelimit-reset-requests", "9"}}, 0, seconds(4)},
      {"requests reset before tokens reset",
       {{"x-ratelimit-reset-requests", "6"}, {"x-ratelimit-reset-tokens", "9"}}, 0, seconds(6)},
      {"no header, first retry", {}, 0, seconds(1)},
      {"no header, second retry", {}, 1, seconds(3)},
  };
  for (const Case& c : cases) EXPECT_EQ(retryDelayFor(reply(429, "{}", c.headers), c.attempt), c.delay) << c.what;
  setClockForTesting({});
}

TEST(DescribeOpenAiError, OneLineTexts) {
  // One text lies above the 500-character limit and the other exactly on it, so an off-by-one in
  // the cut shows up.
  const std::string longBody(600, 'x');
  const std::string exactBody(500, 'y');
  struct Case {
    const char* what;
    OpenAiReply reply;
    std::string operation;
    std::string text;
  };
  // Parts come in a fixed order: status, message, type, code, retry-after, advice, and the raw
  // body when there is no message. The cut is made before line breaks are folded: "first", two
  // breaks, "second" and a space are 14 characters, leaving room for 486 of the x's, and the two
  // breaks then shrink to one space.
  const std::vector<Case> cases{
      {"message, type and code",
       reply(401, R"({"error":{"message":" Incorrect API key ","type":"invalid_request_error","code":"invalid_api_key"}})"),
       kOpenAiPluginBuild,
       "OpenAI plugin build failed: HTTP 401 | Incorrect API key | type=invalid_request_error | code=invalid_api_key"},
      {"quota 429 with retry-after",
       reply(429, R"({"error":{"message":"You exceeded your current quota.","code":"insufficient_quota"}})",
             {{"retry-after", " 3 "}}),
       kOpenAiPluginRepair,
       std::string("OpenAI plugin repair failed: HTTP 429 | You exceeded your current quota. | code=insufficient_quota | "
                   "retry-after=3s | ") + kOpenAiQuotaAdvice},
      {"quota by type", reply(429, R"({"error":{"type":"insufficient_quota"}})"), kOpenAiPluginBuild,
       std::string("OpenAI plugin build failed: HTTP 429 | type=insufficient_quota | ") + kOpenAiQuotaAdvice +
           R"( | {"error":{"type":"insufficient_quota"}})"},
      {"usage limit message", reply(429, R"({"error":{"message":"Usage limit reached"}})"), kOpenAiPluginBuild,
       std::string("OpenAI plugin build failed: HTTP 429 | Usage limit reached | ") + kOpenAiQuotaAdvice},
      {"rate limit", reply(429, R"({"error":{"message":"Rate limit reached for requests"}})"), kOpenAiPluginBuild,
       std::string("OpenAI plugin build failed: HTTP 429 | Rate limit reached for requests | ") + kOpenAiRateLimitAdvice},
      {"a body map without error", reply(400, R"({"message":"bad","code":123})"), kOpenAiAudioTranscription,
       "OpenAI audio transcription failed: HTTP 400 | bad | code=123"},
      {"a body that is not JSON", reply(502, "Bad gateway"), kOpenAiPluginBuild,
       "OpenAI plugin build failed: HTTP 502 | Bad gateway"},
      {"an empty body", reply(503, ""), kOpenAiPluginBuild, "OpenAI plugin build failed: HTTP 503"},
      {"a blank retry-after is left out", reply(500, "{}", {{"retry-after", "  "}}), kOpenAiPluginBuild,
       "OpenAI plugin build failed: HTTP 500 | {}"},
      {"a long body is cut at 500", reply(500, longBody), kOpenAiPluginBuild,
       "OpenAI plugin build failed: HTTP 500 | " + longBody.substr(0, 500) + "..."},
      {"500 characters stay whole", reply(500, exactBody), kOpenAiPluginBuild,
       "OpenAI plugin build failed: HTTP 500 | " + exactBody},
      {"a proxy's error page reads as one line",
       reply(502, "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\n  <h1>502</h1>\n</body>\n</html>\n"),
       kOpenAiPluginBuild,
       "OpenAI plugin build failed: HTTP 502 | <html> <head><title>502 Bad Gateway</title></head> <body> <h1>502</h1> "
       "</body> </html>"},
      {"a body of line breaks only", reply(500, "\n\r\n"), kOpenAiPluginBuild, "OpenAI plugin build failed: HTTP 500"},
      {"a long message of many lines",
       reply(400, dumpCompact(Json{{"error", {{"message", "first\n\nsecond " + longBody}, {"type", "a\nb"}}}})),
       kOpenAiPluginBuild,
       "OpenAI plugin build failed: HTTP 400 | first second " + longBody.substr(0, 486) + "... | type=a b"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeOpenAiError(c.reply, c.operation), c.text) << c.what;
}

TEST(PluginSourceFromReply, AnswerTextsAndChecks) {
  const std::string module = "module.exports = { manifest: {}, x: 1 }";
  // The blank output_text makes the reader turn to the output list. Its texts are joined with
  // nothing between them, and both the null text and the item without content are skipped, which
  // yields exactly the module above.
  const Json parts{{"output_text", " "},
                   {"output", {{{"content", {{{"text", "module.exports = { manifest: {}, "}},
                                            {{"text", nullptr}},
                                            {{"text", "x: 1 }"}}}}},
                               {{"type", "reasoning"}}}}};
  struct Case {
    const char* what;
    OpenAiReply reply;
    const PluginSourceAnswerTexts* texts;
    std::string sourceOrFailure;
  };
  // The source is taken from module.exports onwards. For a body that is a bare JSON string the raw
  // text is used, so the opening quote is dropped and the closing one stays. A failed status is
  // reported as an HTTP error under the operation that belongs to the chosen texts, ahead of the
  // checks for an empty or invalid answer.
  const std::vector<Case> cases{
      {"output_text", reply(200, dumpCompact(Json{{"output_text", "```js\n" + module + "\n```"}})), &kPluginBuildAnswer,
       module},
      {"output content texts joined", reply(200, dumpCompact(parts)), &kPluginBuildAnswer, module},
      {"a bare JSON text is the whole body", reply(200, dumpCompact(Json(module))), &kPluginBuildAnswer,
       module + "\""},
      {"an empty answer", reply(200, R"({"output_text":"  ","output":[]})"), &kPluginBuildAnswer,
       kPluginBuildAnswer.empty},
      {"an empty repair answer", reply(200, R"({"id":"r"})"), &kPluginRepairAnswer, kPluginRepairAnswer.empty},
      {"an answer without module.exports", reply(200, R"({"output_text":"Sorry, I cannot."})"), &kPluginRepairAnswer,
       kPluginRepairAnswer.invalid},
      {"a failed status", reply(401, R"({"error":{"message":"no"}})"), &kPluginRepairAnswer,
       "OpenAI plugin repair failed: HTTP 401 | no"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      got = pluginSourceFromReply(c.reply, *c.texts, "rightPanel", "X");
    } catch (const AppException& error) {
      got = error.sentence();
    }
    EXPECT_EQ(got, c.sourceOrFailure) << c.what;
  }
  // Calls the reader directly with status 200, so the sentence comes from the failed JSON parse
  // and not from the status check.
  EXPECT_EQ(failureOf([] { readResponseOutputText(reply(200, "<html>")); }), kOpenAiReplyNotJson);
}

}  // namespace
