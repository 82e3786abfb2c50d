#pragma once
// Connects one studio view to its action dispatchers: the view's store, registry, live inputs and
// dialogs, the plugin host it shows, the node action handler, and the stand-in for the subsystems
// that are not built yet.

#include "commands/studio_services.h"

namespace korvane {

class StudioViewState;

// The action services of a view, made at first use and kept with the view's state.
StudioServicesPtr studioServicesOf(StudioViewState& view);

}  // namespace korvane
