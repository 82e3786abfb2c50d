// The UI inventory for the model: its pure parts (role, display name, classes, aliases, walk), the
// whole document of a small definition against a golden file, the caps, the registry's order of
// precedence, and what the model never receives in clear.
#include "commands/ui_inventory.h"

#include "core/redaction.h"
#include "renderer/core_targets.h"
#include "renderer/studio_fixture.h"
#include "renderer/ui_state_snapshot.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Builds inventories of a UI from definitions, live registry records or both, and checks the JSON
// that results. The small functions for role, name, classes and aliases are tested alone first,
// then buildUiInventory, which joins a definition with live records and the fixed core entries.
// buildAiUiInventory makes the model's copy, with secrets removed and long values cut, while
// buildUiInventoryForTrigger keeps values as they are. A fixture that cannot be opened or parsed
// is read as null, so the golden test first asserts that its definition is an object.
Json readFixture(const QString& name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/commands/ui_inventory/") + name);
  if (!file.open(QIODevice::ReadOnly)) return Json();
  return parseJson(file.readAll().toStdString()).value_or(Json());
}

// Turns the items into plain strings, so a JSON list can be compared with a vector and a mismatch
// prints readably.
std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(textForm(item));
  return out;
}

TEST(UiInventoryParts, RolesFollowTheFirstRuleThatHolds) {
  struct Case {
    Json node;
    const char* role;
  };
  // Several nodes fit two rules, and the order decides: "Send headers" is sendRequest and not
  // headers, and the label "Request Headers" wins over the value "body". The words may also come
  // from inside an action map, as with showResponse. A null text is passed over, so the last node
  // gets its role from the action "execute".
  const Case cases[] = {
      {Json{{"id", "x"}, {"text", "Send headers"}}, "sendRequest"},
      {Json{{"label", "Request Headers"}, {"value", "body"}}, "headers"},
      {Json{{"type", "textarea"}, {"title", "Body"}}, "body"},
      {Json{{"name", "endpoint"}}, "url"},
      {Json{{"type", "dropdown"}, {"id", "methodDropdown"}}, "method"},
      {Json{{"action", Json{{"__action", "showResponse"}}}}, "response"},
      {Json{{"text", "Variables"}}, "environment"},
      {Json{{"command", "plugin.folder.open"}}, "collection"},
      {Json{{"text", "Plugins"}}, "plugin"},
      {Json{{"type", "tabButton"}}, "tabs"},
      {Json{{"label", "OAuth"}}, "auth"},
      {Json{{"text", "Hello"}, {"hint", "send"}}, "general"},  // only the listed keys count
      {Json{{"text", nullptr}, {"action", "execute"}}, "sendRequest"},
  };
  for (const Case& c : cases) EXPECT_EQ(inferTargetRole(c.node), c.role) << c.node.dump();
}

TEST(UiInventoryParts, DisplayNameClassesAndAliases) {
  // A null text counts as missing, so the label is next in line and comes before the id. A number
  // is turned into text, and a node with none of these keys is called unknown.
  EXPECT_EQ(inventoryDisplayName(Json{{"text", nullptr}, {"label", "L"}, {"id", "i"}}), "L");
  EXPECT_EQ(inventoryDisplayName(Json{{"value", 3}}), "3");
  EXPECT_EQ(inventoryDisplayName(Json::object()), "unknown");
  const Json button{{"type", "button"}, {"id", "Go Now"}, {"command", "plugin.Go"},
                    {"action", Json{{"action", "Open It"}}}};
  // Classes come out sorted, in lower case, with other characters turned into hyphens: "plugin.Go"
  // gives command-plugin-go and "Open It" gives action-open-it.
  EXPECT_EQ(inventoryClasses(button, "general", "Go Now"),
            std::vector<std::string>({"action-open-it", "button", "clickable", "command-plugin-go", "has-action",
                                      "has-command", "id-go-now", "role-general", "text-go-now"}));
  const Json headers{{"type", "headersEditor"}, {"id", " "}};
  // Aliases keep their own spelling and are sorted by character code, so capitals come first. The
  // blank id adds no alias, and the headers role brings in phrases such as "request headers".
  EXPECT_EQ(inventoryAliases(headers, "headers", "Headers"),
            std::vector<std::string>({"Headers", "header editor", "headers", "headersEditor", "request headers"}));
  // "Go Now" is both the id and the display name, yet it appears once.
  EXPECT_EQ(inventoryAliases(button, "general", "Go Now"),
            std::vector<std::string>({"Go Now", "Open It", "action", "button", "plugin.Go"}));
}

TEST(UiInventory, ASmallDefinitionMatchesTheGoldenFile) {
  const Json definition = readFixture("small_definition.json");
  ASSERT_TRUE(definition.is_object());
  // The live records include one with the id of a fixed core entry and one named liveOnly, so the
  // golden file also covers how live records join the rest.
  const Json live{{"core.request.sendButton", Json{{"targetId", "core.request.sendButton"}, {"label", "live send"}}},
                  {"hdr", Json{{"targetId", "hdr"}, {"type", "input"}, {"value", "live value"}}},
                  {"liveOnly", Json{{"id", "liveOnly"}, {"type", "text"}}}};
  const Json inventory = buildUiInventory(definition, live);
  const Json golden = readFixture("small_definition_inventory.json");
  // A mismatch prints the whole inventory with indentation, ready to be compared with the golden
  // file.
  EXPECT_EQ(inventory, golden) << inventory.dump(2);
}

TEST(UiInventory, AMapWithoutKeysIsOneUnknownNode) {
  const Json inventory = buildUiInventory(Json::object(), Json::object());
  ASSERT_EQ(inventory["nodes"].size(), 1u);
  // Each part falls back to a default: the type and the display name become unknown, and the role
  // becomes general.
  EXPECT_EQ(inventory["nodes"][0]["selector"], "unknown.role-general.text-unknown.unknown");
  EXPECT_EQ(inventory["nodes"][0]["path"], "appDefinition > unknown");
  // The nine placements are listed even though this definition mentions none of them.
  EXPECT_EQ(texts(inventory["placements"]),
            std::vector<std::string>({"bodyEditor", "footer", "headersEditor", "mainPanel", "pluginBuilder",
                                      "pluginList", "requestList", "responseViewer", "rightPanel"}));
  EXPECT_EQ(inventory["actions"], Json::array());
  // The four fixed core entries are always there, in their order.
  std::vector<std::string> keys;
  // The loop reads the keys in stored order, so the comparison covers their order too. The node
  // has no id and is filed under its selector, ahead of the core entries.
  for (auto it = inventory["targetRegistry"].begin(); it != inventory["targetRegistry"].end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, std::vector<std::string>({"unknown.role-general.text-unknown.unknown", "core.request.sendButton",
                                            "core.headers.addButton", "core.body.addButton",
                                            "core.button.click-add-body"}));
  // The fixed entries do not share one shape: the send button's has no clickable key at all, while
  // the add-body button's sets it to true.
  EXPECT_FALSE(inventory["targetRegistry"]["core.request.sendButton"].contains("clickable"));
  EXPECT_EQ(inventory["targetRegistry"]["core.body.addButton"]["clickable"], true);
}

TEST(UiInventory, CapsBoundWhatReachesTheModelNotTheWalk) {
  Json children = Json::array();
  // The first 200 buttons have no special role and the last 100 read as sendRequest. The first
  // Send button thus lies past both the node cap and the action cap, and it can be found only if
  // the walk goes on after they are full.
  for (int i = 0; i < 300; ++i)
    children.push_back(i < 200 ? Json{{"type", "button"}, {"text", "Item " + std::to_string(i)}}
                               : Json{{"type", "button"}, {"text", "Send " + std::to_string(i)}});
  const Json inventory = buildUiInventory(Json{{"type", "column"}, {"children", children}}, Json::object());
  EXPECT_EQ(inventory["nodes"].size(), kInventoryNodeLimit);
  EXPECT_EQ(inventory["actions"].size(), kInventoryActionLimit);
  const Json& send = inventory["targetsByRole"]["sendRequest"];
  ASSERT_EQ(send.size(), kInventoryRoleLimit);
  EXPECT_EQ(send[0]["displayName"], "Send 200");  // beyond the 160 actions sent
  std::vector<std::string> roles;
  for (auto it = inventory["targetsByRole"].begin(); it != inventory["targetsByRole"].end(); ++it)
    roles.push_back(it.key());
  // Nine roles have a list here, whether or not a target fills it. The roles method, auth and
  // general, which inferTargetRole can also return, have none.
  EXPECT_EQ(roles, std::vector<std::string>({"sendRequest", "headers", "body", "url", "response", "collection",
                                             "plugin", "environment", "tabs"}));
}

// A definition 10,000 columns deep: the walk keeps one path and describes only what it keeps, and
// stops at its depth limit (a copied path per level ran out of memory, the recursion out of stack).
TEST(UiInventory, AVeryDeepDefinitionIsWalkedToTheDepthLimit) {
  // Wraps bottom in the given number of columns, from the inside out. The loop moves the value at
  // each level, so even 10,000 levels are built without recursion or repeated copies.
  auto nested = [](int levels, Json bottom) {
    for (int i = 0; i < levels; ++i) bottom = Json{{"type", "column"}, {"children", Json::array({std::move(bottom)})}};
    return bottom;
  };
  const Json deepest{{"type", "button"}, {"id", "deepest"}, {"text", "Send deep"}};
  const Json shallow{{"type", "button"}, {"id", "shallow"}, {"text", "Send shallow"}};
  // Each column level is two levels of the walk (the map and its children list).
  const int shallowLevels = static_cast<int>(kInventoryWalkDepthLimit) / 2 - 2;
  // The deep branch comes first, so the walk has to give up on it and still go on to its
  // neighbour. Stopping altogether at the limit would lose the shallow button.
  const Json definition{{"type", "column"},
                        {"children", Json::array({nested(10000, deepest), nested(shallowLevels, shallow)})}};
  const Json inventory = buildUiInventory(definition, Json::object());
  EXPECT_EQ(inventory["nodes"].size(), kInventoryNodeLimit);
  const Json& send = inventory["targetsByRole"]["sendRequest"];
  ASSERT_EQ(send.size(), 1u);
  EXPECT_EQ(send[0]["id"], "shallow");
  EXPECT_FALSE(inventory["targetRegistry"].contains("deepest"));
  // Looking up a single id must agree with the full inventory: what lies below the depth limit is
  // not found by either.
  EXPECT_FALSE(inventoryTargetEntry(definition, Json::object(), "deepest"));
  // The model's copy, which first copies the definition without secret values, stops there too.
  const Json forModel = buildAiUiInventory(definition, Json::object())["targetsByRole"]["sendRequest"];
  ASSERT_EQ(forModel.size(), 1u);
  EXPECT_EQ(forModel[0]["id"], "shallow");
}

TEST(UiInventory, LaterEntriesReplaceEarlierOnesInTheirFirstPlace) {
  const Json definition{{"type", "column"},
                        {"children", Json::array({Json{{"type", "button"}, {"id", "shared"}, {"text", "Node"}},
                                                  Json{{"type", "button"}, {"id", "core.body.addButton"}}})}};
  // "shared" exists as a live record and as a button of the definition, so the test can tell which
  // of them gives the place and which the content.
  const Json live{{"first", Json{{"targetId", "first"}}}, {"shared", Json{{"targetId", "shared"}, {"text", "Live"}}}};
  const Json registry = buildUiInventory(definition, live)["targetRegistry"];
  // Live records are entered first, so "first" and "shared" hold the first two places. Replacing
  // the content of "shared" later does not move it.
  auto it = registry.begin();
  EXPECT_EQ(it.key(), "first");
  EXPECT_EQ((++it).key(), "shared");
  // The node's action entry (the last of the definition's) replaces the live record.
  EXPECT_FALSE(registry["shared"].contains("text"));
  EXPECT_EQ(registry["shared"]["targetKind"], "commandAction");
  // The button in the definition uses the id of a fixed core entry. The core entry is the later
  // one, so its targetKind remains.
  EXPECT_EQ(registry["core.body.addButton"]["targetKind"], "coreTarget");
}

TEST(UiInventory, PayloadsAreDataAndStylesAreNodes) {
  const Json definition{{"type", "button"},
                        {"id", "b"},
                        {"style", Json{{"color", "red"}}},
                        {"payload", Json{{"type", "button"}, {"id", "hidden"}}}};
  const Json inventory = buildUiInventory(definition, Json::object());
  // The two nodes are the button and its style map. The map under payload has a type and an id
  // like a real button, but the walk must not enter it.
  ASSERT_EQ(inventory["nodes"].size(), 2u);
  EXPECT_EQ(inventory["nodes"][1]["parentId"], "b");
  // The style map has neither type nor id, so its step in the path reads unknown.
  EXPECT_EQ(inventory["nodes"][1]["path"], "appDefinition > button#b > unknown");
  EXPECT_EQ(inventory["actions"][0]["howToTrigger"], nullptr);  // a button without command or action
}

class AiUiInventoryTest : public ::testing::Test {
 protected:
  test::StudioFixture f;
};

TEST_F(AiUiInventoryTest, TheModelNeverReceivesCredentialsOrLongValues) {
  // The secrets sit in different places: two headers, a field inside the JSON text of the body,
  // and an input marked as secret. X-Plain and "visible" are ordinary values that have to survive,
  // which shows that the response is not simply dropped.
  ResponseRecord response;
  response.statusCode = 200;
  response.headers = Json{{"Set-Cookie", "sid=abc123"}, {"Authorization", "Bearer tok.en"}, {"X-Plain", "ok"}};
  response.body = R"({"access_token": "s3cr3t-value", "name": "visible"})";
  publishResponseTargets(f.view->state(), response);
  // The mark goes by input id, so it covers the registry record here as well as the definition
  // with the same id further down.
  markSecretInput("apiKeyField");
  TargetRegistry::instance().put("apiKeyField", Json{{"targetId", "apiKeyField"}, {"value", "sk-verysecretkey1234567890"}});
  TargetRegistry::instance().put("long", Json{{"targetId", "long"}, {"value", std::string(5000, 'x')}});

  const Json registry = buildAiUiInventory(f.view->state())["targetRegistry"];
  // Searching the whole registry as text also catches a secret that was copied into some other
  // field.
  const std::string sent = registry.dump();
  for (const char* secret : {"abc123", "tok.en", "s3cr3t-value", "verysecretkey"})
    EXPECT_EQ(sent.find(secret), std::string::npos) << secret;
  EXPECT_NE(sent.find("visible"), std::string::npos);
  EXPECT_EQ(registry["responseViewer"]["headers"]["X-Plain"], "ok");
  EXPECT_EQ(registry["responseViewer"]["headers"]["Set-Cookie"], kRedactedHeaderValue);
  // A secret input loses its value key entirely, while a sensitive header keeps its name and gets
  // a placeholder as its value.
  EXPECT_FALSE(registry["apiKeyField"].contains("value"));
  const std::string cut = registry["long"]["value"].get<std::string>();
  EXPECT_EQ(cut.substr(0, kInventoryValueLimit), std::string(kInventoryValueLimit, 'x'));
  // The note gives the full original length, 5000, and not the number of characters cut off.
  EXPECT_EQ(cut.substr(kInventoryValueLimit), "... [truncated 5000 chars]");

  // Secret inputs of the definition show no value either, not even as a display name.
  const Json definition{{"type", "input"}, {"id", "apiKeyField"}, {"value", "hunter2-secret"}};
  const Json fromDefinition = buildAiUiInventory(definition, Json::object());
  EXPECT_EQ(fromDefinition.dump().find("hunter2"), std::string::npos);
  // The plain inventory still contains the value, so the check above passes because of the model's
  // copy and not because the value never got in.
  EXPECT_NE(buildUiInventory(definition, Json::object()).dump().find("hunter2"), std::string::npos);

  // Trigger by id works on the values as they are.
  EXPECT_EQ(buildUiInventoryForTrigger(f.view->state())["targetRegistry"]["apiKeyField"]["value"],
            "sk-verysecretkey1234567890");
}

}  // namespace
}  // namespace korvane
