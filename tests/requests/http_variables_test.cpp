#include "requests/http_variables.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane
