#include "renderer/layout_nodes.h"

#include "core/json.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "plugins/app_definition.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace korvane {
namespace {

std::string idOf(const Json& node) {
  const Json* id = find(node, "id");
  return id && !id->is_null() ? valueText(*id) : std::string();
}

std::vector<RowPlacement> placementsOf(const NodeDescription& d) {
  std::vector<RowPlacement> out;
  out.reserve(d.children.size());
  for (const auto& c : d.children) out.push_back(c->placement);
  return out;
}

std::string colourStamp(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

// ---- empty boxes and unknown types ----

class EmptyBoxBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* box = new QWidget;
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

// ---- rows ----

struct RowParams {
  bool root = false;
  double gap = 0;
  CrossAlign align = CrossAlign::start;
  BoxDecoration decoration;
  int paddingX = 0, paddingY = 0;
};

RowParams rowParams(const Json& node) {
  RowParams p;
  const std::string id = idOf(node);
  p.root = id == "root" || id == "appShell";
  p.gap = nodeOrStyleNumber(node, "gap").value_or(0);
  const Json* align = find(node, "align");
  if (!align || align->is_null()) align = find(node, "crossAxisAlignment");
  const std::string alignText = align && align->is_string() ? align->get<std::string>() : "";
  p.align = p.root ? CrossAlign::stretch
                   : (alignText == "center" || id == "requestTopBar" ? CrossAlign::center : CrossAlign::start);
  if (p.root) return p;
  const double pad = nodeOrStyleNumber(node, "padding").value_or(0);
  p.paddingX = static_cast<int>(std::lround(nodeOrStyleNumber(node, "paddingX").value_or(pad)));
  p.paddingY = static_cast<int>(std::lround(nodeOrStyleNumber(node, "paddingY").value_or(pad)));
  p.decoration.background = parseNodeColour(nodeOrStyle(node, "background"));
  p.decoration.border = parseNodeColour(nodeOrStyle(node, "borderColor"));
  p.decoration.borderTop = isTrue(nodeOrStyle(node, "borderTop"));
  p.decoration.borderBottom = isTrue(nodeOrStyle(node, "borderBottom"));
  return p;
}

bool rowWraps(const Json& node) {
  const std::string id = idOf(node);
  if (id == "root" || id == "appShell" || id == "requestTopBar") return false;
  const Json* wrap = find(node, "wrap");
  if (wrap && wrap->is_boolean() && !wrap->get<bool>()) return false;
  const Json* style = find(node, "style");
  if (style && style->is_object()) {
    const Json* w = find(*style, "wrap");
    if (w && w->is_boolean() && !w->get<bool>()) return false;
  }
  return true;
}

class RowBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    if (nodeBuilder("requestTabsPluginStrip") && idOf(d.node) == "requestTabsPluginStrip") {
      d.builder = "requestTabsPluginStrip";
      nodeBuilder(d.builder)->describe(pass, d);
      return;
    }
    if (rowWraps(d.node)) {
      d.builder = "row.wrap";
      d.children = pass.buildChildControls(d, LayoutKind::wrap);
      return;
    }
    d.builder = "row";
    d.children = pass.buildChildControls(d, LayoutKind::row);
    static const std::set<std::string> plain{"root", "appShell", "requestTopBar", "requestDetailsBar",
                                             "workspaceToolbar"};
    if (plain.count(idOf(d.node))) return;
    for (auto& child : d.children) {
      if (child->placement.flex > 0 && child->placement.tight) continue;
      child->placement.flex = 1;
      child->placement.tight = false;
    }
  }

  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new NodeBox;
    if (d.builder == "row.wrap") new WrapRowLayout(box);
    else new FlexRowLayout(box);
    update(box, d, c);
    return box;
  }

  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    auto* box = static_cast<NodeBox*>(control);
    const RowParams p = rowParams(d.node);
    box->setDecoration(p.decoration);
    auto* layout = static_cast<NodeLayout*>(box->layout());
    layout->setContentsMargins(p.paddingX, p.paddingY, p.paddingX, p.paddingY);
    if (auto* row = qobject_cast<FlexRowLayout*>(layout)) {
      row->setParams(p.gap, p.align);
      row->setControls(c.children, placementsOf(d));
    } else {
      static_cast<WrapRowLayout*>(layout)->setGap(p.gap);
      layout->setControls(c.children);
    }
    box->setSizePolicy(p.root ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                       p.root ? QSizePolicy::Expanding : QSizePolicy::Preferred);
  }
};

// ---- columns (also the content of panels and cards) ----

bool hasColumnsKey(const Json& node) { return find(node, "columns") != nullptr; }

// The layout of a column's children: a stack, or the responsive grid when the node has `columns`.
NodeLayout* makeColumnLayout(QWidget* owner, bool grid) {
  if (grid) return new ResponsiveGridLayout(owner);
  return new ColumnStackLayout(owner);
}

void updateColumnLayout(NodeLayout* layout, const NodeDescription& d, const std::vector<QWidget*>& children) {
  if (auto* grid = qobject_cast<ResponsiveGridLayout*>(layout)) {
    const int columns = parseColumnCount(*find(d.node, "columns"), 1);
    const double minWidth = std::clamp(numberOr(find(d.node, "minColumnWidth"), 180), 80.0, 1200.0);
    const double gap = std::clamp(numberOr(find(d.node, "gap"), 6), 0.0, 64.0);
    grid->setParams(columns, minWidth, gap);
  } else {
    const double gap = columnGap(d.node);
    static_cast<ColumnStackLayout*>(layout)->setGap(children.size() >= 2 && gap > 0 ? gap : 0);
  }
  layout->setControls(children);
}

class ColumnBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const bool grid = hasColumnsKey(d.node);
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

// ---- fixed grids ----

class GridBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    d.children = pass.buildChildControls(d, LayoutKind::grid);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new NodeBox;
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
      n = std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), 1.0, 12.0)) : 3;
    }
    layout->setParams(n, numberOf(d.node, "gap").value_or(12), numberOf(d.node, "minCellWidth").value_or(190),
                      numberOf(d.node, "cellHeight").value_or(270));
    layout->setControls(c.children);
  }
};

// ---- panels ----

// The panel's scrolling content: the children's layout inside a frameless vertical scroll area.
class PanelControl : public NodeBox {
 public:
  explicit PanelControl(bool grid) {
    auto* outer = new QVBoxLayout(this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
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
    d.children = pass.buildChildControls(d, grid ? LayoutKind::grid : LayoutKind::column);
    const ThemeSpec& theme = pass.theme();
    const bool main = idOf(d.node) == "mainPanel";
    const auto background = parseNodeColour(find(d.node, "background"));
    const QColor fill = background ? *background : (main ? theme.surface : theme.background);
    d.stamp = colourStamp(fill) + "/" + std::to_string(radiusValueFor(d.node, pass.viewRoot(), "cardRadius"));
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
    const std::string id = idOf(d.node);
    const bool main = id == "mainPanel";
    BoxDecoration decoration;
    decoration.background = fill;
    decoration.radius = radius;
    if (main) {
      decoration.margin = static_cast<int>(std::lround(numberOf(d.node, "outerPadding").value_or(6)));
    } else {
      decoration.border = parseNodeColour(find(d.node, "borderColor"));
      decoration.borderWidth = numberOf(d.node, "borderWidth").value_or(1);
      decoration.borderAllSides = true;
    }
    panel->setDecoration(decoration);
    const int padding = static_cast<int>(std::lround(numberOf(d.node, "padding").value_or(8)));
    const int inset = padding + decoration.margin;
    panel->outerLayout()->setContentsMargins(inset, inset, inset, inset);
    panel->contentLayout()->setContentsMargins(0, 0, 0, id == "rightPanel" ? 96 : 0);
    updateColumnLayout(panel->contentLayout(), d, c.children);
    if (auto width = constrainedPanelWidth(d.node)) {
      panel->setFixedWidth(static_cast<int>(std::lround(*width)));
    } else {
      panel->setMinimumWidth(0);
      panel->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  }
};

// ---- cards ----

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
    d.stamp = std::to_string(radiusValueFor(d.node, pass.viewRoot(), "cardRadius")) + "/" +
              colourStamp(pass.theme().surface);
    d.extra = std::make_pair(pass.theme().surface, radiusValueFor(d.node, pass.viewRoot(), "cardRadius"));
    if (!d.children.empty()) return;
    // Without child nodes the card shows its keys.
    auto first = [&](std::initializer_list<const char*> keys) -> const Json* {
      for (const char* k : keys)
        if (const Json* v = find(d.node, k); v && !v->is_null()) return v;
      return nullptr;
    };
    if (const Json* title = first({"title", "label", "name"}))
      d.children.push_back(cardLine("card.title", textForm(*title), true, 0));
    if (const Json* content = first({"content", "body", "text", "value"}))
      d.children.push_back(cardLine("card.content", textForm(*content), false, d.children.empty() ? 0 : 6));
    if (const Json* items = find(d.node, "items"); items && items->is_array()) {
      int index = 0;
      for (const auto& item : *items) {
        ++index;
        if (item.is_null()) continue;
        if (item.is_object()) d.children.push_back(pass.renderNode(item, false));
        else d.children.push_back(cardLine("card.item." + std::to_string(index), textForm(item), false, 0));
      }
    }
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new NodeBox;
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
    const int padding = static_cast<int>(std::lround(numberOf(d.node, "padding").value_or(8)));
    auto* layout = static_cast<NodeLayout*>(box->layout());
    layout->setContentsMargins(padding, padding, padding, padding);
    updateColumnLayout(layout, d, c.children);
  }
};

}  // namespace

void registerLayoutNodeBuilders() {
  auto empty = std::make_shared<EmptyBoxBuilder>();
  registerNodeBuilder("hidden", empty);
  registerNodeBuilder("emptyBox", empty);
  registerNodeBuilder("unknown", std::make_shared<UnknownTypeBuilder>());
  auto row = std::make_shared<RowBuilder>();
  for (const char* kind : {"row", "row.wrap"}) registerNodeBuilder(kind, row);
  auto column = std::make_shared<ColumnBuilder>();
  for (const char* kind : {"column", "columns", "column.grid"}) registerNodeBuilder(kind, column);
  registerNodeBuilder("grid", std::make_shared<GridBuilder>());
  auto panel = std::make_shared<PanelBuilder>();
  for (const char* kind : {"panel", "panel.grid"}) registerNodeBuilder(kind, panel);
  auto card = std::make_shared<CardBuilder>();
  for (const char* kind : {"card", "card.grid"}) registerNodeBuilder(kind, card);
  registerNodeBuilder("card.line", std::make_shared<CardLineBuilder>());
}

}  // namespace korvane
