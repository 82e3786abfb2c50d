#pragma once
// The picture of the workspace that plugin scripts receive: the state snapshot, the plugin data view
// without the keys kept from plugins, and the size guard for plugin data values.

#include "core/json.h"

#include <cstddef>

namespace korvane {

// Plugin data keys that the state snapshot never shows to plugin code.
inline constexpr const char* kHiddenPluginDataKeys[] = {
    "uiTargetRegistry", "uiRobot", "uiRobotLastRun", "pendingUiRobotRun", "pluginDebugLogs", "openAiApiKey"};

// The one key kept from every script, also from the transform's `app.pluginData`.
inline constexpr const char* kOpenAiApiKeyEntry = "openAiApiKey";

// Largest JSON text of one plugin data value handed to a command, in UTF-16 code units.
inline constexpr std::size_t kPluginValueLimit = 32768;

// The plugin data map without the hidden keys (values shared as they are).
Json pluginDataForPlugins(const Json& pluginData);

// The plugin data map without "openAiApiKey" only: what the transform shows as `app.pluginData`.
Json pluginDataForTransform(Json pluginData);

// The state snapshot {collections, activeCollectionId, activeRequest, response, loading, pluginData}
// from the store's values in JSON form (null for no active collection or request), which move into it.
Json stateSnapshotForPlugins(Json collections, Json activeCollectionId, Json activeRequest, Json response,
                             bool loading, const Json& pluginData);

// Makes room for `extra` more members of a JSON map without copying the members it holds. An ordered
// map keeps its members in a vector whose elements cannot be moved (their keys are const), so a map
// that grows copies every member whole: call this before adding keys to a map holding large values.
void reserveMembers(Json& map, std::size_t extra);

// Length of a UTF-8 text in UTF-16 code units.
std::size_t utf16Length(std::string_view utf8);

// The value itself when its JSON text is at most 32768 UTF-16 code units, else the marker
// {__truncated: true, type, bytes, limitBytes}.
Json truncateValueForPlugin(const Json& value);
Json truncateValuesForPlugins(const Json& map);
// The plugin data without the hidden keys, each value capped: the two above in one pass, with no
// copy of a value that is capped.
Json truncatedPluginDataForPlugins(const Json& pluginData);

}  // namespace korvane
