/*
 * Draws one tab as either a compact new-tab button or a framed caption with an optional close
 * button, and reports presses to the view's NodeEvents. tabButtonLook decides the form from the
 * node alone; describe adds the colours and whether the store is sending, and create and update
 * both pass the result to apply. A control holds the parts of both forms from the start and apply
 * shows those needed, so it can change form without being made again.
 */
#include "renderer/tab_button_node.h"

#include "renderer/accordion_node.h"
#include "renderer/button_node.h"
#include "renderer/icon_set.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

#include <functional>

namespace korvane {
namespace {

constexpr int kTabHeight = 28;
constexpr int kTabGap = 6;
constexpr int kNewTabWidth = 30;
// Tab widths include the 6 pixel gap on the right: 158 leaves a frame of 152, which holds the 110
// caption minimum and the 26 close button.
constexpr int kClosingTabWidth = 158;
constexpr int kClosingCaptionWidth = 110;
constexpr int kPlainTabWidth = 128;
constexpr int kPlainCaptionWidth = 108;
constexpr int kCloseWidth = 26;
constexpr int kCloseHeight = 28;
constexpr double kTabRadius = 10;

QColor alpha(QColor colour, double opacity) {
  colour.setAlphaF(opacity);
  return colour;
}

// The caption area: reports a press that is released inside it.
class TabCaption : public QWidget {
 public:
  explicit TabCaption(std::function<void()> onPress) : onPress_(std::move(onPress)) { setCursor(Qt::PointingHandCursor); }

 protected:
  // A plain QWidget ignores presses, and the release would then go to a parent; accepting the
  // press brings the release here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Dragging off the caption before letting go cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onPress_();
  }

 private:
  std::function<void()> onPress_;
};

struct TabButtonParams {
  TabButtonLook look;
  bool enabled = true;
  QColor primary, surface, divider, text;
};

}  // namespace

TabButtonLook tabButtonLook(const Json& node) {
  TabButtonLook look;
  const QString text = QString::fromStdString(textFormOf(node, "text"));
  // A text of spaces alone gets the placeholder; any other text keeps its outer spaces.
  look.caption = text.trimmed().isEmpty() ? QString::fromLatin1(kUntitledTabCaption) : text;
  // Both conditions must hold: the new-tab command with a text other than + is drawn as an
  // ordinary tab. A compact tab ignores its closeCommand.
  look.compactNewTab = textFormOf(node, "command") == kNewTabCommandName && text == QStringLiteral("+");
  look.active = isTrue(find(node, "active"));
  look.hasClose = !look.compactNewTab && !textFormOf(node, "closeCommand").empty();
  if (look.compactNewTab) {
    look.width = kNewTabWidth;
    look.captionWidth = 0;
  } else if (look.hasClose) {
    look.width = kClosingTabWidth;
    look.captionWidth = kClosingCaptionWidth;
  } else {
    look.width = kPlainTabWidth;
    look.captionWidth = kPlainCaptionWidth;
  }
  return look;
}

TabButtonControl::TabButtonControl(StudioViewState& view) : view_(&view) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, kTabGap, 0);
  outer->setSpacing(0);
  frame_ = new NodeBox;
  outer->addWidget(frame_);
  auto* layout = new QHBoxLayout(frame_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  captionArea_ = new TabCaption([this] { pressed(); });
  auto* captionLayout = new QHBoxLayout(captionArea_);
  captionLayout->setContentsMargins(12, 0, 6, 0);
  caption_ = new ElidedLabel;
  captionLayout->addWidget(caption_);
  close_ = new QToolButton;
  close_->setAutoRaise(true);
  close_->setFixedSize(kCloseWidth, kCloseHeight);
  close_->setIconSize(QSize(14, 14));
  plus_ = new QToolButton;
  plus_->setAutoRaise(true);
  plus_->setObjectName(kNewTabButtonKey);
  plus_->setFixedSize(kNewTabWidth - kTabGap, kTabHeight);
  plus_->setIconSize(QSize(16, 16));
  layout->addWidget(plus_);
  layout->addWidget(captionArea_);
  layout->addWidget(close_);
  QObject::connect(close_, &QToolButton::clicked, this, [this] { closePressed(); });
  QObject::connect(plus_, &QToolButton::clicked, this, [this] { pressed(); });
  setFixedHeight(kTabHeight);
}

void TabButtonControl::apply(const Json& node, const TabButtonLook& look, bool enabled, const QColor& primary,
                             const QColor& surface, const QColor& divider) {
  node_ = node;
  look_ = look;
  enabled_ = enabled;
  setFixedWidth(look.width);
  plus_->setVisible(look.compactNewTab);
  captionArea_->setVisible(!look.compactNewTab);
  close_->setVisible(look.hasClose);
  if (look.compactNewTab) {
    plus_->setIcon(setIcon(kIconAdd, primary));
  } else {
    captionArea_->setMinimumWidth(look.captionWidth);
    caption_->setText(look.caption);
    captionArea_->setToolTip(look.caption);
    if (look.hasClose) close_->setIcon(setIcon(kIconClose, look.active ? primary : divider));
  }
  BoxDecoration box;
  box.background = look.active ? alpha(primary, 0.12) : surface;
  box.border = look.active ? primary : divider;
  box.borderAllSides = true;
  box.radius = kTabRadius;
  // The default decoration also removes a frame left from an earlier ordinary form.
  frame_->setDecoration(look.compactNewTab ? BoxDecoration{} : box);
}

// A compact tab hides caption_ without clearing it, so a text left from an earlier form must not
// be reported.
QString TabButtonControl::captionText() const { return look_.compactNewTab ? QString() : caption_->text(); }

void TabButtonControl::pressed() {
  // enabled_ only gates the presses; the colours apply sets do not depend on it.
  if (!enabled_ || !view_) return;
  view_->nodeEvents().tabButtonPressed(*view_, node_);
}

void TabButtonControl::closePressed() {
  if (!enabled_ || !view_) return;
  view_->nodeEvents().tabButtonClosePressed(*view_, node_);
}

namespace {

class TabButtonBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    TabButtonParams p;
    p.look = tabButtonLook(d.node);
    p.enabled = !storeSending(pass.view());
    p.primary = pass.theme().primary;
    p.surface = pass.theme().surface;
    p.divider = pass.theme().text;
    // 0x1f is 31 of 255, so the divider is the text colour at about 12 percent opacity.
    p.divider.setAlpha(0x1f);
    // The stamp holds what the node cannot tell: the sending state and the colours. HexArgb keeps
    // the alpha, which plain name() would leave out. The look is absent because it follows from
    // the node.
    d.stamp = std::string(p.enabled ? "1" : "0") + p.primary.name(QColor::HexArgb).toStdString() +
              p.surface.name(QColor::HexArgb).toStdString() + p.divider.name(QColor::HexArgb).toStdString();
    d.extra = std::move(p);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* tab = new TabButtonControl(c.view);
    update(tab, d, c);
    return tab;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // This any_cast throws when extra holds another type, so a description must have been filled
    // by describe above.
    const auto& p = std::any_cast<const TabButtonParams&>(d.extra);
    static_cast<TabButtonControl*>(control)->apply(d.node, p.look, p.enabled, p.primary, p.surface, p.divider);
  }
};

}  // namespace

void registerTabButtonBuilder() { registerNodeBuilder("tabButton", std::make_shared<TabButtonBuilder>()); }

}  // namespace korvane
