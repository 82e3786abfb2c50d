/*
 * Builds the scrolling panel control and keeps it in step with its node. describe works out the
 * children, fill and radius; create makes the control and hands over to update, which applies the
 * box, margins, children and width. The fill and radius travel from describe to update in the
 * description's `extra`. Because update also runs on existing controls, it has to set each
 * property again, including those an earlier node had changed.
 */
#include "renderer/panel_node.h"

#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/right_panel_accordions.h"
#include "renderer/column_node.h"
#include "renderer/target_ids.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// HexArgb keeps the alpha, so colours that differ only in opacity get different stamps.
std::string colourStamp(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

// The panel's scrolling content: the children's layout inside a frameless vertical scroll area.
class PanelControl : public NodeBox {
 public:
  // The column or grid layout is chosen once, here; update never swaps it. The layout is installed
  // before setWidget, as QScrollArea requires, and setWidget then takes ownership of the
  // parentless content widget.
  explicit PanelControl(bool grid) {
    auto* outer = new QVBoxLayout(this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so children are laid out to fit it and only the
    // height scrolls.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    makeColumnLayout(content_, grid);
    scroll_->setWidget(content_);
    content_->setAutoFillBackground(false);  // setWidget turns it on; the panel paints its own box
    outer->addWidget(scroll_);
  }
  NodeLayout* contentLayout() const { return static_cast<NodeLayout*>(content_->layout()); }
  QVBoxLayout* outerLayout() const { return static_cast<QVBoxLayout*>(layout()); }

 private:
  QScrollArea* scroll_;
  QWidget* content_;
};

class PanelBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const bool grid = hasColumnsKey(d.node);
    d.builder = grid ? "panel.grid" : "panel";
    // The right panel shows its children as plugin accordions under a search field.
    if (nodeIdText(d.node) == "rightPanel") d.children = describeRightPanelChildren(pass, d);
    else d.children = pass.buildChildControls(d, grid ? LayoutKind::grid : LayoutKind::column);
    const ThemeSetup& theme = pass.theme();
    const bool main = nodeIdText(d.node) == "mainPanel";
    const auto background = parseNodeColour(find(d.node, "background"));
    const QColor fill = background ? *background : (main ? theme.surface : theme.background);
    d.stamp = colourStamp(fill) + "/" + std::to_string(radiusValueFor(d.node, pass.viewRoot(), "cardRadius"));
    // update reads this back with any_cast, which throws unless the type is exactly
    // std::pair<QColor, double>; change both places together.
    d.extra = std::make_pair(fill, radiusValueFor(d.node, pass.viewRoot(), "cardRadius"));
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* panel = new PanelControl(d.builder == "panel.grid");
    update(panel, d, c);
    return panel;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* panel = static_cast<PanelControl*>(control);
    const auto [fill, radius] = std::any_cast<std::pair<QColor, double>>(d.extra);
    const std::string id = nodeIdText(d.node);
    const bool main = id == "mainPanel";
    BoxDecoration decoration;
    decoration.background = fill;
    decoration.radius = radius;
    // The main panel gets an outer margin and no border settings; other panels get a border, 1
    // wide by default.
    if (main) {
      decoration.margin = static_cast<int>(std::lround(numberOf(d.node, "outerPadding").value_or(6)));
    } else {
      decoration.border = parseNodeColour(find(d.node, "borderColor"));
      decoration.borderWidth = numberOf(d.node, "borderWidth").value_or(1);
      decoration.borderAllSides = true;
    }
    panel->setDecoration(decoration);
    const int padding = static_cast<int>(std::lround(numberOf(d.node, "padding").value_or(8)));
    // The decoration's margin lies inside the control, so the content is moved in by both amounts:
    // a main panel with default values gets 8 + 6 = 14 pixels on each side.
    const int inset = padding + decoration.margin;
    panel->outerLayout()->setContentsMargins(inset, inset, inset, inset);
    panel->contentLayout()->setContentsMargins(0, 0, 0, id == "rightPanel" ? 96 : 0);
    updateColumnLayout(panel->contentLayout(), d, c.children);
    if (auto width = constrainedPanelWidth(d.node)) {
      panel->setFixedWidth(static_cast<int>(std::lround(*width)));
    } else {
      // Lifts the limits that setFixedWidth may have left from an earlier update, when the node
      // still had a width.
      panel->setMinimumWidth(0);
      panel->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  }
};

}  // namespace

void registerPanelNodeBuilder() {
  auto panel = std::make_shared<PanelBuilder>();
  for (const char* kind : {"panel", "panel.grid"}) registerNodeBuilder(kind, panel);
}

}  // namespace korvane
