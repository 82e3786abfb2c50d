/*
 * Turns an `accordion` node into a description and keeps the widget that shows it in step. At each
 * build the builder reads the node into an AccordionLook, looks up the accordion's state in the
 * view and describes children only when that state shows the body; create and update then pass
 * look and children to the control's apply. The view's state decides what is open: refreshState
 * reads it under look_.stateKey, and a tap changes it through the toggle functions before the
 * control reads it again. The look must therefore be stored before the state is read.
 */
#include "renderer/accordion_node.h"

#include "plugins/app_definition.h"
#include "renderer/accordion_state.h"
#include "renderer/column_node.h"
#include "renderer/icon_set.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_layouts.h"
#include "renderer/node_values.h"
#include "renderer/progressive_children.h"
#include "renderer/render_pass.h"
#include "renderer/right_panel_accordions.h"
#include "renderer/section_node.h"
#include "renderer/studio_view_state.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {
namespace {

constexpr int kChevronGap = 4;
constexpr int kHelpBox = 26;
constexpr int kHelpIcon = 16;
constexpr double kPluginTitleSize = 13;
constexpr double kPluginRadius = 8;
constexpr int kPluginMarginBelow = 6;

// The header row: a tap anywhere on it toggles the accordion.
class AccordionHeader : public QWidget {
 public:
  std::function<void()> tapped;

 protected:
  // Accepting the press makes this widget the one that gets the release; other buttons are ignored
  // and go on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped) tapped();
  }
};

// Alpha is part of the text, so colours that differ only in opacity give different stamps.
std::string colourStamp(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

// The text form of the first of the keys that is present and not null.
std::optional<std::string> firstTextForm(const Json& node, std::initializer_list<const char*> keys) {
  // An empty string is present and not null, so it ends the search and later keys are not tried.
  for (const char* key : keys)
    if (const Json* v = find(node, key); v && !v->is_null()) return textForm(*v);
  return std::nullopt;
}

}  // namespace

// ---- chevron and elided title ----

AccordionChevron::AccordionChevron(QWidget* parent) : QWidget(parent) { setExtent(20); }

void AccordionChevron::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  update();
}

void AccordionChevron::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void AccordionChevron::setExtent(int size) { setFixedSize(std::max(1, size), std::max(1, size)); }

void AccordionChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A tenth of the width, but at least 1.5: a 20 px chevron gets a pen of 2, a 12 px one 1.5
  // instead of 1.2.
  QPen pen(colour_.isValid() ? colour_ : palette().color(QPalette::WindowText), std::max(1.5, width() / 10.0));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  // The points are fractions of the box, so the shape scales: at 20 by 20 the open form runs (6,
  // 8), (10, 12), (14, 8) and the closed one (8, 6), (12, 10), (8, 14).
  const double w = width(), h = height();
  QPainterPath path;
  if (open_) {
    path.moveTo(w * 0.3, h * 0.4);
    path.lineTo(w * 0.5, h * 0.6);
    path.lineTo(w * 0.7, h * 0.4);
  } else {
    path.moveTo(w * 0.4, h * 0.3);
    path.lineTo(w * 0.6, h * 0.5);
    path.lineTo(w * 0.4, h * 0.7);
  }
  painter.drawPath(path);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(text_), metrics.height());
}

// A minimum width of 0 lets a narrow header squeeze the title, which is then elided; the text's
// full width here would force the whole row wide.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(text_, Qt::ElideRight, width()));
}

// ---- the control ----

AccordionControl::AccordionControl(StudioViewState& view, bool grid) : view_(&view) {
  // Nested from outside in: outer_ carries the card inset, frame_ the plugin outline, and inside
  // it header, rule and body are stacked. The widgets are made without a parent and get one when
  // added to their layouts.
  outer_ = new QVBoxLayout(this);
  outer_->setSpacing(0);
  frame_ = new NodeBox;
  auto* frameLayout = new QVBoxLayout(frame_);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(0);
  auto* header = new AccordionHeader;
  header->tapped = [this] { toggle(); };
  header_ = header;
  header_->setCursor(Qt::PointingHandCursor);
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setSpacing(kChevronGap);
  title_ = new ElidedLabel;
  help_ = new QToolButton;
  help_->setAutoRaise(true);
  help_->setFixedSize(kHelpBox, kHelpBox);
  help_->setIconSize(QSize(kHelpIcon, kHelpIcon));
  help_->setIcon(setIconFor(kIconHelp, help_));
  help_->setStyleSheet(QStringLiteral("QToolButton { padding: 4px; }"));
  help_->hide();
  // look_ is read at click time, so the button sends the command of the latest apply.
  QObject::connect(help_, &QToolButton::clicked, this, [this] {
    if (!view_ || look_.helpCommand.empty()) return;
    // The help button hands its action map to the node action handler, as a button with an action does.
    const Json press{{"type", "iconButton"},
                     {"id", look_.id + kHelpKeySuffix},
                     {"action", Json{{"command", look_.helpCommand}}}};
    view_->nodeEvents().buttonPressed(*view_, press);
  });
  chevron_ = new AccordionChevron;
  headerLayout->addWidget(title_, 1);
  headerLayout->addWidget(help_);
  headerLayout->addWidget(chevron_);
  rule_ = new QWidget;
  rule_->setFixedHeight(1);
  rule_->setAutoFillBackground(true);
  body_ = new QWidget;
  bodyLayout_ = makeColumnLayout(body_, grid);
  frameLayout->addWidget(header_);
  frameLayout->addWidget(rule_);
  frameLayout->addWidget(body_);
  outer_->addWidget(frame_);
}

void AccordionControl::apply(const AccordionLook& look, const Json& bodyNode,
                             const std::vector<QWidget*>& bodyControls) {
  look_ = look;
  help_->setObjectName(QString::fromStdString(look.id + kHelpKeySuffix));
  header_->setObjectName(QString::fromStdString(look.id + ".header"));
  title_->setText(look.title);
  QFont font = title_->font();
  font.setBold(look.boldTitle);
  if (look.pluginStyle) font.setPixelSize(static_cast<int>(kPluginTitleSize));
  else if (look.fontSize && *look.fontSize > 0) font.setPixelSize(std::max(1, roundPx(*look.fontSize)));
  title_->setFont(font);
  help_->setVisible(!look.helpCommand.empty());
  help_->setToolTip(look.helpTooltip);
  chevron_->setExtent(roundPx(look.pluginStyle ? 20 : look.iconSize));

  BoxDecoration card;
  if (look.cardBackground) {
    card.background = look.cardBackground;
    card.radius = look.cardRadius;
  }
  setDecoration(card);
  const int inset = roundPx(look.cardInset);
  outer_->setContentsMargins(inset, 0, inset, look.pluginStyle ? kPluginMarginBelow : 0);

  BoxDecoration outline;
  if (look.pluginStyle) {
    outline.border = look.divider;
    outline.borderAllSides = true;
    outline.radius = kPluginRadius;
  }
  frame_->setDecoration(outline);
  if (look.pluginStyle) {
    header_->layout()->setContentsMargins(8, 6, 8, 6);
    body_->layout()->setContentsMargins(8, 6, 8, 8);
  } else {
    const int padY = roundPx(std::max(0.0, look.headerPaddingY));
    header_->layout()->setContentsMargins(0, padY, 0, padY);
    body_->layout()->setContentsMargins(0, roundPx(look.bodyTop), 0, roundPx(look.bodyBottom));
  }
  QPalette rulePalette = rule_->palette();
  rulePalette.setColor(QPalette::Window, look.divider);
  rule_->setPalette(rulePalette);

  if (auto* grid = qobject_cast<ResponsiveGridLayout*>(bodyLayout_)) {
    // The namespace is spelled out because QWidget has a static find that would hide the JSON
    // helper inside this member function.
    const Json* columns = korvane::find(bodyNode, "columns");
    // Without `columns` the null value yields the fallback of 1 column. The column width is held
    // to 80 to 1200, the gap to 0 to 64, so a minColumnWidth of 50 lays out as 80.
    grid->setParams(parseColumnCount(columns ? *columns : Json(), 1),
                    std::clamp(numberOr(korvane::find(bodyNode, "minColumnWidth"), 180), 80.0, 1200.0),
                    std::clamp(numberOr(korvane::find(bodyNode, "gap"), 6), 0.0, 64.0));
  } else {
    // The cast relies on makeColumnLayout returning a ColumnStackLayout whenever it did not return
    // a grid.
    static_cast<ColumnStackLayout*>(bodyLayout_)->setGap(0);
  }
  bodyLayout_->setControls(bodyControls);
  refreshState();
}

// A view that is gone or a key without state shows as closed.
void AccordionControl::refreshState() {
  bool expanded = false, bodyShown = false;
  if (view_) {
    auto& states = accordionStatesOf(*view_).accordions;
    if (auto it = states.find(look_.stateKey); it != states.end()) {
      expanded = it->second.expanded;
      bodyShown = it->second.bodyShown;
    }
  }
  chevron_->setOpen(expanded);
  chevron_->setColour(look_.pluginStyle && expanded ? look_.primary : QColor());
  rule_->setVisible(look_.pluginStyle && expanded);
  // While a plain accordion opens, expanded is already true and bodyShown still false, so only the
  // chevron has turned. When it closes, expanded falls first and hides the body at once, before
  // bodyShown follows. An empty body stays hidden so that its margins take no room.
  body_->setVisible(expanded && bodyShown && bodyLayout_->count() > 0);
}

void AccordionControl::toggle() {
  if (!view_) return;
  if (look_.pluginStyle) {
    togglePluginAccordion(*view_, look_.stateKey, look_.stateId);
    refreshState();
    return;
  }
  QPointer<AccordionControl> self(this);
  // Passing `this` as the owner as well drops the delayed body change if the control is gone by
  // then.
  toggleControlledAccordion(*view_, look_.stateKey, look_.stateId, this, [self] {
    if (self) self->refreshState();
  });
}

bool AccordionControl::headerOpen() const { return chevron_->isOpen(); }

// isHidden tells whether the body itself was hidden, so the answer does not depend on the window
// being on screen.
bool AccordionControl::bodyVisible() const { return !body_->isHidden(); }

QString AccordionControl::titleText() const { return title_->text(); }

std::vector<QWidget*> AccordionControl::bodyControls() const { return bodyLayout_->controls(); }

// ---- the `accordion` node ----

namespace {

class AccordionBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    StudioViewState& view = pass.view();
    const Json& node = d.node;
    AccordionLook look;
    const std::string title = firstTextForm(node, {"title", "label", "text"}).value_or(kDefaultAccordionTitle);
    // Accordions with no id and no title all end up with the id "Section"; the occurrence key
    // below still keeps their states apart.
    look.id = firstTextForm(node, {"targetId", "id"}).value_or(title);
    look.title = QString::fromStdString(title);
    look.pluginStyle = isTrue(find(node, "rightPanelPluginAccordion")) || isTrue(find(node, "pluginStyle"));
    look.fontSize = nodeOrStyleNumber(node, "fontSize");
    look.iconSize = nodeOrStyleNumber(node, "iconSize").value_or(20);
    look.headerPaddingY = nodeOrStyleNumber(node, "headerPaddingY").value_or(8);
    if (const Json* help = find(node, "helpCommand"); help && help->is_string()) look.helpCommand = help->get<std::string>();
    const Json* tip = find(node, "helpTooltip");
    look.helpTooltip = QString::fromStdString(tip && tip->is_string() ? tip->get<std::string>() : title + kHelpTooltipSuffix);
    look.primary = pass.theme().primary;
    look.divider = pass.theme().text;
    // 0x1f is 31 of 255, a divider at about 12 % of full opacity.
    look.divider.setAlpha(0x1f);
    const bool columns = hasColumnsKey(node);
    look.gridBody = !look.pluginStyle && columns;
    d.builder = look.pluginStyle ? "accordion.plugin" : (look.gridBody ? "accordion.grid" : "accordion");

    look.stateId = accordionStateId(look.id, d.key, textFormOf(node, "targetId"));
    // Counts the accordion as met in this build, so it must run once per description: a second
    // call would give "id#1" and another state.
    look.stateKey = accordionOccurrenceKey(view, look.stateId);
    // The reference stays valid while the body is described, because adding nested accordions to a
    // std::map moves no entries.
    const AccordionState& state = describedAccordionState(
        view, look.stateKey, effectiveAccordionExpanded(view, look.stateId, isTrue(find(node, "expanded")), look.id));
    if (state.expanded && state.bodyShown) describeBody(pass, d, look, columns);
    // Carries what the node's JSON does not show: an open accordion after two toggles might give
    // "11/2/#ff4f46e5#1f111827".
    d.stamp = std::to_string(state.expanded) + std::to_string(state.bodyShown) + "/" +
              std::to_string(state.toggleGeneration) + "/" + colourStamp(look.primary) + colourStamp(look.divider);
    d.extra = look;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* control = new AccordionControl(c.view, d.builder == "accordion.grid");
    update(control, d, c);
    return control;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext& c) const override {
    // Needs a description whose builder put an AccordionLook in `extra`; any_cast throws on
    // another type.
    static_cast<AccordionControl*>(control)->apply(std::any_cast<const AccordionLook&>(d.extra), d.node, c.children);
  }

 private:
  static void describeBody(RenderPass& pass, NodeDescription& d, const AccordionLook& look, bool columns) {
    const std::string revealKey = "accordion:" + look.stateKey;
    const Json& children = d.childList();
    // Plain style: a grid body builds its children directly, a single column goes through the
    // gradual reveal under a key made from this accordion's state key.
    if (!look.pluginStyle) {
      if (columns) d.children = pass.buildChildControls(d, LayoutKind::grid);
      else if (children.is_array() && !children.empty())
        d.children = describeProgressiveChildren(pass, revealKey, children, d.childrenFromRoot, "");
      return;
    }
    if (!columns) {
      if (children.is_array() && !children.empty())
        d.children = describeProgressiveChildren(pass, revealKey, children, d.childrenFromRoot, "column");
      return;
    }
    // With `columns`, the plugin style lays its body out through one generated `columns` node.
    Json generated{{"type", "columns"}, {"id", look.id + ".columns"}, {"columns", d.node["columns"]}};
    for (const char* key : {"minColumnWidth", "gap"})
      if (const Json* v = find(d.node, key)) generated[key] = *v;
    generated["children"] = children.is_array() ? children : Json::array();
    const Json maps = Json::array({std::move(generated)});
    d.children = describeProgressiveChildren(pass, revealKey, maps, false, "column");
  }
};

}  // namespace

void registerAccordionNodeBuilders() {
  auto accordion = std::make_shared<AccordionBuilder>();
  for (const char* kind : {"accordion", "accordion.grid", "accordion.plugin"}) registerNodeBuilder(kind, accordion);
  registerSectionNodeBuilder();
  registerRightPanelBuilders();
}

}  // namespace korvane
