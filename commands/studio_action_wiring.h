#pragma once
// Connects one studio view to its action dispatchers: the view's store, registry, live inputs and
// dialogs, the plugin host it shows, the node action handler, and the stand-in for the subsystems
// that are not built yet.

#include "commands/studio_services.h"

#include <functional>
#include <vector>

namespace korvane {

class PluginHost;
class StudioViewState;

// What a subsystem above this layer is handed to serve one view's action families: the view the
// actions act on and the plugin host it shows (null for a view without one).
struct ActionFamilyContext {
  std::shared_ptr<StudioViewAccess> view;
  QPointer<PluginHost> host;
};

// Replaces, in `families`, the members of the subsystems it serves; members it leaves alone keep the
// stand-in that answers "... is not available yet.".
using ActionFamilyMaker = std::function<void(const ActionFamilyContext&, ActionFamilies& families)>;

// Installed once by the start-up wiring; every view made afterwards runs each maker in order.
void installActionFamilyMakers(std::vector<ActionFamilyMaker> makers);

// The action services of a view, made at first use and kept with the view's state.
StudioServicesPtr studioServicesOf(StudioViewState& view);

}  // namespace korvane
