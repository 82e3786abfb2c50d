#pragma once
// The `panel` node: a rounded, bordered surface whose content (laid out as a column) scrolls
// vertically; a panel with a width is held to its minimum and maximum width.

namespace korvane {

void registerPanelNodeBuilder();

}  // namespace korvane
