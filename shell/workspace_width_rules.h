#pragma once
// How the workspace shell adapts to the window width: how many columns fit, which side panels move
// into drawers, and how wide those drawers are.

#include "core/json.h"

#include <string>

namespace korvane {

constexpr char kLeftSidebarId[] = "leftSidebar";
constexpr char kRightPanelId[] = "rightPanel";

// 3 from 1080 logical pixels up, 2 from 720, else 1 (a width that is not a number gives 1).
int widthClassFor(double width);
// The smaller of the configured column count and the width class.
int effectiveColumnCount(int configured, int widthClass);
// 0.88 times the window width, at most 320.
double drawerWidthFor(double windowWidth);
// The layout to show in the body: the panels that do not fit the effective column count, and the
// splitters that name them, left out of a "row" layout.
Json dropCollapsedPanels(const Json& layout, int effectiveColumns);
// A copy of the layout root's child with the panel id, its width set to the drawer width; null when
// there is none.
Json panelNodeForDrawer(const Json& layout, const std::string& panelId, double drawerWidth);

}  // namespace korvane
