#pragma once
// The `splitter` node: a thin handle between two panels of a row. Dragging it sideways gives one panel
// the width the other gives up, within the limits the node names. A drag step writes the widths into
// the plugin host's current app definition (so they show at once) and merges them into the plugin
// data entry `workspacePanelWidths` (so every later rebuild and the next start keep them).

#include "core/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class PluginHost;
class WorkspaceStore;

constexpr char kPanelWidthsEntry[] = "workspacePanelWidths";

// The narrowest and widest widths of the panels on either side of a splitter.
struct SplitterLimits {
  double minPrevious = 180;
  double maxPrevious = 520;
  double minNext = 240;
  double maxNext = 1000;
  // A minimum above its maximum names no width at all: a drag then changes nothing.
  bool valid() const { return minPrevious <= maxPrevious && minNext <= maxNext; }
};

// The limits a splitter node gives (numbers or numeric texts; anything else keeps the default).
SplitterLimits splitterLimitsOf(const Json& node);

struct SplitWidths {
  double previous = 0;
  double next = 0;
};

// One drag step's arithmetic: the previous panel moves by dx within its limits and the next panel gives
// up exactly what it gained, within its own limits (so the total may change at a limit). None when
// the limits are not valid.
std::optional<SplitWidths> splitPanelWidths(double oldPrevious, double oldNext, double dx, const SplitterLimits& limits);

// The first map of a depth-first walk whose `id`, as text, equals id; writes through the result reach
// the value it was found in.
Json* findNodeById(Json& value, std::string_view id);

// One drag step between the panels previousId and nextId of the host's current definition; false when
// either panel is missing or the limits are not valid (nothing changes then). The new widths are
// merged into `workspacePanelWidths` without notifying, a debounced save is scheduled, and the host
// publishes the changed definition.
bool resizeSplitPanels(PluginHost& host, WorkspaceStore& store, const std::string& previousId,
                       const std::string& nextId, double dx, const SplitterLimits& limits);

// Registers the `splitter` builder.
void registerSplitterNodeBuilder();

}  // namespace korvane
