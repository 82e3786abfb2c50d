#pragma once
// Which plugin returned an action. The studio's command runs (the queue, and the commands that
// actions and chains run) mark the platform, Bluetooth and media actions of a command's answer with
// the plugin that exports the command, so the bridges know whose result slot to write. The mark is theirs
// alone: a mark a plugin put into its own answer is replaced, and removed when no plugin exports the
// command.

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
