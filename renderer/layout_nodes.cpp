/*
 * Registers two small builders kept here, a zero-size box and a text label for types that cannot
 * be dispatched, and then calls the registration functions of the row, column, grid, panel and
 * card builders.
 */
#include "renderer/layout_nodes.h"

#include "renderer/card_node.h"
#include "renderer/column_node.h"
#include "renderer/grid_node.h"
#include "renderer/node_builder.h"
#include "renderer/panel_node.h"
#include "renderer/row_node.h"

#include <QLabel>

namespace korvane {
namespace {

// ---- empty boxes and unknown types ----

class EmptyBoxBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* box = new QWidget;
    // The fixed zero size keeps the box from claiming room of its own in its parent's layout.
    box->setFixedSize(0, 0);
    return box;
  }
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

class UnknownTypeBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    label->setContentsMargins(8, 8, 8, 8);
    label->setWordWrap(true);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<QLabel*>(control)->setText(unknownNodeTypeText(d.node));
  }
};

}  // namespace

void registerLayoutNodeBuilders() {
  auto empty = std::make_shared<EmptyBoxBuilder>();
  registerNodeBuilder("hidden", empty);
  registerNodeBuilder("emptyBox", empty);
  // builderKindForType falls back to this kind, so without it nodeBuilder would return null for
  // such types.
  registerNodeBuilder("unknown", std::make_shared<UnknownTypeBuilder>());
  registerRowNodeBuilder();
  registerColumnNodeBuilder();
  registerGridNodeBuilder();
  registerPanelNodeBuilder();
  registerCardNodeBuilder();
}

}  // namespace korvane
