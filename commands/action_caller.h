#pragma once
// Which plugin an action comes from. The studio's command runs (the queue, and the commands that
// actions and chains run) mark the platform, Bluetooth and media actions of a command's answer with
// the plugin that exports the command, and the node events mark the actions of a UI node with the
// plugin that contributed the node, so the bridges know whose consent and result slot an action uses,
// and the runtime registry knows whose nodes a `ui.append`, `ui.prepend` or `ui.replaceWith` inserts
// and whose props a `ui.setProps` writes.
// A runCommand or node `command` that installs a plugin from source or from a path is marked the same
// way, and the arguments the host builds for it carry the mark, so the install question names the
// plugin that asks.
// The mark is the host's alone: a mark a plugin wrote anywhere in what it gave is removed, at any
// depth, before the host writes its own (or none, when no plugin owns the action).

#include "core/json.h"

#include <optional>
#include <string>

namespace korvane {

inline constexpr const char* kCallerPluginKey = "__callerPluginId";
inline constexpr const char* kInstallFromSourceCommandId = "core.plugin.installFromSource";
inline constexpr const char* kInstallFromPathCommandId = "core.plugin.installFromPath";

// The value with every mark removed and every platform action map in it, at any depth, marked with
// the plugin id; an empty id only removes the marks.
Json withCallerPlugin(Json result, const std::string& pluginId);

// Command arguments built by the host from an action: any mark they hold is dropped, and the action's
// own mark, when it has one, is written at their top.
Json withAskingPlugin(Json args, const Json& action);

// The plugin that returned the action, when it is marked.
std::optional<std::string> callerPluginOf(const Json& action);

}  // namespace korvane
