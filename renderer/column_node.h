#pragma once
// The `column` node (also `columns`): its children stacked, or in a responsive grid when the node has
// a `columns` key. Panels and cards lay out their content the same way.

#include "core/json.h"

#include <vector>

class QWidget;

namespace korvane {

class NodeLayout;
struct NodeDescription;

// Whether a node's children go into the responsive grid (it has a `columns` key).
bool hasColumnsKey(const Json& node);
// The layout of a column's children: a stack, or the responsive grid.
NodeLayout* makeColumnLayout(QWidget* owner, bool grid);
// Gives the layout the node's columns, widths and gap, then the child controls.
void updateColumnLayout(NodeLayout* layout, const NodeDescription& d, const std::vector<QWidget*>& children);

void registerColumnNodeBuilder();

}  // namespace korvane
