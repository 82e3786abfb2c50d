#pragma once
// The edges of a flow canvas: for every edge whose two ends name boxes, a cubic curve from the middle
// of the source box's right side to the middle of the target box's left side, an arrow head at the
// target and an optional label. The geometry is a pure function so that it can be checked by value.

#include "core/json.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace korvane {

inline constexpr double kGraphBoxWidth = 172;
inline constexpr double kGraphBoxHeight = 118;

using GraphPositions = std::map<std::string, QPointF>;  // box id -> top-left as the node gives it

struct GraphEdge {
  std::string from;
  std::string to;
  QString label;
};

struct GraphEdgeGeometry {
  QPointF start;  // middle of the source box's right side
  QPointF end;    // middle of the target box's left side
  QPointF control1;
  QPointF control2;
  std::array<QPointF, 3> arrowHead;
  QPointF labelCentre;  // 18 above the midpoint for an edge that runs right, 20 below otherwise
};

// The edges of a flow canvas node's `edges` list (entries that are not maps skipped).
std::vector<GraphEdge> readGraphEdges(const Json& edges);
// None when either end names no box.
std::optional<GraphEdgeGeometry> graphEdgeGeometry(const GraphPositions& positions, const GraphEdge& edge);

// Paints the edges onto the canvas's edge layer. It repaints only when given other positions or
// edges (other objects, not other values) or another colour.
class GraphEdgePainter {
 public:
  GraphEdgePainter() = default;
  GraphEdgePainter(std::shared_ptr<const GraphPositions> positions, std::shared_ptr<const std::vector<GraphEdge>> edges,
                   QColor colour);
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const GraphEdgePainter& old) const;

  const GraphPositions& positions() const;
  const std::vector<GraphEdge>& edges() const;
  const QColor& colour() const { return colour_; }

 private:
  std::shared_ptr<const GraphPositions> positions_;
  std::shared_ptr<const std::vector<GraphEdge>> edges_;
  QColor colour_;
};

}  // namespace korvane
