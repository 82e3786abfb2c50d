#pragma once
// The app-state document: the one JSON form in which the workspace is written down (the state file,
// workspace state files, workspace tab snapshots), and the rules for which plugin data is saved.

#include "core/json.h"

#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;

constexpr char kAppStateFormat[] = "korvane.appState";
constexpr int kAppStateVersion = 1;
constexpr char kOpenAiApiKeyEntry[] = "openAiApiKey";
constexpr char kWorkspaceTabsEntry[] = "runtimeAppStateTabs";

// Plugin data keys that live only while the application runs and are never saved, in order.
const std::vector<std::string>& runtimeOnlyKeys();
void removeRuntimeOnlyKeys(Json& map);

// A copy of the store's plugin data without the runtime-only keys and the API key, tabs normalised.
Json persistablePluginData(const WorkspaceStore& store);
// The default plugin data of a document (the same keys removed once more).
Json exportPluginData(const WorkspaceStore& store);
// The document {format, version, exportedAt, collections, activeCollectionId, activeRequest,
// response, loading false, pluginData}. An override replaces the store's plugin data.
Json exportAppState(const WorkspaceStore& store, const Json* pluginDataOverride = nullptr);

// Cleans and names the tabs of map["runtimeAppStateTabs"] in place; anything but a map whose "tabs"
// is a list is left as it is.
void normalizeAppStateTabs(Json& map);
// A copy of one tab map whose snapshot's plugin data loses the tab list and the tab-shared entries.
Json cleanTabSnapshot(const Json& tab);

// Writes the compact document, with the given plugin data, to <support directory>/app_state.json.
void writeAppStateFile(const WorkspaceStore& store, const Json& pluginDataSnapshot);

}  // namespace korvane
