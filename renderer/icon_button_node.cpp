/*
 * Builds a tool button from a node map in two steps. describe gathers icon, colour, tooltip, sizes
 * and enabled state into an IconButtonParams carried in the description's extra, and update
 * applies them to the control. create connects the click once and then calls update itself, so the
 * first build and later ones share one path. The click handler reads the node stored on the
 * button, which update replaces, so a press reports the latest build's node.
 */
#include "renderer/icon_button_node.h"

#include "renderer/button_node.h"
#include "renderer/icon_set.h"
#include "renderer/key_value_table_node.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace korvane {
namespace {


struct IconButtonParams {
  QString icon;  // the icon set's name
  QColor colour;
  QString tooltip;
  std::optional<double> width, height, iconSize;
  bool enabled = true;
};

class NodeToolButton : public QToolButton {
 public:
  Json node;
};

class IconButtonBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    IconButtonParams p;
    p.icon = iconForName(find(d.node, "icon"));
    p.colour = pass.theme().text;
    const Json* tip = find(d.node, "tooltip");
    if (tip && !tip->is_null()) p.tooltip = QString::fromStdString(textForm(*tip));
    p.width = numberOf(d.node, "width");
    p.height = numberOf(d.node, "height");
    p.iconSize = nodeOrStyleNumber(d.node, "iconSize");
    p.enabled = !storeSending(pass.view());
    // Enabled state and colour come from the store and the theme, not from the node map, so the
    // stamp records them: an enabled button with opaque black text gives "1#ff000000".
    d.stamp = std::string(p.enabled ? "1" : "0") + p.colour.name(QColor::HexArgb).toStdString();
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* button = new NodeToolButton;
    button->setAutoRaise(true);
    // The handler can outlive the view, so it holds a QPointer and checks it. The button as
    // connection context ends the connection with the button.
    QPointer<StudioViewState> view(&c.view);
    QObject::connect(button, &QToolButton::clicked, button, [button, view] {
      if (!view || !button->isEnabled()) return;
      view->nodeEvents().iconButtonPressed(*view, withTableRows(*view, button->node));
    });
    update(button, d, c);
    return button;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* button = static_cast<NodeToolButton*>(control);
    const auto& p = std::any_cast<const IconButtonParams&>(d.extra);
    button->node = d.node;
    button->setIcon(setIcon(p.icon, p.colour));
    button->setText(QString());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setProperty("iconName", p.icon);
    if (p.iconSize) button->setIconSize(QSize(roundPx(*p.iconSize), roundPx(*p.iconSize)));
    button->setToolTip(p.tooltip);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; margin: 0px; min-width: 0px; min-height: 0px; }"));
    button->setEnabled(p.enabled);
    // A negative size is clamped, so -5 gives a fixed width of 0.
    if (p.width) button->setFixedWidth(std::max(0, roundPx(*p.width)));
    if (p.height) button->setFixedHeight(std::max(0, roundPx(*p.height)));
  }
};

}  // namespace

void registerIconButtonNodeBuilder() { registerNodeBuilder("iconButton", std::make_shared<IconButtonBuilder>()); }

}  // namespace korvane
