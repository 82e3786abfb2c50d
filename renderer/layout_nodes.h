#pragma once
// Registers the layout node builders (row, column and columns, grid, panel, card) together with the
// empty box of hidden targets and the text shown for node types without a builder.

namespace korvane {

void registerLayoutNodeBuilders();

}  // namespace korvane
