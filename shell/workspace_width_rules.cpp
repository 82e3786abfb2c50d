/*
 * Fits the workspace layout to the window width. The width gives a class from 1 to 3, which caps
 * the configured column count; that count decides which side panels dropCollapsedPanels takes out
 * of the row, and panelNodeForDrawer can fetch such a panel from the full layout. The functions
 * return new values and leave the layout they are given unchanged.
 */
#include "shell/workspace_width_rules.h"

#include "plugins/node_owners.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace korvane {

int widthClassFor(double width) {
  if (std::isnan(width)) return 1;
  if (width >= 1080) return 3;
  if (width >= 720) return 2;
  return 1;
}

// Three configured columns in a window 800 wide give min(3, 2) = 2. There is no lower limit.
int effectiveColumnCount(int configured, int widthClass) { return std::min(configured, widthClass); }

// A window of 300 gives 264; from about 364 upward the cap of 320 applies.
double drawerWidthFor(double windowWidth) { return std::min(windowWidth * 0.88, 320.0); }

// Three columns keep both side panels, two drop the right one, and fewer drop both. A layout that
// is not a row with a child list comes back whole.
Json dropCollapsedPanels(const Json& layout, int effectiveColumns) {
  const Json* type = find(layout, "type");
  const Json* children = find(layout, "children");
  if (!type || *type != "row" || !children || !children->is_array()) return layout;
  std::set<std::string> dropped;
  if (effectiveColumns < 3) dropped.insert(kRightPanelId);
  if (effectiveColumns < 2) dropped.insert(kLeftSidebarId);
  const auto names = [&dropped](const Json& child, const char* key) {
    const Json* id = find(child, key);
    return id && id->is_string() && dropped.count(id->get<std::string>());
  };
  Json kept = Json::array();
  for (const Json& child : *children) {
    if (child.is_object()) {
      const Json* childType = find(child, "type");
      const bool splitter = childType && *childType == "splitter";
      // A splitter goes when the panel on either side of it goes, so none is left beside a gap.
      // Children that are not objects are kept, and the order is preserved.
      if (names(child, "id") || (splitter && (names(child, "previousId") || names(child, "nextId")))) continue;
    }
    kept.push_back(child);
  }
  // The copy takes every member but the children, which it gets from the list just made.
  Json copy = Json::object();
  for (auto it = layout.begin(); it != layout.end(); ++it)
    copy[it.key()] = it.key() == "children" ? Json() : it.value();
  copy["children"] = std::move(kept);
  return copy;
}

// Looks only at direct children and takes the first match, so it needs the layout from before the
// panels were dropped.
Json panelNodeForDrawer(const Json& layout, const std::string& panelId, double drawerWidth) {
  const Json* children = find(layout, "children");
  if (!children || !children->is_array()) return nullptr;
  for (const Json& child : *children) {
    if (!child.is_object()) continue;
    const Json* id = find(child, "id");
    if (!id || !id->is_string() || id->get<std::string>() != panelId) continue;
    Json copy = child;
    copy["width"] = drawerWidth;
    // Drawn on its own, the panel keeps the owner it had under the layout.
    if (const Json* owner = find(layout, kNodeOwnerKey); owner && !copy.contains(kNodeOwnerKey))
      copy[kNodeOwnerKey] = *owner;
    return copy;
  }
  return nullptr;
}

}  // namespace korvane
