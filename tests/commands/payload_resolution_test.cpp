/*
 * Table-driven checks of how a node's payload is filled from the live inputs and which arguments
 * its command then receives. The resolver cases hand a node and its inputs to resolvePayload and
 * compare the whole returned JSON, so a stray member fails a case just as a wrong value does. The
 * last test passes nodeCommandArgs a callback in place of real UI state and records which ids it
 * is asked for.
 */
#include "commands/payload_resolution.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ResolvePayload, ReplacesReferencesToLiveInputs) {
  const std::vector<LiveInput> inputs{{"urlField", "https://x"}, {"nameField", "n"}};
  struct Case {
    const char* what;
    Json payload;
    Json expected;
  };
  const Case cases[] = {
      {"text naming an input", {{"u", "urlField"}}, {{"u", "https://x"}}},
      {"text naming no input stays", {{"u", "missing"}}, {{"u", "missing"}}},
      {"other letter case stays", {{"u", "URLFIELD"}}, {{"u", "URLFIELD"}}},
      {"__fromInput", {{"u", {{"__fromInput", "nameField"}}}}, {{"u", "n"}}},
      {"__fromInput without input", {{"u", {{"__fromInput", "gone"}}}}, {{"u", ""}}},
      {"__fromInput null stays whole", {{"u", {{"__fromInput", nullptr}, {"x", 1}}}},
       {{"u", {{"__fromInput", nullptr}, {"x", 1}}}}},
      {"numbers stay", {{"n", 5}}, {{"n", 5}}},
  };
  for (const auto& c : cases) {
    // The case's JSON sits under the node's "payload" member, since the resolver takes the node
    // and not the bare payload.
    Json node = {{"payload", c.payload}};
    EXPECT_EQ(resolvePayload(node, inputs), c.expected) << c.what;
  }
}

TEST(ResolvePayload, FillsKeyAndValueFromKeyAndValueInputs) {
  struct Case {
    const char* what;
    Json node;
    std::vector<LiveInput> inputs;
    Json expected;
  };
  // Ids match on "key" in other letter cases and inside other words, as monkeyInput shows. The
  // third LiveInput member marks a secret: apiKeyField then gives empty text where it is
  // referenced and fills no key either.
  const Case cases[] = {
      {"no payload, header inputs", Json::object(), {{"headerKeyInput", "K"}, {"headerValueInput", "V"}},
       {{"key", "K"}, {"value", "V"}}},
      {"blank key replaced", {{"payload", {{"key", "  "}}}}, {{"k.keyInput", "K"}}, {{"key", "K"}}},
      {"non-blank key kept", {{"payload", {{"key", "mine"}}}}, {{"k.keyInput", "K"}}, {{"key", "mine"}}},
      {"first non-blank wins", Json::object(), {{"aKey", ""}, {"bKey", "second"}}, {{"key", "second"}}},
      {"first wins when both hold text", Json::object(), {{"aKey", "first"}, {"bKey", "second"}},
       {{"key", "first"}}},
      {"all blank gives the last blank", Json::object(), {{"aKey", " "}, {"bKey", ""}}, {{"key", ""}}},
      {"key by chance", Json::object(), {{"monkeyInput", "m"}}, {{"key", "m"}}},
      {"secret input lends nothing", {{"payload", {{"k", "apiKeyField"}}}},
       {{"apiKeyField", "sk-secret", true}}, {{"k", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolvePayload(c.node, c.inputs), c.expected) << c.what;
}

TEST(ResolvePayload, LogsTheResolvedKeys) {
  test::LogCapture log;
  resolvePayload(Json{{"payload", {{"a", 1}}}}, {{"rowKey", "k"}});
  // The log names the members only, so neither 1 nor "k" shows up in the line.
  EXPECT_EQ(log.lines, QStringList{"PLUGIN RESOLVED PAYLOAD keys=a,key"});
}

TEST(NodeCommandArgs, LimitsUiStateToTheClickContextIds) {
  const Json targets = {{"kvTable.Field.add.key", {{"id", "kvTable.Field.add.key"}}}};
  std::set<std::string> asked;
  Json args = nodeCommandArgs(Json{{"payload", {{"a", "b"}}}}, {}, targets, [&](const std::set<std::string>& ids) {
    asked = ids;
    return Json{{"urlInput", {{"value", ""}}}};
  });
  // Only the id found in the target registry is requested, which keeps the uiState argument small.
  EXPECT_EQ(asked, std::set<std::string>{"kvTable.Field.add.key"});
  EXPECT_EQ(args, (Json{{"payload", {{"a", "b"}}},
                        {"uiState", {{"urlInput", {{"value", ""}}}}},
                        {"uiTargetRegistry", targets}}));
}

}  // namespace
}  // namespace korvane
