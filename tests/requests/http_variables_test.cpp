#include "requests/http_variables.h"

#include "workspace/workspace_store.h"
#include "requests/send_pipeline.h"
#include "support/log_capture.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane {
namespace {

TEST(RequestVariables, PrivateNames) {
  struct Case {
    const char* name;
    bool isPrivate;
  };
  const Case cases[] = {
      {"_token", true},   {"auth._secret", true}, {"Private", true},   {"a:private/b", true},
      {"  ", true},       {"", true},             {"privateKey", false}, {"token_", false},
      {"auth.token", false}, {"a..b", false},     {" _x ", true},      {"team:PRIVATE:id", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isPrivateBusName(c.name), c.isPrivate) << c.name;
}

TEST(RequestVariables, MapEntriesGiveFieldsQualifiedNamesAndVariables) {
  const Json pluginData = Json::parse(R"({
    "auth": {"_token": "t", "user": "ann", "nested": {"a": 1}, "n": 2.0, "flag": true, "none": null},
    "env": {"variables": {"host": "h.test", "_hidden": "x", "list": [1]}},
    "plain": 7,
    "_secret": "s"
  })");
  const Json vars = buildRequestVariables(pluginData, Json::object());
  const Json expected = Json::parse(R"({
    "user": "ann", "auth.user": "ann", "n": "2.0", "auth.n": "2.0", "flag": "true", "auth.flag": "true",
    "host": "h.test", "env.host": "h.test", "env.variables.host": "h.test",
    "plain": "7"
  })");
  EXPECT_EQ(vars, expected) << vars.dump();
}

TEST(RequestVariables, SkippedKeysAndSecretsNeverBecomeVariables) {
  // The OpenAI key and runtime-only entries must never be sendable through a placeholder.
  const Json pluginData = Json::parse(R"({
    "openAiApiKey": "sk-secret",
    "mcpClientSession": {"token": "abc"},
    "pluginDebugLogs": "x",
    "runtimeNodeOverrides": {"a": "b"},
    "lastResponseBody": "body",
    "lastResponse": {"statusCode": 200},
    "pluginBus": {"variables": {"fromBus": "1"}},
    "uiRobotLastRun": {"status": "running"},
    "kept": "yes"
  })");
  Json bus = busStateVariables(pluginData);
  bus["openAiApiKey"] = "sk-sneaked-in";
  bus["mcpClientSession.token"] = "abc";
  const Json vars = buildRequestVariables(pluginData, bus);
  // lastResponseBody is skipped as a plugin data entry but still reaches the map as a bus variable.
  EXPECT_EQ(vars, Json::parse(R"({"kept": "yes", "fromBus": "1", "lastResponseBody": "body"})")) << vars.dump();
}

TEST(RequestVariables, BusVariablesComeLastAndOverwriteInPlace) {
  const Json pluginData = Json::parse(R"({
    "a": "1", "b": "2",
    "pluginBus": {"variables": {"a": "bus", "_p": "hidden", "obj": {"x": 1}}}
  })");
  const Json bus = busStateVariables(pluginData);
  EXPECT_EQ(bus, Json::parse(R"({"a": "bus", "obj": {"x": 1}, "b": "2"})")) << bus.dump();
  const Json vars = buildRequestVariables(pluginData, bus);
  EXPECT_EQ(vars.dump(), R"({"a":"bus","b":"2"})");
}

TEST(RequestVariables, InterpolationFollowsTheMapOrder) {
  const Json hostFirst = Json::parse(R"({"host": "api.test", "base": "https://{{host}}/v1"})");
  const Json baseFirst = Json::parse(R"({"base": "https://{{host}}/v1", "host": "api.test"})");
  EXPECT_EQ(interpolateVariables("{{base}}/x", hostFirst), "https://{{host}}/v1/x");
  EXPECT_EQ(interpolateVariables("{{base}}/x", baseFirst), "https://api.test/v1/x");
  EXPECT_EQ(interpolateVariables("{{ host }} {{HOST}} {{host}}{{host}} {{missing}}", hostFirst),
            "{{ host }} {{HOST}} api.testapi.test {{missing}}");
  EXPECT_EQ(interpolateHeaderEntry("{{host}}", "Bearer {{host}}", hostFirst),
            std::make_pair(std::string("{{host}}"), std::string("Bearer api.test")));
}

TEST(RequestVariables, OversizedBusTextsAreMarkedAndStillTakeTheirName) {
  // 262144 UTF-16 units is the limit of a bus value's JSON text, quotes and escapes included.
  struct Case {
    const char* what;
    std::string text;
    bool kept;
  };
  const Case cases[] = {
      {"exactly at the limit", std::string(262142, 'a'), true},
      {"one unit over", std::string(262143, 'a'), false},
      {"over only once escaped", std::string(131072, '"'), false},
      {"multi-byte text under the limit", [] { std::string t; for (int i = 0; i < 87000; ++i) t += "\xe2\x82\xac"; return t; }(), true},
      {"a response body of megabytes", std::string(5 * 1024 * 1024, 'x'), false},
      {"three times the limit", std::string(3 * 262144, 'a'), false},
      {"just over three times the limit", std::string(3 * 262144 + 1, 'a'), false},
  };
  for (const auto& c : cases) {
    Json pluginData = Json::object();
    pluginData["big"] = c.text;
    pluginData["env"] = Json{{"variables", Json{{"big", "small"}}}};
    const Json bus = busStateVariables(pluginData);
    ASSERT_TRUE(bus.contains("big")) << c.what;
    if (c.kept) {
      EXPECT_EQ(bus["big"], c.text) << c.what;
    } else {
      EXPECT_TRUE(bus["big"].is_object()) << c.what;
      EXPECT_EQ(bus["big"].value("__truncated", false), true) << c.what;
    }
    EXPECT_EQ(bus["env.big"], "small") << c.what << ": the later entry only adds its qualified name";
    // The send path's bus variables leave oversized values unmeasured: the request map is the same.
    for (const bool withValues : {true, false})
      EXPECT_EQ(buildRequestVariables(pluginData, requestBusVariables(pluginData), withValues),
                buildRequestVariables(pluginData, bus, withValues))
          << c.what;
  }
}

TEST(RequestVariables, WithoutValuesTheMapKeepsItsNamesInOrder) {
  Json pluginData = Json::parse(R"({
    "env": {"variables": {"host": "h.test"}, "baseUrl": "https://{{host}}"},
    "viewerCopy": {"response": ""},
    "_hidden": "x",
    "pluginBus": {"variables": {"token": "t1"}}
  })");
  pluginData["viewerCopy"]["response"] = std::string(2 * 1024 * 1024, 'b');
  pluginData["lastResponseBody"] = std::string(2 * 1024 * 1024, 'b');
  const Json bus = busStateVariables(pluginData);
  const Json full = buildRequestVariables(pluginData, bus);
  const Json names = buildRequestVariables(pluginData, bus, false);
  ASSERT_EQ(names.size(), full.size());
  for (auto f = full.begin(), n = names.begin(); f != full.end(); ++f, ++n) {
    EXPECT_EQ(n.key(), f.key());
    EXPECT_EQ(n.value(), "") << n.key();
  }
  EXPECT_EQ(full["viewerCopy.response"].get_ref<const std::string&>().size(), 2u * 1024 * 1024);
}

// Variables read on demand resolve every text as the whole map applied in its order does: a value that
// brings a placeholder of a later variable is filled again, of an earlier one is not, a later source
// overwrites a name in its place, and a placeholder made by a replacement is filled like any other.
TEST(RequestVariables, ReadOnDemandTheyResolveTextsAsTheWholeMapDoes) {
  const Json pluginData = Json::parse(R"({
    "first": {"link": "{{second.id}}/{{first.back}}", "back": "b0", "open": "{{", "id": "one"},
    "second": {"id": "two", "back": "{{first.link}}"},
    "odd}}name": "braced",
    "odd": "plain",
    "num": 1.0, "int": 3, "flag": false, "none": null, "_secret": "s",
    "lastResponseBody": "small body",
    "pluginBus": {"variables": {"id": "bus", "fromBus": "{{int}}"}},
    "env": {"variables": {"id": "env"}}
  })");
  // The same with texts over the bus's cap: the last response's body is no variable then, and an
  // entry's long text is one only under its own name.
  Json longTexts = pluginData;
  longTexts["lastResponseBody"] = std::string(3 * kBusValueLimit + 1, 'r');
  longTexts["mid"] = std::string(kBusValueLimit + 1, 'm');
  longTexts["pluginBus"]["variables"]["storedLong"] = std::string(3 * kBusValueLimit + 1, 's');
  const char* texts[] = {
      "{{first.link}}",           "{{second.back}}",      "{{id}} {{env.id}} {{env.variables.id}}",
      "{{first.open}}int}}",      "{{odd}}name}} {{odd}}", "{{num}}/{{int}}/{{flag}}/{{none}}/{{_secret}}",
      "{{lastResponseBody}}",     "{{fromBus}}{{missing}}", "no placeholder", "{{{{id}}}}", "{{first.link}}{{",
      "{{mid}}{{storedLong}}",
  };
  for (const Json& data : {pluginData, longTexts}) {
    const Json full = buildRequestVariables(data, busStateVariables(data));
    const auto onDemand = requestVariablesOf(data);
    ASSERT_EQ(onDemand->size(), full.size());
    for (const char* text : texts) EXPECT_EQ(onDemand->interpolate(text), interpolateVariables(text, full)) << text;
    EXPECT_EQ(onDemand->valueOf("num"), "1.0");
    EXPECT_EQ(onDemand->valueOf("_secret"), std::nullopt);
  }
}

// The variables follow the plugin data from one call to the next: a changed entry, an entry added in
// front, one removed, and a number that became a real of the same value.
TEST(RequestVariables, ReadOnDemandTheyFollowEveryChangeOfThePluginData) {
  Json pluginData = Json::parse(R"({"a": {"v": 1}, "b": {"v": 2}, "c": "x"})");
  const std::string text = "{{v}} {{a.v}} {{b.v}} {{c}} {{z}}";
  const std::function<void(Json&)> changes[] = {
      [](Json&) {},
      [](Json& d) { d["a"]["v"] = 5; },
      [](Json& d) { d["a"]["v"] = 5.0; },
      [](Json& d) { d["c"] = "y"; },
      [](Json& d) { d = Json{{"z", "first"}, {"a", d["a"]}, {"b", d["b"]}, {"c", d["c"]}}; },
      [](Json& d) { d.erase("b"); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    const auto before = requestVariablesOf(pluginData);
    const std::string seenBefore = before->interpolate(text);
    changes[i](pluginData);
    const auto after = requestVariablesOf(pluginData);
    EXPECT_EQ(after->interpolate(text), interpolateVariables(text, buildRequestVariables(pluginData, busStateVariables(pluginData))))
        << "change " << i;
    EXPECT_EQ(after->size(), buildRequestVariables(pluginData, busStateVariables(pluginData)).size()) << "change " << i;
    // What was taken before the change keeps the values it was made of.
    EXPECT_EQ(before->interpolate(text), seenBefore) << "change " << i;
  }
}

// The before-request step with and without placeholders: the same variable count is logged, and a
// placeholder is still filled when the plugin data also holds a body of megabytes.
TEST(RequestVariables, TheBeforeRequestStepFillsPlaceholdersAndCountsEveryVariable) {
  WorkspaceStore store;
  store.pluginData = Json::parse(R"({"env": {"variables": {"host": "h.test"}}, "viewerCopy": {"response": ""}})");
  store.pluginData["viewerCopy"]["response"] = std::string(3 * 1024 * 1024, 'b');
  store.pluginData["lastResponseBody"] = std::string(3 * 1024 * 1024, 'b');
  const Json expected = buildRequestVariables(store.pluginData, busStateVariables(store.pluginData));
  const QString resolved = QStringLiteral("Resolved %1 request variables.").arg(expected.size());

  struct Case {
    std::string url;
    std::string body;
    Json headers;
    std::string sentUrl;
    std::string sentBody;
  };
  const Case cases[] = {
      {"http://plain.test/x", "", Json::object(), "http://plain.test/x", ""},
      {"http://{{host}}/x", "", Json::object(), "http://h.test/x", ""},
      {"http://plain.test/x", "at {{env.host}}", Json::object(), "http://plain.test/x", "at h.test"},
      {"http://plain.test/x", "", Json{{"X-Host", "{{host}}"}}, "http://plain.test/x", ""},
  };
  for (const auto& c : cases) {
    RequestRecord request;
    request.url = c.url;
    request.body = c.body;
    request.headers = c.headers;
    test::LogCapture log;
    PlaceholderSendHooks hooks(store);
    const RequestRecord sent = test::waitForTask(hooks.runBeforeRequestHooks(request));
    EXPECT_EQ(sent.url, c.sentUrl);
    EXPECT_EQ(sent.body, c.sentBody);
    if (c.headers.contains("X-Host")) EXPECT_EQ(sent.headers["X-Host"], "h.test");
    EXPECT_TRUE(log.contains(resolved)) << c.url << " " << log.lines.join('\n').toStdString();
  }
}

}  // namespace
}  // namespace korvane
