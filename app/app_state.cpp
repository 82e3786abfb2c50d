/*
 * Turns the workspace into one JSON document and writes it to the state file. Plugin data is
 * filtered on the way: runtime-only keys and the API key go first, then the tabs are cleaned and
 * named. The functions that take a store work on copies and leave it unchanged, while the removal
 * and normalising functions edit the map they are given.
 */
#include "workspace/app_state.h"

#include "core/clock.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"

#include <QString>

#include <set>

namespace korvane {

namespace {

// Entries a tab snapshot never carries: the tab list itself and what is shared between tabs.
const char* const kTabSnapshotDroppedKeys[] = {"mcpClientSession", kWorkspaceTabsEntry, "runtimeAppStateSharedData",
                                               "appStateTabRuns"};

std::string trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

void removeSecretsAndRuntimeKeys(Json& map) {
  removeRuntimeOnlyKeys(map);
  if (map.is_object()) map.erase(kOpenAiApiKeyEntry);
}

}  // namespace

const std::vector<std::string>& runtimeOnlyKeys() {
  static const std::vector<std::string> keys = {
      "mcpClientSession",     "uiTargetRegistry",     "uiRobot",
      "pendingUiRobotRun",    "runtimeInteractionRecorder", "pluginDebugLogs",
      "runtimeHiddenTargets", "runtimeNodeOverrides", "runtimeNodeMutations"};
  return keys;
}

// A value that is not a map is left untouched, and keys that are absent are no error.
void removeRuntimeOnlyKeys(Json& map) {
  if (!map.is_object()) return;
  for (const auto& key : runtimeOnlyKeys()) map.erase(key);
}

// Plugin data that is not a map counts as empty, so the result can be edited by key.
Json persistablePluginData(const WorkspaceStore& store) {
  Json data = store.pluginData.is_object() ? store.pluginData : Json::object();
  removeRuntimeOnlyKeys(data);
  normalizeAppStateTabs(data);
  data.erase(kOpenAiApiKeyEntry);
  return data;
}

Json exportPluginData(const WorkspaceStore& store) {
  Json data = persistablePluginData(store);
  removeSecretsAndRuntimeKeys(data);
  // Normalising twice is harmless: names given by the first pass are neither empty nor "App
  // State", so the second pass keeps them.
  normalizeAppStateTabs(data);
  return data;
}

Json exportAppState(const WorkspaceStore& store, const Json* pluginDataOverride) {
  // An override does not go through the key filters; just the session entry is erased below. The
  // caller must pass data that is already filtered, such as a result of persistablePluginData.
  Json pluginData = pluginDataOverride ? (pluginDataOverride->is_object() ? *pluginDataOverride : Json::object())
                                       : exportPluginData(store);
  pluginData.erase("mcpClientSession");
  normalizeAppStateTabs(pluginData);

  Json doc = Json::object();
  doc["format"] = kAppStateFormat;
  doc["version"] = kAppStateVersion;
  doc["exportedAt"] = isoUtc(now());
  doc["collections"] = collectionsToJson(store.collections);
  // Without an active collection or request the key is still written, with null as its value.
  doc["activeCollectionId"] = store.activeCollection ? Json(store.activeCollection->id) : Json(nullptr);
  doc["activeRequest"] = store.activeRequest ? requestToJson(*store.activeRequest) : Json(nullptr);
  doc["response"] = responseToJson(store.response);
  doc["loading"] = false;
  doc["pluginData"] = std::move(pluginData);
  return doc;
}

// Dropping the tab list from each snapshot keeps tabs from nesting inside tabs and growing with
// every save. A tab without a snapshot map comes back as an unchanged copy.
Json cleanTabSnapshot(const Json& tab) {
  Json copy = tab;
  if (!copy.is_object()) return copy;
  const Json* snapshot = find(copy, "snapshot");
  if (!snapshot || !snapshot->is_object()) return copy;
  Json snap = *snapshot;
  if (const Json* data = find(snap, "pluginData"); data && data->is_object()) {
    Json cleaned = *data;
    for (const char* key : kTabSnapshotDroppedKeys) cleaned.erase(key);
    snap["pluginData"] = std::move(cleaned);
  }
  copy["snapshot"] = std::move(snap);
  return copy;
}

// Tabs keep their order and their trimmed names; an empty name or "App State" is replaced by a
// numbered one. For example, "New Tab 1", "" and "App State" become "New Tab 1", "New Tab 2" and
// "New Tab 3", because the counter skips names already used.
void normalizeAppStateTabs(Json& map) {
  const Json* entry = find(map, kWorkspaceTabsEntry);
  if (!entry || !entry->is_object()) return;
  const Json* tabs = find(*entry, "tabs");
  if (!tabs || !tabs->is_array()) return;

  Json result = Json::array();
  std::set<std::string> used;
  int counter = 1;
  auto generatedName = [&] {
    std::string name;
    while (used.count(name = "New Tab " + std::to_string(counter))) ++counter;
    ++counter;
    return name;
  };
  for (const auto& element : *tabs) {
    // Elements that are not maps are dropped, so the list can get shorter.
    if (!element.is_object()) continue;
    Json cleaned = cleanTabSnapshot(element);
    std::string name;
    if (const Json* raw = find(cleaned, "name"); raw && !raw->is_null()) name = trimmed(textForm(*raw));
    if (name.empty() || name == "App State") name = generatedName();
    cleaned["name"] = name;
    used.insert(name);
    result.push_back(std::move(cleaned));
  }
  // The entry and its tab list are read through pointers into the map, so the replacement is
  // completed before it is assigned. Copying the entry keeps its other fields.
  Json newEntry = *entry;
  newEntry["tabs"] = std::move(result);
  map[kWorkspaceTabsEntry] = std::move(newEntry);
}

void writeAppStateFile(const WorkspaceStore& store, const Json& pluginDataSnapshot) {
  QString file = appStateFile();
  writeUtf8File(file, QByteArray::fromStdString(dumpCompact(exportAppState(store, &pluginDataSnapshot))));
}

}  // namespace korvane
