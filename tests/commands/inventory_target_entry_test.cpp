// The registry entry trigger-by-id reads is found without building the UI inventory: over the
// default screen with a plugin's nodes (repeated ids, id-less maps, nested action maps, more actions
// than the inventory keeps) and live records (some filed under another key than their map key), the
// lookup gives for every key exactly what the inventory's `targetRegistry` holds, and nothing where
// it holds nothing.
#include "commands/ui_inventory.h"

#include "plugins/app_definition.h"
#include "renderer/target_ids.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane {
namespace {

// Every `id` text under a value, and every class-selector key the inventory may file.
void collectIds(const Json& value, std::set<std::string>& ids) {
  if (value.is_array()) {
    for (const Json& item : value) collectIds(item, ids);
  } else if (value.is_object()) {
    if (const Json* id = find(value, "id"); id && !id->is_null()) ids.insert(textForm(*id));
    for (auto it = value.begin(); it != value.end(); ++it) collectIds(it.value(), ids);
  }
}

Json pluginScreen() {
  Json children = Json::array();
  children.push_back(Json{{"type", "button"}, {"id", "dup"}, {"text", "First"}, {"command", "plugin.first"}});
  children.push_back(Json{{"type", "text"}, {"id", "dup"}, {"text", "Second, not an action"}});
  children.push_back(Json{{"type", "text"}, {"text", "Plain words"}});  // filed under its class selector
  children.push_back(Json{{"type", "button"}, {"text", "Trigger me"},
                          {"action", Json{{"__action", "triggerTarget"}, {"targetId", "sendButton"}}}});
  children.push_back(Json{{"type", "card"}, {"id", "liveAndNode"}, {"style", Json{{"padding", 4}}}});
  children.push_back(Json{{"type", "button"}, {"id", ""}, {"command", ""}, {"payload", Json{{"id", "hidden"}}}});
  children.push_back(Json{{"type", "accordion"}, {"id", "acc"}, {"expanded", true},
                          {"children", Json::array({Json{{"type", "button"}, {"id", "inAcc"},
                                                         {"action", Json{{"action", "sendRequest"}}}}})}});
  // More actions and nodes than the inventory keeps: the later ones are in no registry.
  for (int i = 0; i < 420; ++i)
    children.push_back(Json{{"type", "button"},
                            {"id", "gen" + std::to_string(i % 400)},
                            {"text", "Gen " + std::to_string(i)},
                            {"command", "plugin.gen" + std::to_string(i)}});
  children.push_back(Json{{"type", "button"}, {"id", "core.request.sendButton"}, {"text", "Shadowed"}});
  Json definition = defaultAppDefinition();
  definition["pluginUi"] = Json{{"type", "column"}, {"id", "pluginRoot"}, {"children", children}};
  return definition;
}

Json liveRecords(const Json& definition) {
  Json live = Json::object();
  std::set<std::string> ids;
  collectIds(definition, ids);
  for (const std::string& id : ids) live[id] = buildTargetRecord(Json{{"type", "text"}, {"id", id}}, id, "");
  live["liveOnly"] = Json{{"targetId", "liveOnly"}, {"type", "accordion"}};
  live["filedElsewhere"] = Json{{"targetId", "gen399"}, {"label", "Live copy"}};
  live["noTargetId"] = Json{{"id", "plainLive"}};
  live["core.body.addButton"] = Json{{"targetId", "core.body.addButton"}, {"label", "Live add body"}};
  live["notAMap"] = "text";
  return live;
}

TEST(InventoryTargetEntry, GivesWhatTheInventoryRegistryHoldsForEveryKey) {
  const Json definition = pluginScreen();
  const Json live = liveRecords(definition);
  const Json registry = buildUiInventory(definition, live)["targetRegistry"];
  ASSERT_GT(registry.size(), 300u);

  for (auto it = registry.begin(); it != registry.end(); ++it) {
    const std::optional<Json> found = inventoryTargetEntry(definition, live, it.key());
    ASSERT_TRUE(found) << it.key();
    EXPECT_EQ(*found, it.value()) << it.key();
  }

  // Keys the registry lacks: ids of maps past the caps, keys of other forms, letter case.
  std::set<std::string> others;
  collectIds(definition, others);
  for (const char* key : {"hidden", "notAMap", "filedElsewhere", "noTargetId", "Dup", "", " dup", "text.",
                          "button.clickable"})
    others.insert(key);
  for (const std::string& key : others) {
    if (registry.contains(key)) continue;
    EXPECT_FALSE(inventoryTargetEntry(definition, live, key)) << key;
  }
}

TEST(InventoryTargetEntry, SourcesWinInTheRegistryOrder) {
  const Json definition = pluginScreen();
  const Json live = liveRecords(definition);
  auto entry = [&](const std::string& key) { return inventoryTargetEntry(definition, live, key).value_or(Json()); };
  // The fixed core entries win over nodes and live records.
  EXPECT_EQ(entry("core.request.sendButton")["label"], "Send Request");
  EXPECT_EQ(entry("core.body.addButton")["targetKind"], "coreTarget");
  // An action of the first 160 wins over a later node of the same id that is no action.
  EXPECT_EQ(entry("dup")["targetKind"], "commandAction");
  // A node of the first 260 wins over the live record.
  EXPECT_EQ(entry("liveAndNode")["type"], "card");
  // Past the caps the live record is what remains, filed under its own targetId.
  EXPECT_EQ(entry("gen399")["label"], "Live copy");
  EXPECT_EQ(entry("liveOnly")["type"], "accordion");
  EXPECT_EQ(entry("plainLive")["id"], "plainLive");
}

}  // namespace
}  // namespace korvane
