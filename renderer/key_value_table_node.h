#pragma once
// The `compactKeyValueTable` node: rows that a plugin supplies in the node, drawn as small borderless
// `input` cells with an optional delete button per row and an optional JSON button above the table.
// It edits nothing by itself: the cells' submit, the delete buttons and the JSON button run the
// plugin's commands. Every row is a target with its records and text controllers, but only the rows
// near the screen get controls, and more rows get them as they are scrolled into view.

#include "core/json.h"

namespace korvane {

class StudioViewState;

// The caption of the JSON button.
inline constexpr const char* kCompactTableJsonCaption = "JSON";

// A cell or delete button of a table carries, in its payload, a small reference in place of the
// table's rows, so a table of n rows holds its rows once rather than once per control. This gives
// `node` back with that reference replaced by the rows the table was last drawn with: what a command
// run by the control receives. Any other node comes back as it is.
Json withTableRows(StudioViewState& view, const Json& node);

void registerCompactKeyValueTableBuilder();

}  // namespace korvane
