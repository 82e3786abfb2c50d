#include "shell/qa_grid_overlay.h"

#include "core/clock.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace korvane {
namespace {

constexpr double kThinCellEdge = 6;     // cells up to this edge get the thinner line
constexpr double kLineWidth = 0.8;
constexpr double kThinLineWidth = 0.4;
constexpr int kMinLabelledCell = 14;
constexpr int kEveryLabelCell = 22;
constexpr double kMinLabelFont = 4;
constexpr double kMaxLabelFont = 10;

QString trimmedText(const Json& value) { return QString::fromStdString(textForm(value)).trimmed(); }

// A whole number in text form (an optional sign and decimal digits), within 64 bits.
std::optional<std::int64_t> parseInteger(const QString& text) {
  const std::string digits = text.toStdString();
  if (digits.empty()) return std::nullopt;
  const char* first = digits.data();
  const char* last = first + digits.size();
  if (*first == '+') ++first;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

std::int64_t floorToCount(double value, std::int64_t high) {
  if (!(value > 0)) return 0;  // negative and NaN
  if (value >= static_cast<double>(high)) return high;
  return static_cast<std::int64_t>(std::floor(value));
}

std::unordered_set<std::int64_t> hiddenNumbers(const Json& config) {
  std::unordered_set<std::int64_t> numbers;
  const Json* hidden = find(config, "hidden");
  if (!hidden || !hidden->is_object()) return numbers;
  for (auto it = hidden->begin(); it != hidden->end(); ++it) {
    if (!it.value().is_boolean() || !it.value().get<bool>()) continue;
    if (const auto number = qaGridBoxNumber(it.key())) numbers.insert(*number);
  }
  return numbers;
}

// The label fonts of one cell size: the size cell / 3 (clamped to 4..10) and each smaller whole pixel
// size down to 4, with their measures. Labels hold digits, a comma and a y, whose widths are measured
// once per size.
class LabelFonts {
 public:
  explicit LabelFonts(const QFont& base, int cell) : cell_(cell), room_(cell * qaGridLabelStep(cell) - 1) {
    const double wanted = std::clamp(cell / 3.0, kMinLabelFont, kMaxLabelFont);
    for (int pixels = static_cast<int>(std::lround(wanted)); pixels >= kMinLabelFont; --pixels) {
      QFont font = base;
      font.setPixelSize(pixels);
      font.setWeight(QFont::DemiBold);
      sizes_.push_back(Size{font, QFontMetricsF(font), {}});
      sizes_.back().advances.fill(-1);
    }
  }

  // The largest size at which the whole label fits its room after the one-pixel inset: its cell, or
  // with labels on every second column the two cells up to the next label. The smallest size when
  // none does, and the label then runs on rather than losing a digit.
  int sizeFor(const QString& text) {
    for (std::size_t i = 0; i < sizes_.size(); ++i)
      if (widthOf(sizes_[i], text) <= room_) return static_cast<int>(i);
    return static_cast<int>(sizes_.size()) - 1;
  }
  const QFont& font(int size) const { return sizes_[static_cast<std::size_t>(size)].font; }
  // Where the baseline sits for a label centred on one line, at line height 1.0, in a cell.
  double baseline(int size) const {
    const Size& s = sizes_[static_cast<std::size_t>(size)];
    const double textHeight = s.font.pixelSize();
    return (cell_ - textHeight) / 2 + (textHeight + s.metrics.ascent() - s.metrics.descent()) / 2;
  }

 private:
  struct Size {
    QFont font;
    QFontMetricsF metrics;
    std::array<double, 128> advances;
  };
  static double widthOf(Size& s, const QString& text) {
    double width = 0;
    for (const QChar c : text) {
      const ushort code = c.unicode();
      if (code >= s.advances.size()) {
        width += s.metrics.horizontalAdvance(c);
        continue;
      }
      if (s.advances[code] < 0) s.advances[code] = s.metrics.horizontalAdvance(c);
      width += s.advances[code];
    }
    return width;
  }

  int cell_;
  int room_;
  std::vector<Size> sizes_;
};

void paintLabels(QPainter& painter, QSizeF size, int cell, std::int64_t columns, const QColor& colour,
                 const std::unordered_set<std::int64_t>& hidden) {
  const auto rows = static_cast<std::int64_t>(std::ceil(size.height() / cell));
  const int step = qaGridLabelStep(cell);
  LabelFonts fonts(painter.font(), cell);
  painter.setPen(colour);
  int current = -1;
  for (std::int64_t row = 0; row < rows; row += step) {
    for (std::int64_t column = 0; column < columns; column += step) {
      if (hidden.count(columns * row + column + 1)) continue;
      // Longer numbers take a smaller font; a label is always drawn whole.
      const QString text = qaGridLabelText(column, row);
      const int chosen = fonts.sizeFor(text);
      if (chosen != current) {
        painter.setFont(fonts.font(chosen));
        current = chosen;
      }
      painter.drawText(
          QPointF(static_cast<double>(column * cell) + 1, static_cast<double>(row * cell) + fonts.baseline(chosen)),
          text);
    }
  }
}

}  // namespace

QaGridLabelFit qaGridLabelFit(int cellSize, std::int64_t column, std::int64_t row, const QFont& base) {
  LabelFonts fonts(base, cellSize);
  QaGridLabelFit fit;
  fit.text = qaGridLabelText(column, row);
  const int size = fonts.sizeFor(fit.text);
  fit.pixelSize = fonts.font(size).pixelSize();
  fit.width = QFontMetricsF(fonts.font(size)).horizontalAdvance(fit.text);
  return fit;
}

// --- reading the configuration ---

Json qaGridConfig(const Json& pluginData) {
  const Json* entry = find(pluginData, kQaGridEntry);
  return entry && entry->is_object() ? *entry : Json::object();
}

int qaGridCellSize(const Json& config) {
  const Json* value = find(config, "cellSize");
  double size = kQaGridDefaultCellSize;
  if (value && value->is_number()) {
    size = std::trunc(value->get<double>());
  } else if (value && value->is_string()) {
    if (const auto parsed = parseInteger(QString::fromStdString(value->get<std::string>()).trimmed()))
      size = static_cast<double>(*parsed);
  }
  return static_cast<int>(std::clamp(size, double(kQaGridMinCellSize), double(kQaGridMaxCellSize)));
}

double qaGridOpacity(const Json& config) {
  const Json* value = find(config, "opacity");
  double percent = kQaGridDefaultOpacityPercent;
  if (value && value->is_number()) {
    percent = value->get<double>();
  } else if (value && value->is_string()) {
    bool ok = false;
    const double parsed = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    if (ok) percent = parsed;
  }
  if (std::isnan(percent)) percent = kQaGridDefaultOpacityPercent;
  return std::clamp(percent, 0.0, 100.0) / 100.0;
}

QColor qaGridColor(const Json& config) {
  const Json* value = find(config, "color");
  QString hex = value ? trimmedText(*value) : QString();
  if (hex.startsWith(QLatin1Char('#'))) hex.remove(0, 1);
  if (hex.size() == 3) {
    QString doubled;
    for (const QChar c : hex) doubled.append(c).append(c);
    hex = doubled;
  }
  bool ok = hex.size() == 6;
  for (const QChar c : hex) ok = ok && std::isxdigit(static_cast<unsigned char>(c.toLatin1())) && c.unicode() < 128;
  if (!ok) hex = QString::fromLatin1(kQaGridDefaultColor);
  return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | hex.toUInt(nullptr, 16)));
}

// --- numbering ---

std::int64_t qaGridColumns(std::int64_t cellSize, double width) {
  if (!(width > 0) || cellSize <= 0) return 1;
  const double columns = std::ceil(width / static_cast<double>(cellSize));
  if (columns >= static_cast<double>(kQaGridMaxColumns)) return kQaGridMaxColumns;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(columns));
}

QaGridCell qaGridCellAt(std::int64_t cellSize, double width, QPointF position) {
  const std::int64_t columns = qaGridColumns(cellSize, width);
  const double cell = static_cast<double>(std::max<std::int64_t>(1, cellSize));
  QaGridCell at;
  at.column = floorToCount(position.x() / cell, columns - 1);
  at.row = floorToCount(position.y() / cell, kQaGridMaxRow);
  at.number = columns * at.row + at.column + 1;
  return at;
}

QaGridCell qaGridCellOfNumber(std::int64_t number, std::int64_t columns) {
  columns = std::max<std::int64_t>(1, columns);
  const std::int64_t index = number - 1;
  return QaGridCell{number, index % columns, index / columns};
}

QRectF qaGridCellRect(const QaGridCell& cell, std::int64_t cellSize) {
  const auto edge = static_cast<double>(cellSize);
  return QRectF(static_cast<double>(cell.column) * edge, static_cast<double>(cell.row) * edge, edge, edge);
}

std::optional<std::int64_t> qaGridBoxNumber(const std::string& key) {
  if (key.size() <= 3 || key.compare(0, 3, "box") != 0) return std::nullopt;
  const char* first = key.data() + 3;
  const char* last = key.data() + key.size();
  if (*first < '0' || *first > '9') return std::nullopt;  // no sign, no blank
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || number < 1) return std::nullopt;
  return number;
}

std::string qaGridBoxKey(std::int64_t number) { return "box" + std::to_string(number); }

QString qaGridLabelText(std::int64_t column, std::int64_t row) {
  return QStringLiteral("%1,%2y").arg(column).arg(row);
}

bool qaGridHasLabels(int cellSize) { return cellSize >= kMinLabelledCell; }

int qaGridLabelStep(int cellSize) { return cellSize >= kEveryLabelCell ? 1 : 2; }

Json qaGridRectJson(const QRectF& rect) {
  return Json{{"left", rect.left()},           {"top", rect.top()},
              {"right", rect.right()},         {"bottom", rect.bottom()},
              {"width", rect.width()},         {"height", rect.height()},
              {"centerX", rect.center().x()}, {"centerY", rect.center().y()}};
}

// --- store actions ---

void hideQaGridCell(WorkspaceStore& store, double overlayWidth, QPointF position) {
  Json config = qaGridConfig(store.pluginData);
  const int cell = qaGridCellSize(config);
  const QaGridCell at = qaGridCellAt(cell, overlayWidth, position);
  const Json* hiddenValue = find(config, "hidden");
  Json hidden = hiddenValue && hiddenValue->is_object() ? *hiddenValue : Json::object();
  hidden[qaGridBoxKey(at.number)] = true;
  config["hidden"] = std::move(hidden);
  config["lastClick"] = Json{{"boxId", at.number}, {"x", at.column}, {"y", at.row}, {"cellSize", cell},
                             {"hiddenAt", isoLocal(now())}};
  store.setPluginDataEntry(kQaGridEntry, std::move(config));
  // Hidden cells are kept with the workspace; without a save of their own they were lost at quit
  // unless something else happened to save after the last tap.
  scheduleSave(store);
}

void writeQaGridOverlayRect(WorkspaceStore& store, const QRectF& windowRect) {
  Json config = qaGridConfig(store.pluginData);
  config["overlayRect"] = qaGridRectJson(windowRect);
  if (!store.pluginData.is_object()) store.pluginData = Json::object();
  store.pluginData[kQaGridEntry] = std::move(config);
  scheduleSave(store);
}

// --- drawing ---

QImage renderQaGrid(QSizeF size, qreal ratio, const Json& config) {
  const int cell = qaGridCellSize(config);
  const double width = size.width();
  const double height = size.height();
  if (!(cell > 0 && width > 0 && height > 0)) return {};
  QColor colour = qaGridColor(config);
  colour.setAlphaF(static_cast<float>(qaGridOpacity(config)));

  // One offscreen layer, so erasing a hidden cell takes out the lines inside it and nothing beneath.
  QImage layer((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return {};
  layer.setDevicePixelRatio(ratio);

  // Lines thinner than a pixel are drawn one device pixel wide carrying their share of the ink: the
  // look of an anti-aliased stroke at a fraction of its cost. The vertical lines are one scan line
  // copied into every row (a fill per line, pixel by pixel down the screen, costs a hundred times
  // more with 2-pixel cells); the horizontal ones are filled over them.
  QColor ink = colour;
  ink.setAlphaF(static_cast<float>(colour.alphaF() * (cell > kThinCellEdge ? kLineWidth : kThinLineWidth)));
  const QRgb inkPixel = qPremultiply(ink.rgba());
  std::vector<QRgb> scanLine(static_cast<std::size_t>(layer.width()), 0);
  for (double x = 0; x <= width; x += cell) {
    const auto column = static_cast<std::size_t>(std::floor(x * ratio));
    if (column < scanLine.size()) scanLine[column] = inkPixel;
  }
  for (int row = 0; row < layer.height(); ++row)
    std::memcpy(layer.scanLine(row), scanLine.data(), scanLine.size() * sizeof(QRgb));
  QPainter canvas(&layer);
  const double strip = 1.0 / ratio;
  for (double y = 0; y <= height; y += cell) canvas.fillRect(QRectF(0, y, width, strip), ink);

  const std::int64_t columns = qaGridColumns(cell, width);
  const std::unordered_set<std::int64_t> hidden = hiddenNumbers(config);
  const QRectF area(0, 0, width, height);
  canvas.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const std::int64_t number : hidden) {
    const QRectF box = qaGridCellRect(qaGridCellOfNumber(number, columns), cell);
    if (box.intersects(area)) canvas.fillRect(box.intersected(area), Qt::transparent);
  }
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);

  if (qaGridHasLabels(cell)) {
    canvas.setRenderHint(QPainter::TextAntialiasing);
    paintLabels(canvas, size, cell, columns, colour, hidden);
  }
  canvas.end();
  return layer;
}

void paintQaGrid(QPainter& painter, QSizeF size, const Json& config) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QImage layer = renderQaGrid(size, ratio, config);
  if (!layer.isNull()) painter.drawImage(QPointF(0, 0), layer);
}

// --- the overlay ---

QaGridOverlay::QaGridOverlay(WorkspaceStore* store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("qaGridOverlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  if (store_) setConfig(qaGridConfig(store_->pluginData));
  scheduleRectReport();
}

void QaGridOverlay::setConfig(Json config) {
  std::string text = dumpCompact(config);
  if (text == configText_) return;
  configText_ = std::move(text);
  config_ = std::move(config);
  layerDirty_ = true;
  ++repaintRequests_;
  update();
}

void QaGridOverlay::scheduleRectReport() {
  if (reportPending_) return;
  reportPending_ = true;
  QTimer::singleShot(0, this, [this] {
    reportPending_ = false;
    reportRect();
  });
}

void QaGridOverlay::reportRect() {
  if (!store_ || !isVisible() || width() <= 0 || height() <= 0) return;
  // Window coordinates, as the target records' rects: a cell found on the grid and a target's rect
  // can be compared as they are.
  const QRectF rect(QPointF(mapTo(window(), QPoint(0, 0))), QSizeF(size()));
  if (lastRect_ && *lastRect_ == rect) return;
  lastRect_ = rect;
  writeQaGridOverlayRect(*store_, rect);
}

void QaGridOverlay::paintEvent(QPaintEvent* event) {
  // Whatever repaints beneath the grid (a blinking caret, say) repaints it too; the layer is drawn
  // again only when the configuration or the size changed.
  const qreal ratio = devicePixelRatioF();
  if (layerDirty_ || layer_.size() != (QSizeF(size()) * ratio).toSize()) {
    layer_ = renderQaGrid(QSizeF(size()), ratio, config_);
    layerDirty_ = false;
    ++layerRenders_;
  }
  if (layer_.isNull()) return;
  QPainter painter(this);
  const QRect exposed = event->rect();
  painter.drawImage(QRectF(exposed), layer_,
                    QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}

void QaGridOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) pressAt_ = event->position();
}

void QaGridOverlay::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // A press that wanders off is a drag, not a tap.
  if (pressAt_ && (event->position() - *pressAt_).manhattanLength() > QApplication::startDragDistance())
    pressAt_.reset();
}

void QaGridOverlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool tap = event->button() == Qt::LeftButton && pressAt_ &&
                   (event->position() - *pressAt_).manhattanLength() <= QApplication::startDragDistance();
  pressAt_.reset();
  if (tap && store_) hideQaGridCell(*store_, width(), event->position());
}

void QaGridOverlay::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void QaGridOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

void QaGridOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scheduleRectReport();
}

void QaGridOverlay::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  scheduleRectReport();
}

}  // namespace korvane
