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
// The same without copying the long copies of one text (a response body kept in several entries):
// an entry, or a member one level inside one, that holds `text` (of kSharedBodyMinimum characters or
// more) holds "" in the copy, and `places` lists it as [key] or [key, member].
Json persistablePluginDataWithout(const WorkspaceStore& store, const std::string& text, Json& places);
// Puts `text` back at the places persistablePluginDataWithout listed (those that still hold "").
void restoreLeftOutTexts(Json& pluginData, const Json& places, const std::string& text);
// The default plugin data of a document (the same keys removed once more).
Json exportPluginData(const WorkspaceStore& store);
// The document {format, version, exportedAt, collections, activeCollectionId, activeRequest,
// response, loading false, pluginData}. An override replaces the store's plugin data.
Json exportAppState(const WorkspaceStore& store, const Json* pluginDataOverride = nullptr);

// A robot run that a previous run of the application left "running" is over: no driver survives a
// restart. Left as it is, every later save and store pulse would keep waiting for it. At load its
// `status` becomes "interrupted" with the time in `interruptedAt` (other keys stay). True when changed.
constexpr char kRobotRunEntry[] = "uiRobotLastRun";
constexpr char kRobotRunInterrupted[] = "interrupted";
bool settleStaleRobotRun(Json& pluginData);

// Cleans and names the tabs of map["runtimeAppStateTabs"] in place; anything but a map whose "tabs"
// is a list is left as it is.
void normalizeAppStateTabs(Json& map);
// A copy of one tab map whose snapshot's plugin data loses the tab list and the tab-shared entries.
Json cleanTabSnapshot(const Json& tab);

// Writes the compact document, with the given plugin data, to <support directory>/app_state.json.
void writeAppStateFile(const WorkspaceStore& store, const Json& pluginDataSnapshot);

// The store's parts of a document, copied on the UI thread so that building and encoding the document
// can run on a worker while the store goes on changing.
struct AppStateParts {
  Json collections;
  Json activeCollectionId;
  Json activeRequest;
  Json response;
  Json pluginData;
  std::string exportedAt;
};
// The parts of the store as they are now, with the given plugin data (a non-map counts as empty).
AppStateParts appStateParts(const WorkspaceStore& store, Json pluginData);
// The document of exportAppState built from copied parts; touches no store, so any thread may call it.
Json appStateDocument(AppStateParts parts);

// A response body may sit in several plugin data entries at once (lastResponseBody, lastResponse's
// body, plugins' own copies of the last response). On disk a long body is written once: the other
// places hold "" and the entry kSharedBodiesEntry lists them with where the text is kept.
constexpr char kSharedBodiesEntry[] = "korvane.sharedBodies";
constexpr std::size_t kSharedBodyMinimum = 4096;  // shorter bodies are written where they are
// Rewrites the plugin data of a document for writing: copies of the document's response body become
// references to it. Without a document (the preference mirror) the copies refer to lastResponseBody.
void shareResponseBodies(Json& pluginData, Json* document = nullptr);
// Undoes shareResponseBodies on plugin data read back (with the document it was read from, when
// there is one), so plugins see the values that were saved. Plugin data without the entry is left alone.
void restoreSharedBodies(Json& pluginData, const Json* document = nullptr);

}  // namespace korvane
