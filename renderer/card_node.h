#pragma once
// The `card` node: a rounded, bordered surface with lines made from its title, content and items, then
// its children laid out as a column.

namespace korvane {

void registerCardNodeBuilder();

}  // namespace korvane
