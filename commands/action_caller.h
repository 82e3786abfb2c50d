#pragma once
// Which plugin returned an action. The command queue marks the platform actions of a plugin
// command's result with the plugin that exports the command, so the subsystems that write into a plugin's own entry
// (the platform bridge's result slot) know whose entry it is. The mark is the queue's alone: a mark a
// plugin put into its own result is replaced, and removed when the command has no plugin.

#include "core/json.h"

#include <optional>
#include <string>

namespace korvane {

inline constexpr const char* kCallerPluginKey = "__callerPluginId";

// The result with every platform action map (the result itself, the items of a list, and the items
// of a "multi" action's `actions` or `steps`) marked with the plugin id; an empty id removes the mark.
Json withCallerPlugin(Json result, const std::string& pluginId);

// The plugin that returned the action, when it is marked.
std::optional<std::string> callerPluginOf(const Json& action);

}  // namespace korvane
