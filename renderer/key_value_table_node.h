#pragma once
// The `compactKeyValueTable` node: rows that a plugin supplies in the node, drawn as small borderless
// `input` cells with an optional delete button per row and an optional JSON button above the table.
// It edits nothing by itself: the cells' submit, the delete buttons and the JSON button run the
// plugin's commands.

namespace korvane {

// The caption of the JSON button.
inline constexpr const char* kCompactTableJsonCaption = "JSON";

void registerCompactKeyValueTableBuilder();

}  // namespace korvane
