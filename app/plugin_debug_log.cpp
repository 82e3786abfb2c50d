/*
 * Reads the plugin debug list and formats lines for it. The store is not changed here, so a caller
 * that wants to keep an appended line must store the returned list itself.
 */
#include "workspace/plugin_debug_log.h"

#include "core/clock.h"
#include "workspace/workspace_store.h"

namespace korvane {

namespace {
// A missing or null key takes the default; other values show in their text form.
std::string fieldOr(const Json& action, const char* key, const char* fallback) {
  const Json* v = find(action, key);
  return v && !v->is_null() ? textForm(*v) : std::string(fallback);
}
}  // namespace

Json pluginDebugLogs(const WorkspaceStore& store) { return listOf(store.pluginData, kPluginDebugLogsEntry); }

Json pluginDebugLogsWith(const WorkspaceStore& store, const std::string& line) {
  Json list = pluginDebugLogs(store);
  list.push_back(line);
  return list;
}

// An action with just the message "ready" gives "[<local time>] [info] [unknown-plugin] ready";
// the time carries no zone mark.
std::string debugLogActionLine(const Json& action) {
  return "[" + isoLocal(now()) + "] [" + fieldOr(action, "level", "info") + "] [" +
         fieldOr(action, "pluginId", "unknown-plugin") + "] " + fieldOr(action, "message", "Debug log");
}

std::string commandChainLogLine(const std::string& text) { return "[" + isoLocal(now()) + "] [ui-command] " + text; }

}  // namespace korvane
