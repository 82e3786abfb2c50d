#pragma once
// The `dragSource` node (a chip whose drag carries a JSON value) and the `dropZone` node (an area that
// queues its command with whatever value is dropped on it), and the drag data every draggable of the
// studio carries: the JSON value and where the pointer holds the dragged image, so that a drop can tell
// where the image's top-left corner landed.

#include "core/json.h"

#include <QPoint>
#include <QPixmap>

#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace korvane {

class StudioViewState;

inline constexpr const char* kNodeDragMimeType = "application/x-korvane-node-value";
inline constexpr const char* kDefaultDragSourceCaption = "Component";
inline constexpr const char* kDefaultDropZoneCaption = "Drop a component here";
inline constexpr const char* kDropZoneHoverCaption = "Release to add";
inline constexpr double kDefaultDropZoneMinHeight = 82;

// The drag data of a value held at `hotspot` (the pointer's place inside the dragged image).
QMimeData* makeNodeDragData(const Json& value, QPoint hotspot = {});
// The value a drag carries; none for data that no studio control made.
std::optional<Json> nodeDragValue(const QMimeData* data);
QPoint nodeDragHotspot(const QMimeData* data);

// Runs a drag from `source` with `data` (owned by the drag) and the image held at `hotspot`, and
// returns when it ended. The studio uses QDrag; tests install their own per view.
using NodeDragRunner = std::function<void(QWidget* source, QMimeData* data, const QPixmap& image, QPoint hotspot)>;
struct DragDropViewState {
  NodeDragRunner runDrag;
};
DragDropViewState& dragDropStateOf(StudioViewState& view);

// A drag source's caption: the first of `text`, `label` and `value` that is given, as text.
std::string dragSourceCaption(const Json& node);
// The value its drag carries: `dragData`, else `payload`, unchanged; else the caption.
Json dragSourceValue(const Json& node);

std::string dropZoneCaption(const Json& node);
// A drop zone accepts any value when its `command` text is not empty (untrimmed), nothing otherwise.
bool dropZoneAccepts(const Json& node);
// What a drop queues as the payload: a copy of the node's `payload` map (empty when it is no map)
// with `dragData` set to the dropped value.
Json dropZonePayload(const Json& node, const Json& value);

// How faded a control is drawn (1 when it is not).
void setControlOpacity(QWidget* control, double opacity);
double controlOpacity(const QWidget* control);

void registerDragDropNodeBuilders();

}  // namespace korvane
