// Target ids (explicit, panel type, generated with the shared counter) and the records built for them.
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvane {
namespace {

// Covers the way from a node to its target id, from the node to its record, and the role and slug
// rules both depend on. The id tests share the process-wide TargetRegistry, which is cleared
// before and after each of them, and a counter that stands for one build. Ids depend on what is
// already reserved, so registry and counter have to be reset together to start a new build. The
// record, role and slug tests call free functions and need no fixture.
class TargetIdsTest : public ::testing::Test {
 protected:
  void SetUp() override { TargetRegistry::instance().clear(); }
  void TearDown() override { TargetRegistry::instance().clear(); }
  // Derives the id as a build does: the id is taken, so the next node with the same base gets a suffix.
  std::string derive(Json node) {
    // `node` is the helper's own copy, so the id written into it does not reach the caller and the
    // same node can be derived again.
    std::string id = deriveTargetIdWithCounter(node, counter);
    TargetRegistry::instance().reserve(id);
    return id;
  }
  int counter = 0;
};

TEST_F(TargetIdsTest, ExplicitPanelAndGeneratedIds) {
  struct Case {
    const char* what;
    Json node;
    std::string id;
  };
  // A targetId that is present but blank still shuts out `id`, and the panel type then decides;
  // only a null one lets `id` through. The type "!!" leaves nothing after slugging, so "node"
  // takes its place in "core.node.go".
  const Case cases[] = {
      {"alias id", {{"type", "button"}, {"id", "Send Button"}}, "sendButton"},
      {"targetId wins over id", {{"type", "button"}, {"id", "a"}, {"targetId", " b "}}, "b"},
      {"null targetId falls back to id", {{"type", "text"}, {"targetId", nullptr}, {"id", "x"}}, "x"},
      {"blank targetId does not fall back", {{"type", "requestList"}, {"targetId", "  "}, {"id", "x"}}, "requestList"},
      {"panel type send", {{"type", "send"}}, "sendButton"},
      {"panel type sidebar", {{"type", "sidebar"}}, "leftSidebar"},
      {"plugin scope slug", {{"type", "text"}, {"sourcePluginId", "My Plugin!"}, {"text", "Status"}},
       "my-plugin.text.status"},
      {"punctuation type", {{"type", "!!"}, {"text", "Go"}}, "core.node.go"},
      {"case kept", {{"type", "text"}, {"id", "RequestList"}}, "RequestList"},
  };
  for (const auto& c : cases) {
    // Two cases expect "sendButton", so each one starts with no ids taken.
    TargetRegistry::instance().clear();
    counter = 0;
    EXPECT_EQ(derive(c.node), c.id) << c.what;
  }
}

// The number belongs to the build and not to a base id: the second save gets 1, the text node 2,
// and the third save 3 although only one save suffix came before it. With registry and counter
// reset, the second pass must give the same four ids.
TEST_F(TargetIdsTest, GeneratedIdsUseTheSharedCounterAndRepeatPerBuild) {
  for (int build = 0; build < 2; ++build) {
    TargetRegistry::instance().clear();
    counter = 0;
    const Json save = {{"type", "button"}, {"text", "Save"}};
    EXPECT_EQ(derive(save), "core.button.save");
    EXPECT_EQ(derive(save), "core.button.save.1");
    EXPECT_EQ(derive(Json{{"type", "text"}, {"text", ""}}), "core.text.2");
    EXPECT_EQ(derive(save), "core.button.save.3");
  }
}

TEST_F(TargetIdsTest, DeriveWritesIdsIntoTheGivenMapOnly) {
  Json node = {{"type", "requestList"}, {"targetId", " "}, {"id", "x"}};
  EXPECT_EQ(deriveTargetIdWithCounter(node, counter), "requestList");
  // The result replaces the member that was consulted, here the blank targetId, while `id` stays
  // as it was. A node with neither gets the result as its `id`, as `plain` shows below.
  EXPECT_EQ(node["targetId"], "requestList");
  EXPECT_EQ(node["id"], "x");
  Json plain = {{"type", "text"}, {"text", "Hi"}};
  deriveTargetIdWithCounter(plain, counter);
  EXPECT_EQ(plain["id"], "core.text.hi");
}

// The registry keeps a long text of a node once, in its record: the same node still finds that
// record again, and any change to the text, to another member or to their order makes a new one.
TEST_F(TargetIdsTest, ARecordOfALongTextIsFoundAgainOnlyForTheSameNode) {
  auto& registry = TargetRegistry::instance();
  const std::string body(200 * 1024, 'b');
  std::string changedAtTheEnd = body;
  // Only the last of 204800 characters differs, so comparing lengths or a leading part would not
  // notice the change.
  changedAtTheEnd.back() = 'c';
  const Json node = {{"type", "text"}, {"value", body}, {"body", body}, {"notes", body}, {"label", "Body"}};
  const auto first = registry.putNode("t", node, "");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at("body"), body);
  // Putting a copy must return the very same record, so the match goes by content and not by the
  // address of the node.
  EXPECT_EQ(registry.putNode("t", Json(node), ""), first);
  // The node comes back whole, including members such as `notes` that the record does not carry.
  EXPECT_EQ(registry.inspectedNode("t"), node);

  struct Case {
    const char* what;
    Json node;
  };
  Json otherBody = node;
  otherBody["body"] = changedAtTheEnd;
  Json otherNotes = node;
  otherNotes["notes"] = changedAtTheEnd;
  Json otherLabel = node;
  otherLabel["label"] = "Other";
  Json fewer = node;
  fewer.erase("notes");
  Json reordered = Json::object();
  // Json objects here keep insertion order, so the same members added in another order make a
  // different node.
  for (const char* key : {"type", "body", "value", "notes", "label"}) reordered[key] = node.at(key);
  Json textForNumber = node;
  textForNumber["value"] = 1;
  const Case cases[] = {{"body changed", otherBody},       {"text not in the record changed", otherNotes},
                        {"short member changed", otherLabel}, {"member missing", fewer},
                        {"members reordered", reordered},     {"long text became a number", textForNumber}};
  for (const auto& c : cases) {
    const auto record = registry.putNode("t", c.node, "");
    // Each round replaces the record of "t" with the changed node's, then puts the first node
    // back, so every case is compared against the same starting state.
    EXPECT_NE(record, first) << c.what;
    EXPECT_EQ(registry.inspectedNode("t"), c.node) << c.what;
    if (c.node.contains("body")) EXPECT_EQ(record->at("body"), c.node.at("body")) << c.what;
    // The node before it is still known: putting it again gives its record back.
    EXPECT_EQ(registry.putNode("t", node, ""), first) << c.what;
    EXPECT_EQ(registry.inspectedNode("t"), node) << c.what;
  }
}

TEST(TargetRecordTest, KeysInTheirOrder) {
  const Json node = {{"type", "button"},   {"text", "Send now"}, {"command", "core.request.send"},
                     {"payload", {{"a", 1}}}, {"bind", " activeRequest.url "}, {"extra", true}};
  // The third argument becomes the record's value because the node has a bind and no value of its
  // own.
  const Json record = buildTargetRecord(node, "sendNow", "https://x");
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  // The order is part of the contract. `extra` does not get into the record, and the label is
  // taken from the text.
  EXPECT_EQ(keys, (std::vector<std::string>{"targetId", "id", "type", "role", "label", "value", "text", "bind",
                                            "selector", "command", "payload", "clickable", "classes", "aliases"}));
  EXPECT_EQ(record["role"], "sendRequest");
  EXPECT_EQ(record["value"], "https://x");
  EXPECT_EQ(record["bind"], "activeRequest.url");
  EXPECT_EQ(record["selector"], "#sendNow");
  EXPECT_EQ(record["classes"], Json::array({"button", "role-sendRequest", "has-command"}));
  // "Send now" is both label and text but is listed once.
  EXPECT_EQ(record["aliases"], Json::array({"sendNow", "Send now", "sendRequest", "button", "core.request.send"}));
}

TEST(TargetRecordTest, LabelsClassesAndCommands) {
  Json labelNull = buildTargetRecord({{"type", "text"}, {"label", nullptr}, {"text", "Go"}}, "t", "");
  // A label that is present but null stays null in the record, while the alias falls back to the
  // text.
  EXPECT_TRUE(labelNull["label"].is_null());
  EXPECT_EQ(labelNull["aliases"][1], "Go");

  Json emptyCommand = buildTargetRecord({{"type", "text"}, {"command", ""}}, "t", "");
  EXPECT_EQ(emptyCommand["clickable"], true);
  EXPECT_EQ(emptyCommand["command"], "");
  EXPECT_EQ(emptyCommand["aliases"].back(), "");
  EXPECT_EQ(emptyCommand["classes"].back(), "has-command");

  Json classes = buildTargetRecord(
      {{"type", "card"}, {"class", "  a   b  "}, {"classes", Json::array({"c d", ""})}}, "t", "");
  // Both members are split at blanks, `class` first and then `classes`, after the type and role
  // classes.
  EXPECT_EQ(classes["classes"], Json::array({"card", "role-general", "a", "b", "c", "d"}));
  // Only texts in `classes` name classes: a nested list, a number or a map is no class name.
  Json nested = buildTargetRecord(
      {{"type", "card"}, {"classes", Json::array({"x", Json::array({"y", "z"}), 7, Json{{"k", "v"}}, nullptr})}}, "t",
      "");
  EXPECT_EQ(nested["classes"], Json::array({"card", "role-general", "x"}));

  Json keepsValue = buildTargetRecord({{"type", "text"}, {"value", 5}, {"bind", "pluginData.x.y"}}, "t", "");
  // The node's own value wins over the bound value passed in, and it stays a number.
  EXPECT_EQ(keepsValue["value"], 5);

  Json actionCommand = buildTargetRecord({{"type", "text"}, {"action", {{"command", " run.it "}}}}, "t", "");
  // Without a command of its own the node takes the trimmed one from its action map, and both
  // has-action and has-command are set.
  EXPECT_EQ(actionCommand["command"], "run.it");
  EXPECT_EQ(actionCommand["classes"], Json::array({"text", "role-general", "has-action", "has-command"}));
}

TEST(TargetRoleTest, FirstMatchingRuleWins) {
  struct Case {
    Json node;
    std::string role;
  };
  // Rules are ranked by their order, not by where a word stands: "header" opens one text, yet "
  // send" some 500000 characters later wins. In the 65533 case HEADER fills offsets 65533 to 65538
  // and so straddles 65536. The last case ends one member in "bod" and starts the next with "y";
  // joining them must not form a word.
  const Case cases[] = {
      {{{"text", "Tab HEADER"}}, "headers"},
      {{{"type", "button"}, {"text", "Execute"}}, "sendRequest"},
      {{{"id", "endpointField"}}, "url"},
      {{{"action", {{"name", "Folder"}}}}, "collection"},
      {{{"type", "text"}, {"text", "hello"}}, "general"},
      // Long texts: a word across the scan's 64 KB reads, and a first rule's word far behind a later one's.
      {{{"text", std::string(65533, 'x') + "HEADER"}}, "headers"},
      {{{"text", "run"}, {"value", std::string(65535, 'x') + " run"}, {"command", "Request"}}, "sendRequest"},
      {{{"text", "header " + std::string(300000, 'x')}, {"value", std::string(200000, 'y') + " send"}}, "sendRequest"},
      {{{"text", std::string(200000, 'b') + "od"}, {"value", "y"}}, "general"},
  };
  for (const auto& c : cases) EXPECT_EQ(deriveTargetRole(c.node), c.role) << c.node.dump();
}

TEST(TargetRoleTest, AWordIsSeenWhereverItSitsInALongText) {
  // Long texts are read in blocks, each in four interleaved parts: a word is seen on every edge.
  const std::string word = "eXecuTe";
  constexpr size_t kBlock = 256 * 1024;
  // One size well below a block, one that four does not divide, and one that spills into a second
  // block. For 100001 the quarter is 25000, so one character lies beyond the four equal parts.
  for (const size_t size : {size_t{5000}, size_t{100001}, kBlock + 5000}) {
    std::vector<size_t> edges = {0, size - word.size()};
    for (size_t blockStart = 0; blockStart < size; blockStart += kBlock) {
      // The last block may be short: with kBlock + 5000 the second one holds 5000 characters and
      // its quarter is 1250.
      const size_t quarter = (std::min(size - blockStart, kBlock)) / 4;
      for (size_t k = 0; k <= 4; ++k) edges.push_back(blockStart + k * quarter);
    }
    for (const size_t edge : edges) {
      // The word has seven letters, so starts from 8 before to 8 after an edge cover each way of
      // splitting it and both sides next to the edge.
      for (long shift = -8; shift <= 8; ++shift) {
        const long place = static_cast<long>(edge) + shift;
        // The sign has to be tested first. In the sum a negative place turns unsigned, so -1 + 7
        // wraps round to 6 and would pass the second test.
        if (place < 0 || place + word.size() > size) continue;
        std::string text(size, 'a');
        text.replace(static_cast<size_t>(place), word.size(), word);
        EXPECT_EQ(deriveTargetRole({{"value", text}}), "sendRequest") << size << " at " << place;
        // Turns "eXecuTe" into "eXe uTe" at the same place, which shows that the match above came
        // from the word and not from its surroundings.
        text[static_cast<size_t>(place) + 3] = ' ';  // no longer the word
        EXPECT_EQ(deriveTargetRole({{"value", text}}), "general") << size << " at " << place;
      }
    }
  }
}

TEST(TargetSlugTest, Slugs) {
  // Letters are lowered, a run of other characters becomes one hyphen, and hyphens at the ends are
  // dropped.
  EXPECT_EQ(targetSlug("My Plugin!"), "my-plugin");
  EXPECT_EQ(targetSlug("--A__b--"), "a-b");
  EXPECT_EQ(targetSlug("!!"), "");
}

}  // namespace
}  // namespace korvane
