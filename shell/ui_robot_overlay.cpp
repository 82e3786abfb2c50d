/*
 * Turns the `uiRobot` entry into a checked state and paints it as a trail, a cursor, a chip and a
 * caption. Control enters through follow(), which reads the entry again, compares it with the
 * state on show, starts or settles the press animation and asks for a repaint of the old and new
 * bounds. Painting and those bounds take the cursor, chip and caption rectangles from the same
 * methods, which compute them afresh from the state and the window size. Because the window size
 * moves the layers too, the size last used is remembered beside the state.
 */
#include "shell/ui_robot_overlay.h"

#include "workspace/workspace_store.h"

#include <QResizeEvent>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

const QColor kRobotGreen(0x00, 0xE6, 0x76);
constexpr double kCursorBorder = 3;
constexpr double kShadowOpacity = 0.35;
constexpr double kShadowOffsetY = 3;
constexpr double kShadowBlur = 10;
constexpr double kTrailOffset = 15;
constexpr double kTrailOpacity = 0.72;
constexpr double kTrailWidth = 5;
constexpr double kChipOpacity = 0.78;
constexpr double kChipBorder = 2;
constexpr int kChipFontSize = 16;
constexpr double kCaptionOpacity = 0.72;
constexpr double kCaptionPadX = 10;
constexpr double kCaptionPadY = 7;
constexpr double kCornerRadius = 8;

// Distances of each layer's top-left corner from the cursor's centre, and the room it keeps free to the
// window's right and bottom edges.
constexpr double kCursorLead = 15;
constexpr double kChipLeadX = 8;
constexpr double kChipLeadY = 38;
// The chip is 44 by 34, so at its limit it still leaves 8 pixels free on the right and 18 at the
// bottom, provided the window is at least this large.
constexpr double kChipRoom = 52;
constexpr double kCaptionGapX = 38;
// The widest caption is 340 pixels, which leaves 20 free at the right edge.
constexpr double kCaptionRoomX = 360;
constexpr double kCaptionRoomY = 42;

// A missing key or a value that is not a number gives 48; the text "120" is not parsed and gives
// 48 as well.
double coordinateOf(const Json& robot, const char* key) {
  const Json* value = find(robot, key);
  return value && value->is_number() ? value->get<double>() : kRobotDefaultCoordinate;
}

QString textFormOf(const Json& robot, const char* key) {
  const Json* value = find(robot, key);
  return value ? QString::fromStdString(textForm(*value)) : QString();
}

QFont chipFont(QFont font) {
  font.setPixelSize(kChipFontSize);
  font.setWeight(QFont::ExtraBold);
  return font;
}

QFont captionFont(QFont font) {
  font.setWeight(QFont::DemiBold);
  return font;
}

QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

}  // namespace

// A hidden robot keeps the default for every other field, whatever else the entry holds. The
// number 1 or the text "true" under `visible` does not show it.
UiRobotState readUiRobot(const Json& pluginData) {
  UiRobotState robot;
  const Json* entry = find(pluginData, kUiRobotEntry);
  if (!entry || !entry->is_object()) return robot;
  const Json* visible = find(*entry, "visible");
  robot.visible = visible && visible->is_boolean() && visible->get<bool>();
  if (!robot.visible) return robot;
  robot.x = coordinateOf(*entry, "x");
  robot.y = coordinateOf(*entry, "y");
  const Json* pressed = find(*entry, "pressed");
  robot.pressed = pressed && pressed->is_boolean() && pressed->get<bool>();
  robot.label = textFormOf(*entry, "label");
  robot.carry = textFormOf(*entry, "carry");
  if (const Json* trail = find(*entry, "trail"); trail && trail->is_array()) {
    for (const Json& point : *trail) {
      const Json* px = find(point, "x");
      const Json* py = find(point, "y");
      // A skipped point leaves no gap: its neighbours become adjacent and are joined by a straight
      // line.
      if (px && py && px->is_number() && py->is_number())
        robot.trail.emplace_back(px->get<double>(), py->get<double>());
    }
  }
  return robot;
}

double clampToBound(double value, double high) {
  // A bound that is infinite or NaN counts as 0. With a bound of 470, a value of 500 gives 470;
  // with a bound of -10, it gives 0.
  const double bound = std::isfinite(high) ? std::max(0.0, high) : 0.0;
  if (!(value > 0)) return 0;  // negative and NaN
  return std::min(value, bound);
}

// In a window 800 wide, x = 790 asks for 775 but the bound is 770, so the cursor is drawn centred
// at 785 and stays wholly inside.
QPointF robotCursorTopLeft(double x, double y, QSizeF window) {
  return {clampToBound(x - kCursorLead, window.width() - kRobotCursorSize),
          clampToBound(y - kCursorLead, window.height() - kRobotCursorSize)};
}

QPointF robotChipTopLeft(double x, double y, QSizeF window) {
  return {clampToBound(x - kChipLeadX, window.width() - kChipRoom),
          clampToBound(y - kChipLeadY, window.height() - kChipRoom)};
}

// The caption's top edge is level with the cursor's centre, and its left edge starts 23 pixels
// right of the cursor's circle until the clamp takes hold. In a window 800 wide, x = 700 asks for
// 738 and gets 440.
QPointF robotCaptionTopLeft(double x, double y, QSizeF window) {
  return {clampToBound(x + kCaptionGapX, window.width() - kCaptionRoomX),
          clampToBound(y, window.height() - kCaptionRoomY)};
}

void paintRobotTrail(QPainter& painter, const std::vector<QPointF>& points) {
  if (points.size() < 2) return;
  const QPointF offset(kTrailOffset, kTrailOffset);
  QPainterPath path(points.front() + offset);
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i] + offset);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Without this, drawPath would also fill the area the trail encloses with whatever brush the
  // painter holds.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(
      QPen(withOpacity(kRobotGreen, kTrailOpacity), kTrailWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A single stroke keeps the translucent green even; separate strokes would darken where segments
  // meet or cross.
  painter.drawPath(path);
  painter.restore();
}

UiRobotOverlay::UiRobotOverlay(WorkspaceStore* store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("uiRobotOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  scaleAnimation_ = new QVariantAnimation(this);
  scaleAnimation_->setDuration(kRobotPressAnimationMs);
  scaleAnimation_->setEasingCurve(QEasingCurve::Linear);
  // The area to repaint does not depend on the current scale, so one update covers the cursor both
  // before and after the step.
  connect(scaleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    scale_ = value.toDouble();
    update(paintedBounds());
  });
  if (store_) store_->addListener([this] { follow(); }, this);
  // Shows an entry that is already present. It has to come after the animation is created, because
  // follow() uses it on every path except the early return for an unchanged state.
  follow();
}

void UiRobotOverlay::follow() {
  // store_ becomes null once the store is destroyed, and the overlay then hides like one without
  // an entry.
  UiRobotState next = store_ ? readUiRobot(store_->pluginData) : UiRobotState();
  if (!next.visible) {
    robot_ = UiRobotState();
    // A running animation would go on changing scale_ after the reset, so it is stopped first; the
    // next appearance then starts from scale 1.
    scaleAnimation_->stop();
    scale_ = 1;
    hide();
    return;
  }
  // A notification that changed nothing the overlay shows costs no repaint.
  if (next == robot_ && isVisible() && drawnWindow_ == windowSize()) return;
  // Both this and the press comparison need the old state, so they come before robot_ is replaced.
  const QRect before = isVisible() ? paintedBounds() : QRect();
  const bool pressChanged = next.pressed != robot_.pressed;
  robot_ = std::move(next);
  drawnWindow_ = windowSize();
  const double target = robot_.pressed ? kRobotPressedScale : 1.0;
  if (pressChanged && isVisible()) {
    scaleAnimation_->stop();
    // Starting from the current scale avoids a jump when the press changes midway: a cursor
    // released at 1.1 shrinks from 1.1, not from 1.22.
    scaleAnimation_->setStartValue(scale_);
    scaleAnimation_->setEndValue(target);
    scaleAnimation_->start();
  } else if (scaleAnimation_->state() != QAbstractAnimation::Running) {
    // With no animation under way the scale is set at once, so a robot that first appears pressed
    // is shown at 1.22 without growing.
    scale_ = target;
  }
  if (!isVisible()) {
    show();
    return;
  }
  repaintChange(before);
}

// Only the layers' old and new places are repainted: the overlay spans the whole window, and a full
// repaint would redraw everything beneath it on every store notification.
void UiRobotOverlay::repaintChange(const QRect& before) { update(QRegion(before).united(paintedBounds())); }

QRect UiRobotOverlay::paintedBounds() const {
  if (!robot_.visible) return {};
  // The cursor at its largest scale, with its shadow.
  const double reach = (kRobotCursorSize / 2 + kShadowBlur + kShadowOffsetY) * kRobotPressedScale + 2;
  // The reach is (15 + 10 + 3) * 1.22 + 2 = 36.16 pixels on each side of the centre, whatever the
  // scale is now.
  const QPointF centre = cursorRect().center();
  QRectF bounds(centre - QPointF(reach, reach), centre + QPointF(reach, reach));
  if (robot_.trail.size() >= 2) {
    QRectF trail(robot_.trail.front(), QSizeF(0, 0));
    for (const QPointF& point : robot_.trail) trail |= QRectF(point, QSizeF(0, 0));
    trail.translate(kTrailOffset, kTrailOffset);
    bounds |= trail.adjusted(-kTrailWidth, -kTrailWidth, kTrailWidth, kTrailWidth);
  }
  if (const QRectF chip = chipRect(); !chip.isEmpty()) bounds |= chip.adjusted(-2, -2, 2, 2);
  if (const QRectF caption = captionRect(); !caption.isEmpty()) bounds |= caption.adjusted(-2, -2, 2, 2);
  // Rounds outwards to whole pixels, so fractional edges are not cut off.
  return bounds.toAlignedRect();
}

bool UiRobotOverlay::isScaleAnimating() const { return scaleAnimation_->state() == QAbstractAnimation::Running; }

QSizeF UiRobotOverlay::windowSize() const { return QSizeF(window()->size()); }

QRectF UiRobotOverlay::cursorRect() const {
  if (!robot_.visible) return {};
  return QRectF(robotCursorTopLeft(robot_.x, robot_.y, windowSize()), QSizeF(kRobotCursorSize, kRobotCursorSize));
}

// Trimming only decides whether there is a chip; paintEvent draws the text with its blanks.
QRectF UiRobotOverlay::chipRect() const {
  if (!robot_.visible || robot_.carry.trimmed().isEmpty()) return {};
  return QRectF(robotChipTopLeft(robot_.x, robot_.y, windowSize()), QSizeF(kRobotChipWidth, kRobotChipHeight));
}

QRectF UiRobotOverlay::captionRect() const {
  if (!robot_.visible || robot_.label.trimmed().isEmpty()) return {};
  const QFontMetricsF metrics(captionFont(font()));
  // An advance of 100 gives a caption 120 wide. An advance of 400 is capped at 340, which leaves
  // 320 for the text, and paintEvent shortens it to fit.
  const double width = std::min(metrics.horizontalAdvance(robot_.label) + 2 * kCaptionPadX, kRobotCaptionMaxWidth);
  return QRectF(robotCaptionTopLeft(robot_.x, robot_.y, windowSize()),
                QSizeF(width, metrics.height() + 2 * kCaptionPadY));
}

void UiRobotOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The clamps follow the window, so every layer may move.
  drawnWindow_ = windowSize();
  // With the size recorded above, the next follow() on an unchanged state can return early.
  update();
}

void UiRobotOverlay::paintEvent(QPaintEvent*) {
  if (!robot_.visible) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintRobotTrail(painter, robot_.trail);

  // The cursor, scaled about its centre, over its soft shadow.
  const QRectF cursor = cursorRect();
  // The saved state confines the shift and scale to the cursor; the chip and caption are drawn at
  // their own size.
  painter.save();
  painter.translate(cursor.center());
  painter.scale(scale_, scale_);
  const double radius = kRobotCursorSize / 2;
  QRadialGradient shadow(QPointF(0, kShadowOffsetY), radius + kShadowBlur);
  shadow.setColorAt(0, withOpacity(Qt::black, kShadowOpacity));
  // The shadow keeps its full strength out to 15 / 25 = 0.6 of the gradient, the cursor's own
  // radius, and fades to nothing over the outer 10 pixels.
  shadow.setColorAt(radius / (radius + kShadowBlur), withOpacity(Qt::black, kShadowOpacity));
  shadow.setColorAt(1, Qt::transparent);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shadow);
  painter.drawEllipse(QPointF(0, kShadowOffsetY), radius + kShadowBlur, radius + kShadowBlur);
  painter.setBrush(kRobotGreen);
  painter.setPen(QPen(Qt::white, kCursorBorder));
  // The border lies inside the 30-pixel circle.
  painter.drawEllipse(QPointF(0, 0), radius - kCursorBorder / 2, radius - kCursorBorder / 2);
  painter.restore();

  if (const QRectF chip = chipRect(); !chip.isEmpty()) {
    painter.setPen(QPen(Qt::white, kChipBorder));
    painter.setBrush(withOpacity(Qt::black, kChipOpacity));
    // A pen is centred on its outline, so a 2-pixel border needs an inset of 1 to stay within the
    // chip: 44 by 34 becomes 42 by 32.
    const QRectF inner = chip.adjusted(kChipBorder / 2, kChipBorder / 2, -kChipBorder / 2, -kChipBorder / 2);
    painter.drawRoundedRect(inner, kCornerRadius, kCornerRadius);
    const QFont font = chipFont(this->font());
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF textBox = chip.adjusted(kChipBorder, 0, -kChipBorder, 0);
    const QString text = QFontMetricsF(font).elidedText(robot_.carry, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, text);
  }

  if (const QRectF caption = captionRect(); !caption.isEmpty()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::black, kCaptionOpacity));
    painter.drawRoundedRect(caption, kCornerRadius, kCornerRadius);
    // This has to be the font captionRect measured with, or the text would no longer match the
    // width of its box.
    const QFont font = captionFont(this->font());
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF textBox = caption.adjusted(kCaptionPadX, kCaptionPadY, -kCaptionPadX, -kCaptionPadY);
    const QString text = QFontMetricsF(font).elidedText(robot_.label, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
}

}  // namespace korvane
