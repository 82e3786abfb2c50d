/*
 * Reads edges from JSON, computes the shape of each from the box positions and paints them.
 * graphEdgeGeometry depends only on its arguments and the size constants, and
 * GraphEdgePainter::paint calls it anew for every edge at each paint. The painter shares its
 * positions and edges through pointers to const data, so copying or comparing painters does not
 * touch the lists.
 */
#include "renderer/graph_edges.h"

#include "renderer/node_values.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {
namespace {

constexpr double kNearControlOffset = 70;
constexpr double kFarDistance = 90;
constexpr double kFarControlFactor = 0.45;
constexpr double kArrowLength = 8;
constexpr double kArrowHalfWidth = 5.2;
constexpr double kLabelAbove = 18;
constexpr double kLabelBelow = 20;
constexpr double kLabelMaxWidth = 130;
constexpr double kStrokeWidth = 2.4;

// Scales the alpha the colour already has: 0.5 at an opacity of 0.72 becomes 0.36.
QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(colour.alphaF() * opacity);
  return colour;
}

}  // namespace

std::vector<GraphEdge> readGraphEdges(const Json& edges) {
  // A value that is not an array gives an empty list.
  std::vector<GraphEdge> result;
  if (!edges.is_array()) return result;
  for (const Json& edge : edges) {
    if (!edge.is_object()) continue;
    result.push_back({textFormOf(edge, "from"), textFormOf(edge, "to"), QString::fromStdString(textFormOf(edge, "label"))});
  }
  return result;
}

std::optional<GraphEdgeGeometry> graphEdgeGeometry(const GraphPositions& positions, const GraphEdge& edge) {
  auto from = positions.find(edge.from);
  auto to = positions.find(edge.to);
  if (from == positions.end() || to == positions.end()) return std::nullopt;
  GraphEdgeGeometry g;
  g.start = QPointF(from->second.x() + kGraphBoxWidth, from->second.y() + kGraphBoxHeight / 2);
  g.end = QPointF(to->second.x(), to->second.y() + kGraphBoxHeight / 2);
  const double distance = std::abs(g.end.x() - g.start.x());
  // Far edges bend in proportion to the distance, near ones by a fixed 70 so that the curve stays
  // visible. With boxes at (0, 0) and (372, 100), the start is (172, 59) and the end (372, 159);
  // the distance of 200 gives an offset of 90 and control points at (262, 59) and (282, 159).
  const double offset = distance >= kFarDistance ? kFarControlFactor * distance : kNearControlOffset;
  // Each control point is level with its end, so the curve leaves and arrives horizontally, in
  // line with the arrow head. This holds for edges that run left too.
  g.control1 = QPointF(g.start.x() + offset, g.start.y());
  g.control2 = QPointF(g.end.x() - offset, g.end.y());
  g.arrowHead = {g.end, QPointF(g.end.x() - kArrowLength, g.end.y() - kArrowHalfWidth),
                 QPointF(g.end.x() - kArrowLength, g.end.y() + kArrowHalfWidth)};
  const QPointF middle = (g.start + g.end) / 2;
  g.labelCentre = QPointF(middle.x(), g.end.x() >= g.start.x() ? middle.y() - kLabelAbove : middle.y() + kLabelBelow);
  return g;
}

GraphEdgePainter::GraphEdgePainter(std::shared_ptr<const GraphPositions> positions,
                                   std::shared_ptr<const std::vector<GraphEdge>> edges, QColor colour)
    : positions_(std::move(positions)), edges_(std::move(edges)), colour_(std::move(colour)) {}

const GraphPositions& GraphEdgePainter::positions() const {
  // A default-constructed painter has null pointers; it reads as having no positions and no edges.
  static const GraphPositions none;
  return positions_ ? *positions_ : none;
}

const std::vector<GraphEdge>& GraphEdgePainter::edges() const {
  static const std::vector<GraphEdge> none;
  return edges_ ? *edges_ : none;
}

bool GraphEdgePainter::shouldRepaint(const GraphEdgePainter& old) const {
  return positions_ != old.positions_ || edges_ != old.edges_ || colour_ != old.colour_;
}

void GraphEdgePainter::paint(QPainter& painter, QSizeF) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QFont labelFont = painter.font();
  labelFont.setPixelSize(11);
  labelFont.setBold(true);
  const QFontMetricsF metrics(labelFont);
  for (const GraphEdge& edge : edges()) {
    const std::optional<GraphEdgeGeometry> g = graphEdgeGeometry(positions(), edge);
    // An edge with a missing end is skipped and the others are still drawn.
    if (!g) continue;
    QPainterPath curve(g->start);
    curve.cubicTo(g->control1, g->control2, g->end);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(colour_, 0.72), kStrokeWidth));
    painter.drawPath(curve);

    QPainterPath head;
    head.moveTo(g->arrowHead[0]);
    head.lineTo(g->arrowHead[1]);
    head.lineTo(g->arrowHead[2]);
    head.closeSubpath();
    painter.fillPath(head, withOpacity(colour_, 0.82));

    if (edge.label.isEmpty()) continue;
    const QString text = metrics.elidedText(edge.label, Qt::ElideRight, kLabelMaxWidth);
    const QSizeF box(metrics.horizontalAdvance(text), metrics.height());
    const QRectF rect(g->labelCentre.x() - box.width() / 2, g->labelCentre.y() - box.height() / 2, box.width(),
                      box.height());
    // The pale plate covers the curves drawn so far so that the text stays readable.
    painter.fillRect(rect, QColor(255, 255, 255, std::lround(255 * 0.9)));
    painter.setFont(labelFont);
    painter.setPen(colour_);
    painter.drawText(rect, Qt::AlignCenter, text);
  }
  painter.restore();
}

}  // namespace korvane
