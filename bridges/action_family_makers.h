#pragma once
// The platform bridges and the MCP client serve families of the studio's actions; the start-up wiring
// installs the makers listed here (see commands/studio_action_wiring.h).

#include "commands/studio_action_wiring.h"

#include <vector>

namespace korvane {

std::vector<ActionFamilyMaker> bridgeActionFamilyMakers();

}  // namespace korvane
