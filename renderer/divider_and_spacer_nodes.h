#pragma once
// The `divider` (a thin horizontal line) and `spacer` (empty room of the node's `height`, 12 by
// default) nodes.

namespace korvane {

void registerDividerAndSpacerBuilders();

}  // namespace korvane
