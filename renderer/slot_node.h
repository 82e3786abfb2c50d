#pragma once
// The `slot` node: a keyed column of child nodes that a plugin fills in, so the subtree keeps its
// controls across rebuilds. Without children it takes no space.

namespace korvane {

void registerSlotBuilder();

}  // namespace korvane
