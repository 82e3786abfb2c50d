#pragma once
// The QA grid: a testing aid drawn over the whole workspace, a grid of numbered square cells that lets
// a tester or a plugin name any point of the screen by its cell. A tap on the grid hides the cell under
// it and records the click; the overlay publishes its own rectangle, in the window coordinates of the
// target records' rects, so that cell numbers can be turned back into points of the window. All of it
// lives in the plugin data entry `qaGridPlugin`, which plugins read and write like any other entry; the
// overlay follows the entry on every rebuild.
//
// Cell numbers are 64-bit: with up to a million columns and a million rows they pass 2^31 easily.

#include "core/json.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QFont;
class QPainter;

namespace korvane {

class WorkspaceStore;

constexpr char kQaGridEntry[] = "qaGridPlugin";
constexpr int kQaGridDefaultCellSize = 24;
constexpr int kQaGridMinCellSize = 2;
constexpr int kQaGridMaxCellSize = 96;
constexpr double kQaGridDefaultOpacityPercent = 85;
constexpr char kQaGridDefaultColor[] = "33A1FF";
constexpr std::int64_t kQaGridMaxColumns = 1'000'000;
constexpr std::int64_t kQaGridMaxRow = 1'000'000;

// --- reading the configuration ---

// A copy of `qaGridPlugin` when it is a map, else an empty map.
Json qaGridConfig(const Json& pluginData);
// The cell edge in logical pixels: numbers truncated, texts parsed as integers, 24 for anything else;
// clamped to 2..96.
int qaGridCellSize(const Json& config);
// The line and label opacity, 0..1 (the entry holds percent; 85 by default).
double qaGridOpacity(const Json& config);
// The line and label colour, always opaque ("#33A1FF" unless `color` is a usable hex text).
QColor qaGridColor(const Json& config);

// --- numbering ---

// ceil(width / cell) clamped to 1..1,000,000; 1 when the width is 0 or less.
std::int64_t qaGridColumns(std::int64_t cellSize, double width);

// One cell: its number (from 1, row by row) and its column and row (from 0).
struct QaGridCell {
  std::int64_t number = 0;
  std::int64_t column = 0;
  std::int64_t row = 0;
  friend bool operator==(const QaGridCell&, const QaGridCell&) = default;
};
// The cell under a point in the overlay's local coordinates, for an overlay of the given width. The
// column is clamped to the column count, the row to 0..1,000,000.
QaGridCell qaGridCellAt(std::int64_t cellSize, double width, QPointF position);
// Where the cell with the given number lies (column, row) for a column count.
QaGridCell qaGridCellOfNumber(std::int64_t number, std::int64_t columns);
// The cell's rectangle in local coordinates.
QRectF qaGridCellRect(const QaGridCell& cell, std::int64_t cellSize);
// The number N of a "box<N>" key with N at least 1; nothing for any other key (box, box0, boxes,
// box-2, numbers past 64 bits).
std::optional<std::int64_t> qaGridBoxNumber(const std::string& key);
std::string qaGridBoxKey(std::int64_t number);
// The label of a cell: "<column>,<row>y".
QString qaGridLabelText(std::int64_t column, std::int64_t row);
// Labels are drawn for cells of 14 pixels and more, on every row and column from 22 pixels, else on
// every second one.
bool qaGridHasLabels(int cellSize);
int qaGridLabelStep(int cellSize);
// How a cell's label is drawn: its whole text, at the largest pixel size from cell / 3 (clamped to
// 4..10) down to 4 at which it fits after a one-pixel inset in its cell, or in the two cells up to
// the next label when labels are on every second column. A label too long even at 4 pixels runs
// past that room; no digit is ever cut.
struct QaGridLabelFit {
  QString text;
  int pixelSize = 0;
  double width = 0;
};
QaGridLabelFit qaGridLabelFit(int cellSize, std::int64_t column, std::int64_t row, const QFont& base);

// The map written under `overlayRect`: left, top, right, bottom, width, height, centerX, centerY.
Json qaGridRectJson(const QRectF& rect);

// --- store actions ---

// Hides the cell under a tap (local coordinates, on an overlay of the given width) and records it as
// `lastClick`; notifies and schedules a save.
void hideQaGridCell(WorkspaceStore& store, double overlayWidth, QPointF position);
// Writes the overlay's rectangle in window coordinates (those of the target records' rects) into
// `overlayRect` without notifying, and schedules a save.
void writeQaGridOverlayRect(WorkspaceStore& store, const QRectF& windowRect);

// --- drawing ---

// The grid of a configuration drawn into one transparent layer of the given logical size: lines,
// erased hidden cells and labels. Null for an empty size.
QImage renderQaGrid(QSizeF size, qreal ratio, const Json& config);
// Paints that layer at the painter's origin.
void paintQaGrid(QPainter& painter, QSizeF size, const Json& config);

// The overlay widget: it takes every pointer event inside it (the UI underneath receives none), hides
// the cell where a tap is released, repaints only when the configuration's JSON text changes, and
// reports its rectangle after the next frame once created and after every rebuild of the shell.
class QaGridOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit QaGridOverlay(WorkspaceStore* store, QWidget* parent = nullptr);

  // Takes the current `qaGridPlugin` map; repaints when its JSON text differs from the last one.
  void setConfig(Json config);
  const Json& config() const { return config_; }
  // Asks for one rectangle report after the next frame.
  void scheduleRectReport();
  // The rectangle reported last (none before the first report).
  std::optional<QRectF> lastReportedRect() const { return lastRect_; }
  int repaintRequests() const { return repaintRequests_; }
  // How often the layer was drawn anew (paints of unchanged configurations reuse it).
  int layerRenders() const { return layerRenders_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void reportRect();

  QPointer<WorkspaceStore> store_;
  Json config_ = Json::object();
  std::string configText_ = "{}";
  std::optional<QRectF> lastRect_;
  std::optional<QPointF> pressAt_;
  bool reportPending_ = false;
  int repaintRequests_ = 0;
  QImage layer_;
  bool layerDirty_ = true;
  int layerRenders_ = 0;
};

}  // namespace korvane
