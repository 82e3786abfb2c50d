#pragma once
// The platform bridge's share of a studio view's action families: `platform.run` and its aliases,
// and the file save action.

#include "bridges/platform_facilities.h"
#include "commands/studio_action_wiring.h"

#include <memory>

namespace korvane {

class PlatformBridge;

// The one bridge of the process, with the Qt facilities, made at first use.
std::shared_ptr<PlatformBridge> sharedPlatformBridge();

// Serves `families.platform` and the saving of `families.files` (its other members keep answering
// through the family they replace) for one view, on the given bridge.
void installPlatformFamilies(std::shared_ptr<PlatformBridge> bridge, const ActionFamilyContext& context,
                             ActionFamilies& families);

// The maker the start-up wiring installs: installPlatformFamilies on the shared bridge.
ActionFamilyMaker platformFamilyMaker();

}  // namespace korvane
