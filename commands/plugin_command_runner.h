#pragma once
// Runs a registered plugin command: finds and checks its registry entry and plugin, makes sure the
// module is cached on the worker, assembles the script with the state the plugin may see, evaluates
// it and applies the envelope it completes with (plugin data writes and text updates) before the
// answer goes to post-processing.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

class CommandRouter;

// What a command of a plugin that is switched off fails with; the command id follows.
inline constexpr const char* kPluginCommandDisabled = "The plugin of this command is disabled: ";

// The module key under which the worker caches a plugin's evaluated source.
std::string pluginModuleKey(const std::string& pluginId, const std::string& source);

// `commandId` is the untrimmed id; the registry is looked up with it as it is.
QCoro::Task<Json> runPluginCommand(CommandRouter router, std::string commandId, Json commandArgs, int depth);

}  // namespace korvane
