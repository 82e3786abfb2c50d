/*
 * Builds two static layout nodes; the divider reads nothing from its node, so its update is empty,
 * while the spacer uses one update for creation and change.
 */
#include "renderer/divider_and_spacer_nodes.h"

#include "renderer/node_builder.h"
#include "renderer/node_values.h"

#include <QFrame>

#include <algorithm>

namespace korvane {
namespace {


class DividerBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
  }
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

class SpacerBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new QWidget;
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // A missing height gives 12 and a negative one is raised to 0, so -5 takes no room. The fixed
    // height keeps a surrounding layout from stretching the gap, while the width stays free to
    // shrink to nothing.
    control->setFixedHeight(std::max(0, roundPx(numberOf(d.node, "height").value_or(12))));
    control->setMinimumWidth(0);
    control->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
};

}  // namespace

void registerDividerAndSpacerBuilders() {
  registerNodeBuilder("divider", std::make_shared<DividerBuilder>());
  registerNodeBuilder("spacer", std::make_shared<SpacerBuilder>());
}

}  // namespace korvane
