#pragma once
// The right panel's plugin accordions: every child of the panel whose id is "rightPanel" is turned
// into one plugin-style accordion (wrappers and a repeated heading removed, nested cards and
// accordions flattened into flat sections), under a search field that filters the plugins by their
// texts. The app definition itself is never changed: every step works on copies.

#include "core/json.h"
#include "renderer/node_description.h"

#include <QString>

#include <string>
#include <vector>

namespace korvane {

class RenderPass;
class StudioViewState;

constexpr char kRightPluginSearchKey[] = "rightPluginSearchInput";
constexpr char kRightPluginSearchHint[] = "Search plugins";
constexpr char kRightPluginSearchClearTooltip[] = "Clear right plugin search";
constexpr char kNoRightPluginsMatch[] = "No right-side plugins match";
// The title of a plugin accordion when nothing names it.
constexpr char kDefaultPluginTitle[] = "Plugin";

// Whether a value (a node, or a list of them) shows the search text in its texts or those of its
// children; a blank search matches everything.
bool matchesRightPluginSearch(const Json& value, const std::string& search);

// The plugin accordion node for a right-panel child; an empty map for a value that is not a map.
Json toRightPanelPluginAccordion(const Json& child);
Json normaliseRightPanelAccordion(const Json& node);
Json unwrapSingleWrapper(const Json& children);
// `title` null for none.
Json dropDuplicateHeading(const Json& children, const Json& title);
Json flattenNestedPanel(const Json& value);

// The right panel's content: the search field, then the accordions of the children that match the
// view's search text (or the no-match text).
std::vector<NodeDescriptionPtr> describeRightPanelChildren(RenderPass& pass, const NodeDescription& panel);

void registerRightPanelBuilders();

}  // namespace korvane
