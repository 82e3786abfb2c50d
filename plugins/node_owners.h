#pragma once
// The host's record of which plugin produced each node of an app definition. The rebuild pass notes,
// transform by transform, which plugin added or changed each node (a node a transform leaves as it
// was keeps its owner; the starting definition's nodes have none) and reports it beside the
// definition; the host writes it into the nodes under kNodeOwnerKey (where it differs from the
// parent's, which a node without the key takes) and removes that key from every other map, so what a plugin writes into a node (its `pluginId`, `pluginOwner`,
// `ownerPluginId`, or this key itself) decides nothing. The render pass takes a node's owner from it.

#include "core/json.h"

namespace korvane {

// The owning plugin's id ("" for none) as the host wrote it into a node map.
inline constexpr const char* kNodeOwnerKey = "__ownerPluginId";

// A node inserted at run time: the id of the plugin whose action inserted it ("" for none), written by
// the runtime registry; the render pass gives it and everything below it that owner.
inline constexpr const char* kRuntimeInsertedKey = "__runtimeInserted";

// The member of a pass's answer under which the host realm reports the owners: {"names": [plugin
// ids], "units": [for each node in preorder, the index of its owner's id]}.
inline constexpr const char* kNodeOwnersMember = "__hostNodeOwners";

// Takes kNodeOwnersMember out of a definition decoded from a pass and writes each node's owner where
// it differs from its parent's ("" for none): the nodes are `layout` and every map in a node's
// `children` list, in preorder. Without the member (no
// transform changed anything), or when it does not fit the nodes, every node has none. Every other
// map under `layout` loses kNodeOwnerKey, and every map there loses kRuntimeInsertedKey.
void applyNodeOwners(Json& definition);

// Every map in the value, at any depth, without kNodeOwnerKey and kRuntimeInsertedKey: what outside
// JSON (a plugin's answer or data) says about owners is dropped before the host writes its own.
void dropNodeOwners(Json& value);

}  // namespace korvane
