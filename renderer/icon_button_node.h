#pragma once
// The `iconButton` node: a flat tool button showing an icon of the compiled-in set (iconForName) in the
// theme's text colour, and a tooltip. A press is reported to the view's node events; it is disabled while the store
// is sending.

namespace korvane {

void registerIconButtonNodeBuilder();

}  // namespace korvane
