#pragma once
// The plugin debug log: the runtime-only plugin data list "pluginDebugLogs" that plugins and the
// command router write to and the debug console shows. It starts empty in every run and is never saved.

#include "core/json.h"

#include <string>

namespace korvane {

class WorkspaceStore;

constexpr char kPluginDebugLogsEntry[] = "pluginDebugLogs";

// The current list; an empty list when the entry is missing or not a list.
Json pluginDebugLogs(const WorkspaceStore& store);
// A copy of the current list with the line appended (a non-list entry starts over).
Json pluginDebugLogsWith(const WorkspaceStore& store, const std::string& line);

// "[<local time>] [<level>] [<pluginId>] <message>" for a debug.log action, with the defaults
// "info", "unknown-plugin" and "Debug log".
std::string debugLogActionLine(const Json& action);
// "[<local time>] [ui-command] <text>" for the command chain log.
std::string commandChainLogLine(const std::string& text);

}  // namespace korvane
