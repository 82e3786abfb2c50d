#pragma once
// The `grid` node: its children in cells of a fixed height, in as many columns (1 to 12, default 3) as
// the node asks for and its width allows at the node's minimum cell width.

namespace korvane {

void registerGridNodeBuilder();

}  // namespace korvane
