#pragma once
// The built-in app definition that every rebuild starts from, and the small JSON helpers that the
// rebuild, the workspace shell, the command router and the renderer apply to it. Plain functions over
// JSON values; none keeps state.

#include "core/json.h"

#include <functional>
#include <string>
#include <string_view>

namespace korvane {

// A new default document {title, theme, layout}, built anew on every call.
Json defaultAppDefinition();

// Deep copy by writing the map as JSON text and reading it back: nothing is shared with the argument.
Json deepCopyJson(const Json& map);

// Shallow copy of a map into a new map (an empty map for anything that is not one).
Json copyJsonObject(const Json& map);

// The text without leading and trailing white space.
std::string trimText(std::string_view text);

// A predicate true for a map whose `id`, taken as text, equals the given id.
std::function<bool(const Json&)> hasIdEqualTo(std::string id);

// Whole number 1..3 from a number or a decimal whole-number text; null and unparseable text give the
// fallback. Fractional numbers are truncated.
int parseColumnCount(const Json& value, int fallback = 3);

// The right panel node (first map whose id is "rightPanel", depth first through `layout` and
// `children`), or nullptr.
Json* findRightPanelNode(Json& definition);
const Json* findRightPanelNode(const Json& definition);

// The right panel's own `children` list (not a copy), or nullptr when it is missing or not a list.
Json* rightPanelChildren(Json& definition);

// Wraps each plugin UI of the right panel in an accordion node, in place; wrapping twice changes nothing.
void wrapRightPanelPlugins(Json& definition);

// Writes the saved widths of the plugin data entry `workspacePanelWidths` into every node of the
// layout with a matching id, in place.
void applyPanelWidths(const Json& pluginData, Json& definition);

// The text form of a JSON value used for ids and titles: texts as they are, other values written out.
std::string idText(const Json& value);

}  // namespace korvane
