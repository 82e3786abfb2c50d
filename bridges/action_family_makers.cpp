#include "bridges/action_family_makers.h"

namespace korvane {

std::vector<ActionFamilyMaker> bridgeActionFamilyMakers() {
  std::vector<ActionFamilyMaker> makers;
  return makers;
}

}  // namespace korvane
