/*
 * Builds a slot as a column, or as a box of fixed zero size when it has no children. describe must
 * build the children first, because their number decides the builder name that create and update
 * branch on.
 */
#include "renderer/slot_node.h"

#include "renderer/column_node.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/render_pass.h"

namespace korvane {
namespace {

class SlotBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    d.children = pass.buildChildControls(d, LayoutKind::column);
    d.builder = d.children.empty() ? "slot.empty" : "slot";
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new NodeBox;
    if (d.builder == "slot.empty") {
      box->setFixedSize(0, 0);
      return box;
    }
    makeColumnLayout(box, false);
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    // The empty box was made without a layout, so this return must come before the layout is cast
    // and used.
    if (d.builder == "slot.empty") return;
    updateColumnLayout(static_cast<NodeLayout*>(control->layout()), d, c.children);
  }
};

}  // namespace

void registerSlotBuilder() {
  auto slot = std::make_shared<SlotBuilder>();
  for (const char* kind : {"slot", "slot.empty"}) registerNodeBuilder(kind, slot);
}

}  // namespace korvane
