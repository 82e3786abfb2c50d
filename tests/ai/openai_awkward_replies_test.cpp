// The build request against replies real services and models give: fenced, wrapped and refused
// answers, answers cut off by the service or by a broken connection, huge and non-UTF-8 bodies, and
// keys pasted with white space. Nothing may crash, hang or put the key anywhere but its header.
#include "ai/answer_normalisation.h"
#include "ai/build_prompts.h"
#include "ai/openai_responses_client.h"

#include "core/error.h"
#include "plugins/plugin_source.h"
#include "support/failure_text.h"
#include "support/fake_openai_server.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QString>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// A private support directory, the fake server as the base address, waits recorded, not slept.
struct BuildFixture {
  TempSupportDir support;
  FakeOpenAiServer server;
  std::vector<milliseconds> waits;

  BuildFixture() {
    OpenAiTimings timings;
    timings.attemptLimit = seconds(20);
    timings.wait = [this](milliseconds delay) -> QCoro::Task<> {
      waits.push_back(delay);
      co_return;
    };
    setOpenAiTimingsForTesting(std::move(timings));
  }
  ~BuildFixture() { setOpenAiTimingsForTesting({}); }

  // The plugin source of a build, or the failure it raised.
  std::string build(const std::string& key = "sk-test") {
    return failureOrSource([&] { return waitForTask(requestPluginBuild(key, "", "Card", "rightPanel", "Show a card", {})); });
  }
  template <typename F>
  static std::string failureOrSource(F&& run) {
    std::string source;
    const std::string failure = failureOf([&] { source = run(); });
    return failure == "no failure" ? source : failure;
  }
};

const std::string kModule = "module.exports = {\n  manifest: { id: \"x\" },\n  transformApp(app) { return app; }\n};";

QByteArray outputText(const std::string& text) { return QByteArray::fromStdString(dumpCompact(Json{{"output_text", text}})); }

bool isValidUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString() == text;
}

TEST(AwkwardAnswers, ShapesModelsGive) {
  BuildFixture fixture;
  const Json message{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", "module.exports = {\n  manifest"}}}}};
  struct Case {
    const char* what;
    QByteArray body;
    std::string sourceOrFailure;
  };
  const std::vector<Case> cases{
      {"fenced as javascript", outputText("```javascript\n" + kModule + "\n```"), kModule},
      {"fenced as js", outputText("```js\n" + kModule + "\n```"), kModule},
      {"a plain fence", outputText("```\n" + kModule + "\n```"), kModule},
      {"wrapped in JSON", outputText(dumpCompact(Json{{"pluginSource", kModule}})), kModule},
      {"the text in output[].content[]", QByteArray::fromStdString(dumpCompact(Json{{"output", {{{"content", {{{"text", kModule}}}}}}}})), kModule},
      {"an empty output", R"({"output":[]})", kPluginBuildAnswer.empty},
      {"a refusal", R"({"status":"completed","output":[{"type":"message","content":[{"type":"refusal","refusal":"I can't help\nwith that."}]}]})",
       std::string(kOpenAiAnswerRefused) + "I can't help with that."},
      {"cut off at the token limit",
       QByteArray::fromStdString(dumpCompact(Json{{"status", "incomplete"}, {"incomplete_details", {{"reason", "max_output_tokens"}}}, {"output", {message}}})),
       std::string(kOpenAiAnswerIncomplete) + "max_output_tokens)."},
      {"incomplete without a reason", QByteArray::fromStdString(dumpCompact(Json{{"status", "incomplete"}, {"output", {message}}})),
       std::string(kOpenAiAnswerIncomplete) + "unknown)."},
  };
  for (const Case& c : cases) {
    fixture.server.enqueue({200, {}, c.body});
    EXPECT_EQ(fixture.build(), c.sourceOrFailure) << c.what;
  }
  // Prose around one or two fenced blocks: the module starts the source, whatever follows stays for
  // validation to judge.
  fixture.server.enqueue({200, {}, outputText("Here it is:\n```js\n" + kModule + "\n```\nAnd a test:\n```js\nrun()\n```")});
  const std::string source = fixture.build();
  EXPECT_TRUE(source.starts_with(kModule)) << source;
  EXPECT_EQ(fixture.server.requestCount(), static_cast<int>(cases.size()) + 1) << "no answer is retried";
}

TEST(AwkwardAnswers, LongRunsOfWhiteSpaceAreScannedWithoutRecursion) {
  const std::string run(1 << 20, ' ');
  struct Case {
    const char* what;
    std::string answer;
    std::string source;
  };
  const std::vector<Case> cases{
      {"inside a fence", "```js" + run + kModule + run + "```", kModule},
      {"after async before function", kModule + "\nasync" + run + "function f() {}", kModule + "\nfunction f() {}"},
      {"after await", kModule + "\nawait" + run + "f();", kModule + "\nf();"},
      {"before the manifest colon", "module.exports = { manifest" + run + ": {} };", "module.exports = { manifest" + run + ": {} };"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeGeneratedSource(stripCodeFences(c.answer), "rightPanel", "Card"), c.source) << c.what;
  // An opening with white space around "=" gets its manifest after the brace.
  const std::string spaced = normalizeGeneratedSource("module.exports" + run + "=" + run + "{ x: 1 };", "rightPanel", "Card");
  EXPECT_NE(spaced.find("{\n  manifest: {\n    id: \"generated-card-"), std::string::npos);
}

TEST(AwkwardAnswers, HugeAndNonUtf8Bodies) {
  BuildFixture fixture;
  // Answers larger than a plugin may be are refused: a 20 MB one as it arrives, without a second
  // attempt; one that fits the reply bound but not a plugin once read. An answer at the limit is used.
  const auto moduleWith = [](std::size_t dataBytes) {
    return kModule.substr(0, kModule.size() - 3) + ",\n  data: \"" + std::string(dataBytes, 'a') + "\"\n};";
  };
  fixture.server.enqueueOutputText(moduleWith(20 << 20));
  EXPECT_EQ(fixture.build(), kOpenAiAnswerTooLarge);
  EXPECT_EQ(fixture.server.requestCount(), 1);
  fixture.server.enqueueOutputText(moduleWith(600 << 10));
  EXPECT_EQ(fixture.build(), kOpenAiAnswerTooLarge);
  const std::string atLimit = moduleWith(kMaxPluginSourceUnits - moduleWith(0).size());
  fixture.server.enqueueOutputText(atLimit);
  EXPECT_EQ(fixture.build(), atLimit);
  // A 20 MB error page is read only as far as the bound, and becomes one line with an excerpt.
  fixture.server.enqueue({502, {{"Content-Type", "text/html"}}, QByteArray(20 << 20, 'x')});
  EXPECT_EQ(fixture.build(), "OpenAI plugin build failed: HTTP 502 | " + std::string(500, 'x') + "...");

  struct Case {
    const char* what;
    ScriptedReply reply;
    std::string sourceOrFailure;
  };
  const std::vector<Case> cases{
      {"Latin-1 bytes sent as UTF-8", {200, {}, "{\"output_text\":\"module.exports = { manifest: {}, t: '\xe9' }\"}"},
       "module.exports = { manifest: {}, t: '\xEF\xBF\xBD' }"},
      {"a Latin-1 body that says so", {200, {{"Content-Type", "application/json; charset=iso-8859-1"}}, "{\"output_text\":\"module.exports = { manifest: {}, t: '\xe9' }\"}"},
       "module.exports = { manifest: {}, t: '\xC3\xA9' }"},
      {"an error body of stray bytes", {503, {{"Content-Type", "text/plain"}}, "\xff\xfe\x80 busy"},
       "OpenAI plugin build failed: HTTP 503 | \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD busy"},
  };
  for (const Case& c : cases) {
    fixture.server.enqueue(c.reply);
    const std::string got = fixture.build();
    EXPECT_EQ(got, c.sourceOrFailure) << c.what;
    EXPECT_TRUE(isValidUtf8(got)) << c.what;
  }
}

TEST(AwkwardTransport, StatusesAndACutConnection) {
  BuildFixture fixture;
  // Server errors come back after one attempt, as one line.
  for (int status : {500, 502, 503}) {
    const int before = fixture.server.requestCount();
    fixture.server.enqueueError(status, "The server had an error.", "server_error");
    EXPECT_EQ(fixture.build(), "OpenAI plugin build failed: HTTP " + std::to_string(status) +
                                   " | The server had an error. | type=server_error");
    EXPECT_EQ(fixture.server.requestCount(), before + 1) << status;
  }
  // A 429 with Retry-After waits that long, one without waits the default, and the answer after it counts.
  fixture.server.enqueueError(429, "Rate limit reached.", "requests", "rate_limit_exceeded", {{"Retry-After", "2"}});
  fixture.server.enqueueError(429, "Rate limit reached.", "requests", "rate_limit_exceeded");
  fixture.server.enqueueOutputText(kModule);
  EXPECT_EQ(fixture.build(), kModule);
  EXPECT_EQ(fixture.waits, (std::vector<milliseconds>{seconds(2), seconds(3)}));

  // A connection that closes in the middle of the body is a failure of its own, not a bad answer, and
  // is not retried.
  const int before = fixture.server.requestCount();
  ScriptedReply cut{200, {}, outputText(kModule)};
  cut.cutShort = true;
  fixture.server.enqueue(cut);
  EXPECT_EQ(fixture.build(), kOpenAiReplyCutOff);
  EXPECT_EQ(fixture.server.requestCount(), before + 1);
}

TEST(AwkwardTransport, AKeyPastedWithWhiteSpaceIsRefusedBeforeSending) {
  BuildFixture fixture;
  for (const std::string key : {"sk-a b", "sk-a\nX-Injected: 1", "sk-a\r\nX-Injected: 1", "sk-\ta", "sk-\xC3\xA9"}) {
    fixture.server.enqueueOutputText(kModule);
    EXPECT_EQ(fixture.build(key), kOpenAiKeyNotOneWord) << key;
  }
  EXPECT_EQ(fixture.server.requestCount(), 0);
  EXPECT_EQ(fixture.build("sk-proj-Abc_123-xyz"), kModule);
  EXPECT_EQ(fixture.server.requests()[0].header("authorization"), "Bearer sk-proj-Abc_123-xyz");
}

}  // namespace
