#pragma once
// Target ids and target records: the names under which plugins, the inspector, the recorder and
// trigger-by-id find every drawn node, and the searchable record kept for each.

#include "core/json.h"
#include "plugins/node_owners.h"

#include <string>
#include <string_view>

namespace korvane {

// The plugin that contributed a node, as the render pass finds it: the host's record in the node
// or, without one, the node's parent's (node_owners.h). The keys a plugin writes into its nodes
// (`pluginId`, `pluginOwner`, `ownerPluginId`) are plain data and decide nothing. The pass writes it
// into every final node map and target record under kNodeOwnerKey, over whatever the definition or
// a runtime override put there. Nodes inserted at run time (runtime mutations) and everything below
// them belong to the plugin whose action inserted them (kRuntimeInsertedKey), or to none. The node events mark a node's
// actions with it (action_caller.h).
// The owner the render pass wrote into a node map, or "" for none.
std::string nodeOwnerOf(const Json& node);

// Lower-case text with every run of characters outside a-z and 0-9 turned into one "-", and leading
// and trailing "-" removed. May be empty.
std::string targetSlug(std::string_view text);

// The display label of a node: the first non-null of text, label, title, name, value, type as text;
// "node" when all are null.
std::string targetLabel(const Json& node);

// The role of a node (sendRequest, headers, body, url, method, response, collection, plugin, tabs,
// general) from its texts.
std::string deriveTargetRole(const Json& node);

// The explicit or panel-type id of a node, or "" when it needs a generated one.
std::string explicitTargetId(const Json& node);

// The target id of a node. An explicit id (targetId, else id, trimmed and canonical) or a panel-type
// id; otherwise a generated "<scope>.<type>.<key>" made unique against the live targets with the
// shared counter. Writes `targetId` (and `id` when the node has none) into the map it is given.
// With `generatedBase`, also gives what a generated id is made from, before the counter adds its
// numbers: "<scope>.<type>.<label slug>" ("<scope>.<type>." when the label has no slug); empty for an
// explicit or panel-type id.
std::string deriveTargetIdWithCounter(Json& node, int& targetIdCounter, std::string* generatedBase = nullptr);

// What deriveTargetIdWithCounter reads from a node before it looks at the counter and the live
// targets: the explicit or panel-type id, else the "<scope>.<type>." prefix and the label slug.
struct TargetIdParts {
  std::string explicitId;
  std::string prefix;
  std::string key;
};
TargetIdParts targetIdParts(const Json& node);
// deriveTargetIdWithCounter for parts taken from the node earlier (the node is only written into).
std::string deriveTargetIdFromParts(const TargetIdParts& parts, Json& node, int& targetIdCounter,
                                    std::string* generatedBase = nullptr);

// The UiTargetRecord of a node under the given id, keys in their fixed order. `boundValue` is the
// resolved text of the node's bind ("" when none).
Json buildTargetRecord(const Json& node, const std::string& id, const std::string& boundValue);

// The text form used for ids and labels: texts as they are, null as "null", other values written out.
std::string valueText(const Json& value);
// A node's `id` in that text form; "" when absent or null.
std::string nodeIdText(const Json& node);

}  // namespace korvane
