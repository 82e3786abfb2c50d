#pragma once
// The `checkbox` node: a tick box with the node's label and an optional description under it. It is
// ticked when its bind reads "true", "1" or "yes" (any case); a click writes "true" or "false" there.

namespace korvane {

void registerCheckboxNodeBuilder();

}  // namespace korvane
