// The runtime UI registry: canonical ids, its writers with their log lines, removers and readers.
#include "renderer/runtime_ui_registry.h"
#include "plugins/node_owners.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Aliases match whatever their case, with outer spaces trimmed and a single space or hyphen
// between words. An id that is no alias is trimmed but keeps its case, so "RequestList" and
// "requestList" stay different ids. Two inner spaces are not folded, so "send  button" matches no
// alias.
TEST(CanonicalTargetIdTest, AliasesAndPlainIds) {
  const std::pair<const char*, const char*> cases[] = {
      {"Send", "sendButton"},          {" sendButton ", "sendButton"}, {"send-button", "sendButton"},
      {"SEND BUTTON", "sendButton"},   {"left sidebar", "leftSidebar"}, {"Sidebar", "leftSidebar"},
      {"right-panel", "rightPanel"},   {"Main Panel", "mainPanel"},     {"response viewer", "responseViewer"},
      {"headers-editor", "headersEditor"}, {"BodyEditor", "bodyEditor"}, {"RequestList", "RequestList"},
      {"  requestList", "requestList"}, {"send  button", "send  button"},
  };
  for (const auto& [id, canonical] : cases) EXPECT_EQ(canonicalTargetId(id), canonical) << id;
}

// The registry's callback raises `changes`, so a test can tell how often a call reported a change,
// apart from what it logged.
class RegistryTest : public ::testing::Test {
 protected:
  RuntimeUiRegistry registry{[this] { ++changes; }};
  int changes = 0;
  test::LogCapture log;
};

// The logged `next` list is the hidden set after the call, in the order the ids were added.
TEST_F(RegistryTest, SetHiddenLogsTheNextSetAndAlwaysCallsBack) {
  registry.setHidden("Send", true);
  EXPECT_EQ(log.lines.back(), "RUNTIME HIDDEN SET target=Send canonical=sendButton hidden=true next=[sendButton]");
  EXPECT_TRUE(registry.containsHidden("send button"));
  registry.setHidden("other", true);
  EXPECT_EQ(log.lines.back(), "RUNTIME HIDDEN SET target=other canonical=other hidden=true next=[sendButton, other]");
  // This id was not hidden, so the set stays as it was, yet the call is still logged and still
  // counts as the third change.
  registry.setHidden("unknown", false);
  EXPECT_EQ(log.lines.back(),
            "RUNTIME HIDDEN SET target=unknown canonical=unknown hidden=false next=[sendButton, other]");
  EXPECT_EQ(changes, 3);
  registry.clearHidden();
  EXPECT_TRUE(registry.hiddenIds().empty());
  EXPECT_EQ(changes, 4);
}

TEST_F(RegistryTest, OverridesMergeAndLogTheirKeys) {
  // The log names the keys in the order the patch gives them, not alphabetically.
  registry.setOverride("send button", {{"text", "Go"}, {"disabled", true}});
  EXPECT_EQ(log.lines.back(), "RUNTIME OVERRIDE SET target=send button canonical=sendButton keys=text,disabled");
  // Both spellings lead to sendButton, so this patch merges into the first: `text` is replaced and
  // `disabled` survives.
  registry.setOverride("Send", {{"text", "Now"}});
  EXPECT_EQ(registry.overridesFor("sendButton"), Json({{"text", "Now"}, {"disabled", true}}));
  // An empty patch is accepted and logged with nothing after `keys=`.
  registry.setOverride("empty", Json::object());
  EXPECT_EQ(log.lines.back(), "RUNTIME OVERRIDE SET target=empty canonical=empty keys=");
  EXPECT_EQ(registry.overridesFor("empty"), Json::object());
  Json copy = registry.overridesFor("Send");
  copy["text"] = "changed";
  EXPECT_EQ(registry.overridesFor("Send")["text"], "Now");
}

// Each prepend goes in front of the earlier ones, so X then Y reads back as Y, X. Appends keep the
// order of the calls.
TEST_F(RegistryTest, PrependAndAppendOrder) {
  registry.prependToTarget("p", {{"n", "X"}});
  registry.prependToTarget("p", {{"n", "Y"}});
  registry.appendToTarget("p", {{"n", "X"}});
  registry.appendToTarget("p", {{"n", "Y"}});
  const Json m = registry.mutationsFor("p");
  EXPECT_EQ(m["prepend"], Json::array({{{"n", "Y"}}, {{"n", "X"}}}));
  EXPECT_EQ(m["append"], Json::array({{{"n", "X"}}, {{"n", "Y"}}}));
  EXPECT_EQ(log.lines.front(), R"(RUNTIME MUTATION SET target=p canonical=p patch={"prepend":[{"n":"X"}]})");
}

// Inserted nodes and overrides keep what the host says about their owner, never what they say.
TEST_F(RegistryTest, InsertedNodesAndOverridesCarryOnlyTheOwnerTheHostGives) {
  // Claims an owner under both keys at the root and again in a child, so stripping only the top
  // level would not pass.
  const Json forged{{"type", "column"},
                    {kRuntimeInsertedKey, "victim"},
                    {kNodeOwnerKey, "victim"},
                    {"children", Json::array({{{"type", "button"}, {kNodeOwnerKey, "victim"}}})}};
  const Json clean{{"type", "column"}, {"children", Json::array({{{"type", "button"}}})}};
  // The expected result with an owner: the inserted key stands at the root alone, holding the id
  // passed by the caller. Without an owner argument the result is `clean`, with neither key.
  Json owned = clean;
  owned[kRuntimeInsertedKey] = "asker";
  registry.appendToTarget("t", forged, "asker");
  registry.prependToTarget("t", forged);
  registry.replaceTargetWith("r", forged, "asker");
  const Json t = registry.mutationsFor("t");
  EXPECT_EQ(t["append"], Json::array({owned}));
  EXPECT_EQ(t["prepend"], Json::array({clean}));
  EXPECT_EQ(registry.mutationsFor("r")["replaceWith"], owned);

  // Owner and author claims are dropped at the top level and deep inside `tabs`, where the emptied
  // `content` object stays in place.
  registry.setOverride("o", {{"label", "x"}, {kOverrideAuthorKey, "victim"}, {kNodeOwnerKey, "victim"},
                             {"tabs", Json::array({{{"content", {{kRuntimeInsertedKey, "victim"}}}}})}});
  EXPECT_EQ(registry.overridesFor("o"),
            (Json{{"label", "x"}, {"tabs", Json::array({{{"content", Json::object()}}})}}));
  registry.setOverride("o", {{"action", "run"}}, "asker");
  registry.setOverride("o", {{"expanded", true}});  // the host's own override keeps the author
  EXPECT_EQ(registry.overridesFor("o")[kOverrideAuthorKey], "asker");
  // Removing the overrides forgets their author too, so a later override by the host does not
  // inherit "asker".
  registry.removeOverrides("o");
  registry.setOverride("o", {{"expanded", true}});
  EXPECT_FALSE(registry.overridesFor("o").contains(kOverrideAuthorKey));
}

TEST_F(RegistryTest, NonListPartsAreReplacedByANewList) {
  // Puts a string where a list belongs. The append below then starts a new list with its own node
  // and drops the string.
  registry.mergeMutation("p", {{"append", "bad"}});
  registry.appendToTarget("p", {{"n", 1}});
  EXPECT_EQ(registry.mutationsFor("p")["append"], Json::array({{{"n", 1}}}));
}

TEST_F(RegistryTest, RemoveReplacementsKeepsPrependAndAppend) {
  registry.replaceTargetWith("t", {{"type", "text"}});
  registry.markTargetEmpty("t");
  registry.appendToTarget("t", {{"type", "x"}});
  // The three calls above may report changes too, so the count restarts to measure the removal
  // alone.
  changes = 0;
  registry.removeReplacements("t");
  EXPECT_EQ(registry.mutationsFor("t"), Json({{"append", Json::array({{{"type", "x"}}})}}));
  EXPECT_EQ(changes, 1);

  // With nothing but the empty mark on the target, removing it leaves an empty object to read.
  registry.markTargetEmpty("e");
  registry.removeReplacements("e");
  EXPECT_EQ(registry.mutationsFor("e"), Json::object());

  // Removers stay silent when there is nothing to remove, unlike setHidden, which calls back even
  // when the set does not change.
  changes = 0;
  registry.removeReplacements("none");
  registry.removeOverrides("none");
  registry.removeMutations("none");
  EXPECT_EQ(changes, 0);
}

// One entry of each kind is filed first, because isEmpty() must hold for hidden ids, overrides and
// mutations together.
TEST_F(RegistryTest, ResetEmptiesEverything) {
  registry.setHidden("a", true);
  registry.setOverride("a", {{"x", 1}});
  registry.markTargetEmpty("a");
  registry.resetRuntimeUi();
  EXPECT_EQ(log.lines.back(), "RUNTIME RESET ALL");
  EXPECT_TRUE(registry.isEmpty());
}

}  // namespace
}  // namespace korvane
