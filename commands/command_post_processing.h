#pragma once
// What the host does with a plugin command's answer map before the caller sees it: canonical action
// names, plugin data and bus writes, sends by id, file picking, collection import, request
// replacement; everything that needs the studio goes back to the caller.

#include "core/json.h"
#include "plugins/plugin_catalog.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

class CommandRouter;

struct PostProcessContext {
  CommandPluginInfo plugin;  // the plugin whose command answered
  bool changed = false;      // the envelope wrote plugin data, text updates or asked for a refresh
  Json requestBefore;        // the active request as the command saw it, or null
  RequestPtr activeBefore;   // the active request record when the command started
  int depth = 0;
  Json written;              // the envelope's plugin data writes, already in the store
};

inline constexpr const char* kSetPluginDataKeyNotText = "setPluginData requires a text key.";
inline constexpr const char* kSendByIdNotText = "sendRequestById requires a text requestId.";
inline constexpr const char* kNextCommandNotText = "pickTextFile requires a text nextCommand.";
inline constexpr const char* kPickedFileNotReadTitle = "File not read";
inline constexpr const char* kCollectionNotMap = "addCollection requires a collection map.";

// The request members that make a map without an action name a request.
bool looksLikeRequest(const Json& map);

QCoro::Task<Json> postProcessCommandResult(CommandRouter router, Json result, PostProcessContext context);

// A full rebuild for a plugin holding "theme.apply", else a refresh of that plugin.
void scheduleRefreshAfterCommand(const CommandRouter& router, const CommandPluginInfo& plugin);

}  // namespace korvane
