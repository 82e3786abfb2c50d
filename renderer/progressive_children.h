#pragma once
// The body of accordions and sections: its first two children at once and two more every 16 ms, so
// that opening a long body does not build everything in one frame. The reveal restarts when the
// children's ids, target ids or types change; other edits keep its progress.

#include "renderer/node_description.h"
#include "renderer/render_pass.h"

#include <string>
#include <vector>

namespace korvane {

// One line per child ("id|targetId|type", or "?" for an element that is not a map), joined by "\n".
std::string childrenSignature(const Json& children);

// The shown children of a body owned by `key`, each a map rendered in the layout kind ("column" or ""
// for none). Elements that are not maps count towards the shown number but render nothing.
std::vector<NodeDescriptionPtr> describeProgressiveChildren(RenderPass& pass, const std::string& key,
                                                            const Json& children, bool fromRoot,
                                                            const std::string& kind);

// How many leading children the body owned by `key` shows (0 when it has none).
int revealedCount(StudioViewState& view, const std::string& key);

}  // namespace korvane
