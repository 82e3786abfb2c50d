#pragma once
// The `iconButton` node: a flat tool button showing a theme icon (or the icon's name when the theme has
// none) and a tooltip. A press is reported to the view's node events; it is disabled while the store
// is sending.

namespace korvane {

void registerIconButtonNodeBuilder();

}  // namespace korvane
