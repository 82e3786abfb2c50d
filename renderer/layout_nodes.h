#pragma once
// The layout node types that the dispatcher builds itself (hidden, row, column, columns, grid, panel,
// card), the empty box of hidden targets and the text shown for unknown types.

namespace korvane {

void registerLayoutNodeBuilders();

}  // namespace korvane
