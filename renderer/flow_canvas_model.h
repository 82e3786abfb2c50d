#pragma once
// What a `flowCanvas` node says, read once per build, and the rules of its gestures: where boxes sit,
// how drop and move points are clamped, what each draggable accepts and the payloads of the commands.
// Pure functions; the canvas control (flow_canvas_node.h) only measures and reports.

#include "core/json.h"
#include "renderer/graph_edges.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace korvane {

inline constexpr double kDefaultCanvasHeight = 520;
inline constexpr double kDefaultGraphNodePlace = 24;
inline constexpr double kDropMin = 8;
inline constexpr double kDropMaxX = 980;
inline constexpr double kDropBottomMargin = 126;  // the lowest drop point lies this far above the bottom
inline constexpr double kMaxBoxLeftLimit = 9999;
inline constexpr double kMoveThreshold = 6;
inline constexpr const char* kDefaultCanvasEmptyText = "Drag components here to build your app";
inline constexpr const char* kCanvasReleaseText = "Release to create this component";
inline constexpr const char* kDefaultGraphNodeLabel = "Component";
inline constexpr const char* kConnectTooltip = "Drag onto another box to connect";

struct GraphNode {
  std::string id;
  bool hasId = false;  // boxes without an id are drawn but no edge reaches them
  QPointF place;       // as the node gives it (24, 24 for missing or non-numeric values)
  QString label;
  QString subtitle;
  std::vector<QString> outputs;
};

struct FlowCanvasModel {
  std::vector<GraphNode> nodes;
  std::shared_ptr<const std::vector<GraphEdge>> edges;
  std::shared_ptr<const GraphPositions> positions;
  std::string selectedId;
  std::string dropCommand;
  std::string selectCommand;
  std::string moveCommand;
  std::string connectCommand;
  double height = kDefaultCanvasHeight;
  QString emptyText;
};

FlowCanvasModel readFlowCanvas(const Json& node);

// A drop point (the dragged image's top-left corner in canvas coordinates) clamped to x 8..980 and
// y 8..(height - 126); on a canvas too low for that range every drop lands at y 8.
QPointF clampDropPoint(QPointF point, double canvasHeight);
// A box's place: x 0..M with M = (width - 172) clamped to 0..9999, y 0..(height - 118); on a canvas
// lower than a box, y 0.
QPointF clampBoxPlace(QPointF point, double canvasWidth, double canvasHeight);
// Whether a box released at `released` moved far enough from its given place to be moved.
bool movedFarEnough(QPointF given, QPointF released);

// The canvas takes any dropped value but a connection, and only while it has a drop command.
bool canvasAcceptsDrop(const FlowCanvasModel& canvas, const Json& value);
// A box takes a connection from another box: a map whose `connectionFrom` is given and is not its id.
bool boxAcceptsConnection(const Json& value, const std::string& boxId);

// The drag data of a box and of one of its output ports.
Json boxDragData(const std::string& boxId);
Json outputDragData(const std::string& boxId, const QString& output);

// The command payloads of the gestures, their points already clamped.
Json canvasDropPayload(const Json& value, QPointF dropPoint);
Json boxSelectPayload(const std::string& boxId);
Json boxMovePayload(const std::string& boxId, QPointF place);
Json connectPayload(const Json& connection, const std::string& boxId);

}  // namespace korvane
