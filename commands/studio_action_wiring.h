#pragma once
// Connects one studio view to its action dispatchers: the view's store, registry, live inputs and
// dialogs, and the plugin host it shows. Subsystems built elsewhere (the router, the node action
// handler, bridges, forms) add their entry points through a hook that runs for every view.

#include "commands/studio_services.h"

#include <functional>

namespace korvane {

class StudioViewState;

// The action services of a view, made at first use and kept with the view's state.
StudioServicesPtr studioServicesOf(StudioViewState& view);

// Runs for every view's services when they are made, in the order the hooks were added.
using StudioServicesHook = std::function<void(StudioViewState& view, StudioServices& services)>;
void addStudioServicesHook(StudioServicesHook hook);

}  // namespace korvane
