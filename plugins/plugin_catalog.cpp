/*
 * Answers whether a plugin's record lists a given permission.
 */
#include "plugins/plugin_catalog.h"

#include <algorithm>

namespace korvane {

// Matches the whole string, case included; `enabled` is not consulted.
bool CommandPluginInfo::hasPermission(const std::string& permission) const {
  return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

}  // namespace korvane
