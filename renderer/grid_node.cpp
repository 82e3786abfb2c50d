/*
 * Places a node's children in a grid. The builder has the render pass build the child controls,
 * and create and update share one path that reads the node's numbers and hands them, with the
 * controls, to the layout.
 */
#include "renderer/grid_node.h"

#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

class GridBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    d.children = pass.buildChildControls(d, LayoutKind::grid);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new NodeBox;
    // update fetches this layout back through control->layout() and casts it without a check, so
    // the box must keep this type of layout.
    new GridCellsLayout(box);
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* layout = static_cast<GridCellsLayout*>(control->layout());
    const Json* columns = find(d.node, "columns");
    int n = 3;
    if (columns && columns->is_number()) {
      const double v = columns->get<double>();
      // Clamping before the cast keeps huge values within int range: 2.9 gives 2, 0 gives 1, 40
      // gives 12, and infinity or NaN gives 3.
      n = std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), 1.0, 12.0)) : 3;
    }
    layout->setParams(n, numberOf(d.node, "gap").value_or(12), numberOf(d.node, "minCellWidth").value_or(190),
                      numberOf(d.node, "cellHeight").value_or(270));
    layout->setControls(c.children);
  }
};

}  // namespace

void registerGridNodeBuilder() { registerNodeBuilder("grid", std::make_shared<GridBuilder>()); }

}  // namespace korvane
