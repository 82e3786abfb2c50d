#pragma once
// The `section` node: a titled block of children, collapsible (the controlled accordion, alone when
// flat or inside a rounded card) when it has a title or asks for it, else a plain column.

namespace korvane {

void registerSectionNodeBuilder();

}  // namespace korvane
