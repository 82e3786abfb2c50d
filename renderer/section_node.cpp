/*
 * Turns a section node into either a plain block or an accordion. describe reads the node and
 * theme, makes that choice and records it in the builder name, with the matching settings in
 * `extra`. create and update branch on the same name, because it tells them which control they
 * hold and which type `extra` must be cast to.
 */
#include "renderer/section_node.h"

#include "renderer/accordion_node.h"
#include "renderer/accordion_state.h"
#include "renderer/node_builder.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/progressive_children.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr double kFlatIconSize = 18;

struct SectionParams {
  bool hasTitle = false;
  QString title;
  double padding = 12;
  double gap = 8;
  bool flat = false;
  QColor surface;
  double radius = 0;
  bool operator==(const SectionParams&) const = default;
};

SectionParams sectionParams(RenderPass& pass, const Json& node) {
  SectionParams p;
  // The first key with a non-null value wins: {"title":null,"label":"Auth"} is titled "Auth". An
  // empty string still counts as a title, which also makes the section collapsible by default.
  for (const char* key : {"title", "label"})
    if (const Json* v = find(node, key); v && !v->is_null()) {
      p.hasTitle = true;
      p.title = QString::fromStdString(textForm(*v));
      break;
    }
  p.padding = nodeOrStyleNumber(node, "padding").value_or(12);
  p.gap = nodeOrStyleNumber(node, "gap").value_or(8);
  p.flat = isTrue(nodeOrStyle(node, "flat"));
  p.surface = pass.theme().surface;
  p.radius = radiusValueFor(node, pass.viewRoot(), "sectionRadius");
  return p;
}

// An explicit true collapses even an untitled section and an explicit false turns collapsing off.
// With the key missing or not a boolean, having a title decides.
bool isCollapsible(const Json& node, const SectionParams& p) {
  const Json* c = find(node, "collapsible");
  if (isTrue(c)) return true;
  return p.hasTitle && !(c && c->is_boolean() && !c->get<bool>());
}

// A section that does not collapse: its title in bold, then its children, all at once.
class SectionBlock : public NodeBox {
 public:
  SectionBlock() {
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    title_ = new QLabel;
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    titleGap_ = new QWidget;
    content_ = new QWidget;
    layout_ = new ColumnStackLayout(content_);
    outer->addWidget(title_);
    outer->addWidget(titleGap_);
    outer->addWidget(content_);
  }
  void apply(const SectionParams& p, const Json& node, const std::vector<QWidget*>& children) {
    title_->setVisible(p.hasTitle);
    title_->setText(p.title);
    titleGap_->setVisible(p.hasTitle);
    titleGap_->setFixedHeight(std::max(0, roundPx(p.gap)));
    BoxDecoration decoration;
    int top = 0, side = 0;
    if (p.flat) {
      // Flat sections get half the padding above and below and none at the sides; cards get all of
      // it on four sides. Padding 12 gives 6 and 0 when flat, 12 all round in a card.
      top = roundPx(p.padding / 2);
    } else {
      decoration.background = p.surface;
      decoration.radius = p.radius;
      top = side = roundPx(p.padding);
    }
    setDecoration(decoration);
    layout()->setContentsMargins(side, top, side, top);
    const double gap = columnGap(node);
    layout_->setGap(children.size() >= 2 && gap > 0 ? gap : 0);
    layout_->setControls(children);
  }

 private:
  QLabel* title_;
  QWidget* titleGap_;
  QWidget* content_;
  ColumnStackLayout* layout_;
};

class SectionBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    StudioViewState& view = pass.view();
    const Json& node = d.node;
    const SectionParams p = sectionParams(pass, node);
    if (!isCollapsible(node, p)) {
      d.builder = "section.block";
      d.children = pass.buildChildControls(d, LayoutKind::column);
      d.extra = p;
      // The surface colour and radius depend on the theme and the view's root as well as the node,
      // so they go into the stamp, where a change shows even if the node stays the same.
      d.stamp = p.surface.name(QColor::HexArgb).toStdString() + "/" + std::to_string(p.radius);
      return;
    }
    d.builder = "section";
    AccordionLook look;
    // The id is taken from `targetId`, then `id`, then the title, and last the fixed word
    // "section".
    std::string id = p.hasTitle ? p.title.toStdString() : std::string("section");
    for (const char* key : {"targetId", "id"})
      if (const Json* v = find(node, key); v && !v->is_null()) {
        id = textForm(*v);
        break;
      }
    look.id = id;
    // Two keys are in use: the expanded setting is looked up by stateId, while the state that
    // describe reads, and the progressive children, go by stateKey.
    look.stateId = accordionStateId(id, d.key, textFormOf(node, "targetId"));
    look.stateKey = accordionOccurrenceKey(view, look.stateId);
    look.title = p.hasTitle ? p.title : QString::fromUtf8(kDefaultAccordionTitle);
    look.divider = pass.theme().text;
    // 0x1f is 31 of 255, so the divider is the text colour at about 12% opacity.
    look.divider.setAlpha(0x1f);
    look.bodyBottom = p.padding;
    if (p.flat) {
      look.boldTitle = true;
      look.iconSize = kFlatIconSize;
      look.headerPaddingY = p.padding;
      look.bodyTop = p.gap;
    } else {
      look.boldTitle = false;
      look.cardBackground = p.surface;
      look.cardRadius = p.radius;
      look.cardInset = p.padding;
    }
    const AccordionState& state = describedAccordionState(
        view, look.stateKey, effectiveAccordionExpanded(view, look.stateId, isTrue(find(node, "expanded")), id));
    const Json& children = d.childList();
    // Children are described only while the section is expanded and its body is shown. Otherwise
    // d.children is not filled here, so a closed section does not pay for building its subtree.
    if (state.expanded && state.bodyShown && children.is_array() && !children.empty())
      d.children = describeProgressiveChildren(pass, "section:" + look.stateKey, children, d.childrenFromRoot, "column");
    d.stamp = std::to_string(state.expanded) + std::to_string(state.bodyShown) + "/" +
              std::to_string(state.toggleGeneration);
    d.extra = look;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    QWidget* control = nullptr;
    if (d.builder == "section.block") control = new SectionBlock;
    else control = new AccordionControl(c.view, false);
    // A new control is filled by the same code as a reused one, so a setting added to update
    // reaches both.
    update(control, d, c);
    return control;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    if (d.builder == "section.block") {
      static_cast<SectionBlock*>(control)->apply(std::any_cast<const SectionParams&>(d.extra), d.node, c.children);
      return;
    }
    static_cast<AccordionControl*>(control)->apply(std::any_cast<const AccordionLook&>(d.extra), d.node, c.children);
  }
};

}  // namespace

void registerSectionNodeBuilder() {
  auto section = std::make_shared<SectionBuilder>();
  // describe renames plain sections to "section.block", so both names are registered, sharing one
  // builder that holds no state of its own.
  for (const char* kind : {"section", "section.block"}) registerNodeBuilder(kind, section);
}

}  // namespace korvane
