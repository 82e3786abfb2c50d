/*
 * Builds row nodes in two forms, one that wraps and one on a single line. `describe` settles the
 * form by writing the builder name into the description, and `create` chooses the layout by that
 * name, so it relies on `describe` having run. `update` then reads the look and spacing from the
 * node again each time and passes the child controls to the layout.
 */
#include "renderer/row_node.h"

#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/target_ids.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace korvane {
namespace {

// One placement per child, in the order of the description's children.
std::vector<RowPlacement> placementsOf(const NodeDescription& d) {
  std::vector<RowPlacement> out;
  out.reserve(d.children.size());
  for (const auto& c : d.children) out.push_back(c->placement);
  return out;
}

struct RowParams {
  bool root = false;
  double gap = 0;
  CrossAlign align = CrossAlign::start;
  BoxDecoration decoration;
  int paddingX = 0, paddingY = 0;
};

// The two root rows always stretch their children and return early, so their padding, background
// and borders stay at the defaults. `crossAxisAlignment` is read only when `align` is missing or
// null.
RowParams rowParams(const Json& node) {
  RowParams p;
  const std::string id = nodeIdText(node);
  p.root = id == "root" || id == "appShell";
  p.gap = nodeOrStyleNumber(node, "gap").value_or(0);
  const Json* align = find(node, "align");
  if (!align || align->is_null()) align = find(node, "crossAxisAlignment");
  const std::string alignText = align && align->is_string() ? align->get<std::string>() : "";
  p.align = p.root ? CrossAlign::stretch
                   : (alignText == "center" || id == "requestTopBar" ? CrossAlign::center : CrossAlign::start);
  if (p.root) return p;
  const double pad = nodeOrStyleNumber(node, "padding").value_or(0);
  // The general padding fills in for a missing axis: `padding` 12 with `paddingX` 4 gives 4 at the
  // sides and 12 above and below.
  p.paddingX = static_cast<int>(std::lround(nodeOrStyleNumber(node, "paddingX").value_or(pad)));
  p.paddingY = static_cast<int>(std::lround(nodeOrStyleNumber(node, "paddingY").value_or(pad)));
  p.decoration.background = parseNodeColour(nodeOrStyle(node, "background"));
  p.decoration.border = parseNodeColour(nodeOrStyle(node, "borderColor"));
  p.decoration.borderTop = isTrue(nodeOrStyle(node, "borderTop"));
  p.decoration.borderBottom = isTrue(nodeOrStyle(node, "borderBottom"));
  return p;
}

// Only a boolean false turns wrapping off, on the node or in its style; the string "false" does
// not.
bool rowWraps(const Json& node) {
  const std::string id = nodeIdText(node);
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
    // The strip has a builder of its own, used only if registered. The name in the description is
    // changed too, so it agrees with the builder that described it.
    if (nodeBuilder("requestTabsPluginStrip") && nodeIdText(d.node) == "requestTabsPluginStrip") {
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
    if (plain.count(nodeIdText(d.node))) return;
    // In other single-line rows, children without a tight flex all get a loose flex of 1, which
    // also replaces a loose flex of 2. Tight ones keep their share.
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
    // The layout's actual type decides here, and it matches the one `create` installed. Only the
    // single-line layout takes alignment and placements.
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

}  // namespace

void registerRowNodeBuilder() {
  auto row = std::make_shared<RowBuilder>();
  // Both names need the same builder, because `describe` renames a wrapping row to "row.wrap".
  for (const char* kind : {"row", "row.wrap"}) registerNodeBuilder(kind, row);
}

}  // namespace korvane
