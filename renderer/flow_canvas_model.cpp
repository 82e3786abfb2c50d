/*
 * Reads a canvas node into a `FlowCanvasModel` and decides what its gestures mean.
 * `readFlowCanvas` fills in defaults for missing or unsuitable values. During a gesture the accept
 * functions judge the dragged JSON, the clamp functions bound the point, and the payload functions
 * wrap the result for a command. The payload functions do not clamp, so points must be clamped
 * first. The keys written by the drag data functions are the ones the accept and payload functions
 * look for.
 */
#include "renderer/flow_canvas_model.h"

#include "renderer/node_values.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

double numberOrPlace(const Json& node, const char* key) {
  const Json* v = find(node, key);
  return v && v->is_number() ? v->get<double>() : kDefaultGraphNodePlace;
}

// Clamps into lo..hi, holding at lo when the range is empty (std::clamp would be undefined there).
double clampFrom(double value, double lo, double hi) { return std::max(lo, std::min(value, std::max(lo, hi))); }

// Whole numbers leave as integers, so payloads read 394 and not 394.0.
Json coordinate(double value) {
  // Below 1e15 a double holds whole numbers exactly and the cast cannot overflow. 394.5 stays a
  // double, as do infinity and NaN, which the first test catches.
  if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
    return static_cast<long long>(value);
  return value;
}

GraphNode readGraphNode(const Json& node) {
  GraphNode g;
  const Json* id = find(node, "id");
  // A null id counts as none, while an empty text is still an id. Ids are kept as text, so a
  // numeric 7 and "7" name the same box.
  g.hasId = id && !id->is_null();
  g.id = g.hasId ? textForm(*id) : std::string();
  g.place = QPointF(numberOrPlace(node, "x"), numberOrPlace(node, "y"));
  const Json* label = find(node, "label");
  g.label = label && !label->is_null() ? QString::fromStdString(textForm(*label))
                                       : QString::fromLatin1(kDefaultGraphNodeLabel);
  g.subtitle = QString::fromStdString(textFormOf(node, "subtitle"));
  if (const Json* outputs = find(node, "outputs"); outputs && outputs->is_array())
    for (const Json& output : *outputs) g.outputs.push_back(QString::fromStdString(textForm(output)));
  return g;
}

}  // namespace

FlowCanvasModel readFlowCanvas(const Json& node) {
  FlowCanvasModel canvas;
  // Filled here and then handed over as pointer to const, so copies of the model share one map
  // that they cannot change.
  auto positions = std::make_shared<GraphPositions>();
  if (const Json* nodes = find(node, "nodes"); nodes && nodes->is_array()) {
    for (const Json& entry : *nodes) {
      if (!entry.is_object()) continue;
      canvas.nodes.push_back(readGraphNode(entry));
      const GraphNode& g = canvas.nodes.back();
      if (g.hasId) positions->emplace(g.id, g.place);
    }
  }
  canvas.positions = std::move(positions);
  const Json* edges = find(node, "edges");
  canvas.edges = std::make_shared<const std::vector<GraphEdge>>(edges ? readGraphEdges(*edges) : std::vector<GraphEdge>{});
  canvas.selectedId = textFormOf(node, "selectedId");
  canvas.dropCommand = textFormOf(node, "dropCommand");
  canvas.selectCommand = textFormOf(node, "selectCommand");
  canvas.moveCommand = textFormOf(node, "moveCommand");
  canvas.connectCommand = textFormOf(node, "connectCommand");
  // A negative height becomes 0.
  canvas.height = std::max(0.0, nodeOrStyleNumber(node, "height").value_or(kDefaultCanvasHeight));
  const Json* empty = find(node, "emptyText");
  // Stricter than a box's label: a value that is not a string, or is empty, gives the default
  // text.
  canvas.emptyText = empty && empty->is_string() && !empty->get<std::string>().empty()
                         ? QString::fromStdString(empty->get<std::string>())
                         : QString::fromLatin1(kDefaultCanvasEmptyText);
  return canvas;
}

// On a canvas 520 high the lowest y is 394, so (1200, 450) becomes (980, 394). At a height of 100
// the upper bound would be -26, and `clampFrom` holds y at 8.
QPointF clampDropPoint(QPointF point, double canvasHeight) {
  return QPointF(clampFrom(point.x(), kDropMin, kDropMaxX),
                 clampFrom(point.y(), kDropMin, canvasHeight - kDropBottomMargin));
}

QPointF clampBoxPlace(QPointF point, double canvasWidth, double canvasHeight) {
  // A canvas 1000 wide allows x up to 828; one narrower than a box allows only 0.
  const double maxLeft = std::clamp(canvasWidth - kGraphBoxWidth, 0.0, kMaxBoxLeftLimit);
  return QPointF(clampFrom(point.x(), 0, maxLeft), clampFrom(point.y(), 0, canvasHeight - kGraphBoxHeight));
}

bool movedFarEnough(QPointF given, QPointF released) {
  // Straight-line distance, with the threshold included: a shift of (3, 4) is 5 and no move, (0,
  // 6) is one.
  return std::hypot(released.x() - given.x(), released.y() - given.y()) >= kMoveThreshold;
}

bool canvasAcceptsDrop(const FlowCanvasModel& canvas, const Json& value) {
  if (canvas.dropCommand.empty()) return false;
  // Data made by `outputDragData` is turned away here and left to `boxAcceptsConnection`.
  return !(value.is_object() && has(value, "connectionFrom"));
}

bool boxAcceptsConnection(const Json& value, const std::string& boxId) {
  if (!value.is_object()) return false;
  const Json* from = find(value, "connectionFrom");
  // Compared as text, so a box refuses its own output. Data from `boxDragData` has no
  // `connectionFrom` and is refused too.
  return from && !from->is_null() && textForm(*from) != boxId;
}

Json boxDragData(const std::string& boxId) { return Json{{"graphNodeId", boxId}}; }

Json outputDragData(const std::string& boxId, const QString& output) {
  return Json{{"connectionFrom", boxId}, {"output", output.toStdString()}};
}

Json canvasDropPayload(const Json& value, QPointF dropPoint) {
  return Json{{"dragData", value}, {"x", coordinate(dropPoint.x())}, {"y", coordinate(dropPoint.y())}};
}

Json boxSelectPayload(const std::string& boxId) { return Json{{"nodeId", boxId}}; }

Json boxMovePayload(const std::string& boxId, QPointF place) {
  return Json{{"nodeId", boxId}, {"x", coordinate(place.x())}, {"y", coordinate(place.y())}};
}

Json connectPayload(const Json& connection, const std::string& boxId) {
  const Json* from = find(connection, "connectionFrom");
  const Json* output = find(connection, "output");
  // A missing field becomes null, so the payload has its three keys in any case. Output "ok" of
  // box "a" dropped on "b" gives from "a", output "ok", to "b".
  return Json{{"from", from ? *from : Json()}, {"output", output ? *output : Json()}, {"to", boxId}};
}

}  // namespace korvane
