/*
 * Turns a card's node map into widgets in two steps. describe picks column or grid, collects the
 * child descriptions and puts the surface colour and radius in d.extra; create and update work
 * from that description to build or refresh a NodeBox. When a node has no children, describe makes
 * lines from its keys, which a small label builder draws. The names put in d.builder have to match
 * those registered at the end.
 */
#include "renderer/card_node.h"

#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/column_node.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Alpha is part of the text, so two surfaces that differ only in opacity give different stamps.
std::string colourStamp(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

// A line of a card built from its keys (title, content, items that are not maps).
class CardLineBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new QLabel;
    label->setWordWrap(true);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* label = static_cast<QLabel*>(control);
    label->setText(QString::fromStdString(textOf(d.node, "text")));
    // Starts from the label's current font, so only the boldness follows the node.
    QFont font = label->font();
    font.setBold(boolOf(d.node, "bold").value_or(false));
    label->setFont(font);
    label->setContentsMargins(0, static_cast<int>(numberOf(d.node, "top").value_or(0)), 0, 0);
  }
};

NodeDescriptionPtr cardLine(const std::string& key, const std::string& text, bool bold, int top) {
  auto d = std::make_unique<NodeDescription>();
  d->builder = "card.line";
  d->key = key;
  d->node = Json{{"text", text}, {"bold", bold}, {"top", top}};
  d->inspectable = false;
  return d;
}

class CardBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const bool grid = hasColumnsKey(d.node);
    d.builder = grid ? "card.grid" : "card";
    d.children = pass.buildChildControls(d, grid ? LayoutKind::grid : LayoutKind::column);
    // Radius and surface can change while the node map stays the same, so the stamp carries both:
    // 8 and opaque white give 8.000000/#ffffffff.
    d.stamp = std::to_string(radiusValueFor(d.node, pass.viewRoot(), "cardRadius")) + "/" +
              colourStamp(pass.theme().surface);
    // update casts this to exactly a pair of QColor and double; with another type here
    // std::any_cast would throw.
    d.extra = std::make_pair(pass.theme().surface, radiusValueFor(d.node, pass.viewRoot(), "cardRadius"));
    if (!d.children.empty()) return;
    // Without child nodes the card shows its keys.
    auto first = [&](std::initializer_list<const char*> keys) -> const Json* {
      // A null value is passed over: title null with label "A" shows A.
      for (const char* k : keys)
        if (const Json* v = find(d.node, k); v && !v->is_null()) return v;
      return nullptr;
    };
    if (const Json* title = first({"title", "label", "name"}))
      d.children.push_back(cardLine("card.title", textForm(*title), true, 0));
    // The gap of 6 sets content off from a title and is dropped when no title line stands above.
    if (const Json* content = first({"content", "body", "text", "value"}))
      d.children.push_back(cardLine("card.content", textForm(*content), false, d.children.empty() ? 0 : 6));
    if (const Json* items = find(d.node, "items"); items && items->is_array()) {
      int index = 0;
      for (const auto& item : *items) {
        // Nulls are counted before they are skipped, so keys follow array positions: "a", null,
        // "b" give card.item.1 and card.item.3.
        ++index;
        if (item.is_null()) continue;
        if (item.is_object()) d.children.push_back(pass.renderNode(item, false));
        else d.children.push_back(cardLine("card.item." + std::to_string(index), textForm(item), false, 0));
      }
    }
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new NodeBox;
    // The layout kind is chosen here once, and update needs the layout to exist already.
    makeColumnLayout(box, d.builder == "card.grid");
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* box = static_cast<NodeBox*>(control);
    const auto [surface, radius] = std::any_cast<std::pair<QColor, double>>(d.extra);
    BoxDecoration decoration;
    const auto background = parseNodeColour(find(d.node, "background"));
    decoration.background = background ? *background : surface;
    decoration.radius = radius;
    decoration.border = parseNodeColour(find(d.node, "borderColor"));
    decoration.borderWidth = numberOf(d.node, "borderWidth").value_or(1);
    decoration.borderAllSides = true;
    box->setDecoration(decoration);
    // Rounds to whole pixels, so 7.5 becomes 8.
    const int padding = static_cast<int>(std::lround(numberOf(d.node, "padding").value_or(8)));
    auto* layout = static_cast<NodeLayout*>(box->layout());
    layout->setContentsMargins(padding, padding, padding, padding);
    updateColumnLayout(layout, d, c.children);
  }
};


}  // namespace

void registerCardNodeBuilder() {
  auto card = std::make_shared<CardBuilder>();
  for (const char* kind : {"card", "card.grid"}) registerNodeBuilder(kind, card);
  registerNodeBuilder("card.line", std::make_shared<CardLineBuilder>());
}

}  // namespace korvane
