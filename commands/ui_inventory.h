#pragma once
// The UI inventory: a JSON description of the screen as currently defined, so that the assistant's
// model can target existing controls by selector, alias, role or command and append new UI at valid
// placements. Trigger-by-id looks targets up in its `targetRegistry`. Built anew on every call from
// the host's app definition and the live targets.

#include "core/json.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class StudioViewState;

// How much of the walk reaches the inventory (the walk itself visits everything).
inline constexpr size_t kInventoryNodeLimit = 260;
inline constexpr size_t kInventoryActionLimit = 160;
inline constexpr size_t kInventoryRoleLimit = 20;
// Longest text value the model receives; longer ones are cut and marked.
inline constexpr int kInventoryValueLimit = 2000;

// Lower case, every run outside a-z and 0-9 one "-", no leading or trailing "-".
std::string inventorySlug(std::string_view text);
// The first of text, label, title, name, value, id, type that is present and not null; "unknown".
std::string inventoryDisplayName(const Json& node);
// sendRequest, headers, body, url, method, response, environment, collection, plugin, tabs, auth or
// general, from the node's texts, command and action.
std::string inferTargetRole(const Json& node);
// Sorted class names: type, role-<role>, id-, text-, has-command, command-, has-action, action-,
// clickable.
std::vector<std::string> inventoryClasses(const Json& node, const std::string& role, const std::string& displayName);
// Sorted aliases: id, type, display name, command, action words, role and the role's alias group.
std::vector<std::string> inventoryAliases(const Json& node, const std::string& role, const std::string& displayName);

// What one walk of a definition found, in walk order (a map before what it holds): the first nodes
// and actions, the first of each role list (sendRequest of all actions, the others of all nodes), and
// how many nodes and actions it met. Values nested deeper than kInventoryWalkDepthLimit levels (maps
// and lists) below the definition are not walked: no screen is that deep, and the walk would
// otherwise run out of stack.
inline constexpr size_t kInventoryWalkDepthLimit = 512;
struct UiInventoryWalk {
  Json nodes = Json::array();
  Json actions = Json::array();
  Json byRole = Json::object();
  size_t nodeCount = 0;
  size_t actionCount = 0;
  std::vector<std::string> placements;  // placement ids met, in the order met (may repeat)
};
void walkUiInventory(const Json& definition, UiInventoryWalk& walk);

// The inventory of a definition and a live target map (id -> record), values as they are. The map is
// taken by value: a caller that hands over its own map spares the copy of every record.
Json buildUiInventory(const Json& definition, Json liveTargets);

// The inventory the model receives for the view's host definition and the live targets: secret
// input values left out, credentials in texts and header maps masked, long values cut.
Json buildAiUiInventory(StudioViewState& view);
Json buildAiUiInventory(const Json& definition, const Json& liveTargets);
// The same inventory with every value as it is, for trigger-by-id, which never leaves the process.
Json buildUiInventoryForTrigger(StudioViewState& view);

// What buildUiInventory's `targetRegistry` holds under a key, found without building the inventory
// (trigger-by-id runs on every replayed click): the same entry the registry's filing order leaves
// there, or none.
using LiveRecordVisitor = std::function<void(const Json& record)>;
std::optional<Json> inventoryTargetEntry(const Json& definition,
                                         const std::function<void(const LiveRecordVisitor&)>& forEachLive,
                                         const std::string& key);
std::optional<Json> inventoryTargetEntry(const Json& definition, const Json& liveTargets, const std::string& key);
// Over the view's host definition and the live targets, values as they are.
std::optional<Json> inventoryTargetEntryForTrigger(StudioViewState& view, const std::string& key);

// The inventory's copy for the model: what buildAiUiInventory does to the values.
Json redactInventoryValues(Json inventory);

}  // namespace korvane
