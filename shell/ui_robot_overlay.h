#pragma once
// The UI robot overlay: the topmost layer over the application content, drawing a cursor, the trail
// behind it, a chip the cursor carries and a caption, all read from the plugin data entry `uiRobot`.
// Plugins (or the user editing plugin data) write that entry like any other, so they can show and move
// the cursor; there is no robot driver behind it. The overlay takes no pointer input: clicks, drags and
// scrolls pass through to the application beneath.

#include "core/json.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;
class QVariantAnimation;

namespace korvane {

class WorkspaceStore;

constexpr char kUiRobotEntry[] = "uiRobot";
constexpr double kRobotDefaultCoordinate = 48;
constexpr double kRobotCursorSize = 30;
constexpr double kRobotPressedScale = 1.22;
constexpr int kRobotPressAnimationMs = 90;
constexpr double kRobotChipWidth = 44;
constexpr double kRobotChipHeight = 34;
constexpr double kRobotCaptionMaxWidth = 340;

// What the overlay shows, read from `uiRobot`.
struct UiRobotState {
  bool visible = false;  // only the boolean true
  double x = kRobotDefaultCoordinate;
  double y = kRobotDefaultCoordinate;
  bool pressed = false;
  QString label;  // text forms, untrimmed
  QString carry;
  std::vector<QPointF> trail;  // oldest first; elements without numeric x and y are skipped
  friend bool operator==(const UiRobotState&, const UiRobotState&) = default;
};
UiRobotState readUiRobot(const Json& pluginData);

// A value kept between 0 and a high bound. A window smaller than an element makes the bound negative;
// then the value sits at 0, so the element stays at the content's origin instead of leaving it.
double clampToBound(double value, double high);

// Top-left corners for a cursor centred at (x, y) in a window of the given logical size.
QPointF robotCursorTopLeft(double x, double y, QSizeF window);
QPointF robotChipTopLeft(double x, double y, QSizeF window);
QPointF robotCaptionTopLeft(double x, double y, QSizeF window);

// Draws the trail: one open path through the points, each moved 15 right and 15 down, stroked once.
// Fewer than two points draw nothing.
void paintRobotTrail(QPainter& painter, const std::vector<QPointF>& points);

class UiRobotOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit UiRobotOverlay(WorkspaceStore* store, QWidget* parent = nullptr);

  const UiRobotState& robot() const { return robot_; }
  // The cursor's current scale about its centre (animating between 1 and 1.22 while the press changes).
  double cursorScale() const { return scale_; }
  bool isScaleAnimating() const;
  // Where the layers lie now, in the overlay's coordinates (empty when the layer is not drawn).
  QRectF cursorRect() const;
  QRectF chipRect() const;
  QRectF captionRect() const;
  // The logical window size the clamps use.
  QSizeF windowSize() const;
  // The part of the overlay its layers cover now (what a change has to repaint).
  QRect paintedBounds() const;
  // Reads `uiRobot` again: on every store notification, and on every rebuild of the shell, which
  // follows plugin commands that write the entry without notifying.
  void follow();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void repaintChange(const QRect& before);

  QPointer<WorkspaceStore> store_;
  UiRobotState robot_;
  QSizeF drawnWindow_;
  double scale_ = 1;
  QVariantAnimation* scaleAnimation_ = nullptr;
};

}  // namespace korvane
