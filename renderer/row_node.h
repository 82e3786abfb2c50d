#pragma once
// The `row` node: its children side by side, wrapping onto more lines unless the row (or its style)
// says `wrap: false`; the application's own top-level rows never wrap. Rows take the node's gap,
// padding, alignment, background and top or bottom border.

namespace korvane {

void registerRowNodeBuilder();

}  // namespace korvane
