#pragma once
// The lookups that the node walk applies to every node: node signatures (a changed definition drops
// the target's runtime overrides), hidden targets, and the plugin data style rules.

#include "core/json.h"

#include <string>
#include <string_view>

namespace korvane {

class StudioViewState;

// Keeps the node's compact JSON under its canonical id; when a different text was kept before, drops
// the target's runtime overrides.
void trackNodeSignature(StudioViewState& view, std::string_view targetId, const std::string& signature);
void trackNodeSignature(StudioViewState& view, std::string_view targetId, const Json& node);

// Hidden by the view's registry, or listed (as text, canonicalised) in `runtimeHiddenTargets`.
bool isTargetHidden(StudioViewState& view, std::string_view targetId);

// The patch of the plugin data entry `runtimeStyleRules` for a node: "#id", then the bare id, then
// "." + the type and each class name; later rules win.
Json matchRuntimeStyleRules(const Json& styleRules, const Json& node);
Json matchRuntimeStyleRules(const StudioViewState& view, const Json& node);

// The node's signature text (compact JSON, keys in order; bad UTF-8 replaced).
std::string nodeSignature(const Json& node);

// The record of a node for the target registry and the inspector: a copy with `value` set to its
// resolved bind (when that is not empty), `targetId` and `id` (its own, else the target id), then the
// target's runtime overrides written over it.
Json withBoundValueAndOverrides(StudioViewState& view, const Json& node);
// The same for a map the caller gives up (no copy of it is made: large values stay cheap).
Json withBoundValueAndOverrides(StudioViewState& view, Json&& node);

// Node id -> owning plugin id over the view's root node, as the host recorded it (a node without a
// record has its parent's; a modal's content has none); `children` and then `tabs` lists are walked;
// a later node with the same id wins.
Json collectNodeOwners(const StudioViewState& view);

// The active workspace tab (plugin data `runtimeAppStateTabs`.`activeId` as text), or "" for none.
std::string activeWorkspaceTabId(const StudioViewState& view);

}  // namespace korvane
