/*
 * Lists the makers that fill the action families served by the bridges: the MCP runner is built
 * inline from the context's view and host, the other three makers come from their own families.
 */
#include "bridges/action_family_makers.h"

#include "bridges/bluetooth_family.h"
#include "bridges/mcp_actions.h"
#include "bridges/media_family.h"
#include "bridges/platform_family.h"

namespace korvane {

std::vector<ActionFamilyMaker> bridgeActionFamilyMakers() {
  std::vector<ActionFamilyMaker> makers;
  makers.push_back([](const ActionFamilyContext& context, ActionFamilies& families) {
    families.mcp = std::make_shared<McpActionRunner>(context.view, context.host);
  });
  makers.push_back(platformFamilyMaker());
  makers.push_back(bluetoothFamilyMaker());
  makers.push_back(mediaFamilyMaker());
  return makers;
}

}  // namespace korvane
