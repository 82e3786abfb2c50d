#include "bridges/action_family_makers.h"

#include "bridges/platform_family.h"

namespace korvane {

std::vector<ActionFamilyMaker> bridgeActionFamilyMakers() {
  std::vector<ActionFamilyMaker> makers;
  makers.push_back(platformFamilyMaker());
  return makers;
}

}  // namespace korvane
