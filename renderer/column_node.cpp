/*
 * Lays out a node's children as a stack or, when the node has a `columns` key, as a responsive
 * grid. The builder's describe makes that choice and records it in the builder name; create reads
 * the name to pick the layout class, and update feeds settings and children to whichever layout
 * the box has.
 */
#include "renderer/column_node.h"

#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "plugins/app_definition.h"

#include <algorithm>

namespace korvane {

bool hasColumnsKey(const Json& node) { return find(node, "columns") != nullptr; }

NodeLayout* makeColumnLayout(QWidget* owner, bool grid) {
  if (grid) return new ResponsiveGridLayout(owner);
  return new ColumnStackLayout(owner);
}

void updateColumnLayout(NodeLayout* layout, const NodeDescription& d, const std::vector<QWidget*>& children) {
  if (auto* grid = qobject_cast<ResponsiveGridLayout*>(layout)) {
    // The result of find is dereferenced untested, so a grid layout must be given a node that
    // still has `columns`.
    const int columns = parseColumnCount(*find(d.node, "columns"), 1);
    const double minWidth = std::clamp(numberOr(find(d.node, "minColumnWidth"), 180), 80.0, 1200.0);
    const double gap = std::clamp(numberOr(find(d.node, "gap"), 6), 0.0, 64.0);
    grid->setParams(columns, minWidth, gap);
  } else {
    const double gap = columnGap(d.node);
    // A gap needs two children to lie between; with fewer, or with a gap that is not positive, it
    // is set to 0.
    static_cast<ColumnStackLayout*>(layout)->setGap(children.size() >= 2 && gap > 0 ? gap : 0);
  }
  layout->setControls(children);
}

namespace {

class ColumnBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const bool grid = hasColumnsKey(d.node);
    // create sees the description but decides by this name, so both strings must match the one it
    // compares with.
    d.builder = grid ? "column.grid" : "column";
    d.children = pass.buildChildControls(d, grid ? LayoutKind::grid : LayoutKind::column);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new NodeBox;
    makeColumnLayout(box, d.builder == "column.grid");
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    updateColumnLayout(static_cast<NodeLayout*>(control->layout()), d, c.children);
  }
};

}  // namespace

void registerColumnNodeBuilder() {
  auto column = std::make_shared<ColumnBuilder>();
  for (const char* kind : {"column", "columns", "column.grid"}) registerNodeBuilder(kind, column);
}

}  // namespace korvane
