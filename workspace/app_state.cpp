/*
 * Turns the workspace store into the JSON document that is saved, and repairs plugin data that is
 * read back. exportAppState chains the steps: plugin data is filtered or supplied by the caller,
 * appStateParts copies the store's records beside it, and appStateDocument builds the result from
 * those copies without the store. Tab lists are cleaned along the way by normalizeAppStateTabs.
 * Replacing repeated long response bodies by references is a separate step that writeAppStateFile
 * does not take; shareResponseBodies and restoreSharedBodies must agree on the source names and
 * the form of the paths.
 */
#include "workspace/app_state.h"

#include "core/clock.h"
#include "core/support_directory.h"
#include "workspace/input_diagnostics.h"
#include "workspace/memory_only_results.h"
#include "workspace/workspace_store.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <set>

namespace korvane {

namespace {

// Entries a tab snapshot never carries: the tab list itself and what is shared between tabs.
const char* const kTabSnapshotDroppedKeys[] = {"mcpClientSession", kWorkspaceTabsEntry, "runtimeAppStateSharedData",
                                               "appStateTabRuns"};

// Goes through QString so that Unicode white space, such as a no-break space, is cut from the ends
// as well as ASCII blanks.
std::string trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

void removeSecretsAndRuntimeKeys(Json& map) {
  removeRuntimeOnlyKeys(map);
  if (map.is_object()) map.erase(kOpenAiApiKeyEntry);
}

const char kReplayActiveEntry[] = "runtimeInteractionRecorderReplayActive";
const char kResponseBodySource[] = "response";
const char kLastResponseBodySource[] = "lastResponseBody";
const std::vector<std::string> kDocumentResponsePath = {"response", "body"};
const std::vector<std::string> kLastResponseBodyPath = {"lastResponseBody"};

// The text at a path of maps, or null when any step is missing or the end is not a text.
const Json* bodyAt(const Json& root, const std::vector<std::string>& path) {
  const Json* place = &root;
  for (const auto& key : path)
    if (!(place = find(*place, key))) return nullptr;
  return place->is_string() ? place : nullptr;
}

}  // namespace

const std::vector<std::string>& runtimeOnlyKeys() {
  static const std::vector<std::string> keys = {
      "mcpClientSession",     "uiTargetRegistry",     "uiRobot",
      "pendingUiRobotRun",    "runtimeInteractionRecorder", "pluginDebugLogs",
      "runtimeHiddenTargets", "runtimeNodeOverrides", "runtimeNodeMutations"};
  return keys;
}

namespace {

// Top-level keys that removeRuntimeOnlyKeys or the API key rule remove from every saved copy.
bool isUnsavedKey(const std::string& key) {
  // Must stay in step with removeRuntimeOnlyKeys. A key erased there but missing here is still
  // dropped, after a needless copy; a key listed here alone would vanish from
  // persistablePluginData although removeRuntimeOnlyKeys lets it through.
  const auto& keys = runtimeOnlyKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end() || key == kInputDiagnosticsEntry ||
         key == kReplayActiveEntry || key == kOpenAiApiKeyEntry;
}

}  // namespace

void removeRuntimeOnlyKeys(Json& map) {
  if (!map.is_object()) return;
  for (const auto& key : runtimeOnlyKeys()) map.erase(key);
  // The recorder writes its entry again at its next flush; saved copies never hold it.
  map.erase(kInputDiagnosticsEntry);
  // A replay marker saved while a replay ran would keep the recorder switched off after a restart.
  map.erase(kReplayActiveEntry);
  removeMemoryOnlyResults(map);
}

bool settleStaleRobotRun(Json& pluginData) {
  if (!pluginData.is_object()) return false;
  auto run = pluginData.find(kRobotRunEntry);
  if (run == pluginData.end() || !run->is_object()) return false;
  // A missing status or one other than "running" leaves the entry untouched, so a second call
  // returns false and the first interruptedAt time stays.
  const Json* status = find(*run, "status");
  if (!status || textForm(*status) != "running") return false;
  (*run)["status"] = kRobotRunInterrupted;
  (*run)["interruptedAt"] = isoLocal(now());
  return true;
}

Json persistablePluginData(const WorkspaceStore& store) {
  // The empty text is shorter than kSharedBodyMinimum, so nothing is left out and the list of
  // places stays empty.
  Json places = Json::array();
  return persistablePluginDataWithout(store, std::string(), places);
}

Json persistablePluginDataWithout(const WorkspaceStore& store, const std::string& text, Json& places) {
  places = Json::array();
  Json data = Json::object();
  if (store.pluginData.is_object()) {
    // Shorter texts are copied as usual, which also keeps an empty `text` from matching each "" in
    // the data. The lengths are compared before the characters, so most unequal values cost no
    // long comparison.
    const bool leavesOut = text.size() >= kSharedBodyMinimum;
    auto isText = [&](const Json& value) {
      return leavesOut && value.is_string() && value.get_ref<const std::string&>().size() == text.size() &&
             value.get_ref<const std::string&>() == text;
    };
    // Entries that are removed below are not copied first: the target registry alone holds records of
    // megabytes after a large response.
    auto& members = static_cast<Json::object_t::Container&>(data.get_ref<Json::object_t&>());
    // Appending to the container under the object skips the object's search for an equal key. This
    // is sound because the keys come from another object, where they are already unique.
    members.reserve(store.pluginData.size());
    for (auto it = store.pluginData.begin(); it != store.pluginData.end(); ++it) {
      if (isUnsavedKey(it.key())) continue;
      const Json& value = it.value();
      if (isText(value)) {
        members.emplace_back(it.key(), std::string());
        places.push_back(Json::array({it.key()}));
        continue;
      }
      // A map without the text among its direct members is copied whole, including copies of the
      // text that lie deeper. With the text at lastResponse.body, the map is rebuilt member by
      // member below and the place is listed as ["lastResponse", "body"].
      if (!value.is_object() || std::none_of(value.begin(), value.end(), isText)) {
        members.emplace_back(it.key(), value);
        continue;
      }
      Json copy = Json::object();
      auto& copied = static_cast<Json::object_t::Container&>(copy.get_ref<Json::object_t&>());
      copied.reserve(value.size());
      for (auto child = value.begin(); child != value.end(); ++child) {
        if (isText(child.value())) {
          copied.emplace_back(child.key(), std::string());
          places.push_back(Json::array({it.key(), child.key()}));
        } else {
          copied.emplace_back(child.key(), child.value());
        }
      }
      members.emplace_back(it.key(), std::move(copy));
    }
  }
  // The loop has skipped the unsaved top-level keys, but memory-only results and tab snapshots
  // still need cleaning. This may remove something already listed in `places`; restoreLeftOutTexts
  // passes over such a path.
  removeRuntimeOnlyKeys(data);
  normalizeAppStateTabs(data);
  data.erase(kOpenAiApiKeyEntry);
  return data;
}

void restoreLeftOutTexts(Json& pluginData, const Json& places, const std::string& text) {
  for (const Json& path : places) {
    Json* place = &pluginData;
    for (const Json& key : path) {
      // A missing key, or a step through something that is not a map, ends the walk with null and
      // the path is skipped. The keys must be texts, since get_ref throws on another type.
      auto at = place->is_object() ? place->find(key.get_ref<const std::string&>()) : place->end();
      place = at == place->end() ? nullptr : &*at;
      if (!place) break;
    }
    if (place && place->is_string() && place->get_ref<const std::string&>().empty()) *place = text;
  }
}

Json exportPluginData(const WorkspaceStore& store) {
  Json data = persistablePluginData(store);
  removeSecretsAndRuntimeKeys(data);
  normalizeAppStateTabs(data);
  return data;
}

Json exportAppState(const WorkspaceStore& store, const Json* pluginDataOverride) {
  // An override is not filtered here: apart from mcpClientSession and the tab cleaning in
  // appStateDocument, it is written with the keys it has, so runtime-only keys and the API key
  // must be gone beforehand. One that is no map counts as empty.
  Json pluginData = pluginDataOverride ? (pluginDataOverride->is_object() ? *pluginDataOverride : Json::object())
                                       : exportPluginData(store);
  return appStateDocument(appStateParts(store, std::move(pluginData)));
}

AppStateParts appStateParts(const WorkspaceStore& store, Json pluginData) {
  AppStateParts parts;
  parts.collections = collectionsToJson(store.collections);
  parts.activeCollectionId = store.activeCollection ? Json(store.activeCollection->id) : Json(nullptr);
  parts.activeRequest = store.activeRequest ? requestToJson(*store.activeRequest) : Json(nullptr);
  parts.response = responseToJson(store.response);
  parts.pluginData = pluginData.is_object() ? std::move(pluginData) : Json::object();
  parts.exportedAt = isoUtc(now());
  return parts;
}

Json appStateDocument(AppStateParts parts) {
  // Erasing by key throws on a value that is not a map; appStateParts guarantees that pluginData
  // is one.
  parts.pluginData.erase("mcpClientSession");
  normalizeAppStateTabs(parts.pluginData);

  Json doc = Json::object();
  doc["format"] = kAppStateFormat;
  doc["version"] = kAppStateVersion;
  doc["exportedAt"] = std::move(parts.exportedAt);
  doc["collections"] = std::move(parts.collections);
  doc["activeCollectionId"] = std::move(parts.activeCollectionId);
  doc["activeRequest"] = std::move(parts.activeRequest);
  doc["response"] = std::move(parts.response);
  doc["loading"] = false;
  doc["pluginData"] = std::move(parts.pluginData);
  return doc;
}

namespace {

// cleanTabSnapshot on the tab itself: nothing of it is copied.
void cleanTabSnapshotInPlace(Json& tab) {
  if (!tab.is_object()) return;
  auto snapshot = tab.find("snapshot");
  if (snapshot == tab.end() || !snapshot->is_object()) return;
  auto data = snapshot->find("pluginData");
  if (data == snapshot->end() || !data->is_object()) return;
  for (const char* key : kTabSnapshotDroppedKeys) data->erase(key);
  removeMemoryOnlyResults(*data);
}

}  // namespace

Json cleanTabSnapshot(const Json& tab) {
  Json copy = tab;
  cleanTabSnapshotInPlace(copy);
  return copy;
}

void normalizeAppStateTabs(Json& map) {
  if (!map.is_object()) return;
  auto entry = map.find(kWorkspaceTabsEntry);
  if (entry == map.end() || !entry->is_object()) return;
  auto found = entry->find("tabs");
  if (found == entry->end() || !found->is_array()) return;

  // The tabs are cleaned where they are: a workspace of thousands of tabs is not copied on every save.
  auto& tabs = found->get_ref<Json::array_t&>();
  // Entries that are no maps go first, because the loop below writes "name" into each tab and that
  // throws on a list, text or number.
  std::erase_if(tabs, [](const Json& tab) { return !tab.is_object(); });
  std::set<std::string> used;
  int counter = 1;
  // Gives the next free "New Tab n" among the names seen so far. For tabs named "", "New Tab 2"
  // and "App State" the first becomes "New Tab 1", the second keeps its name, and the third finds
  // 2 taken and becomes "New Tab 3".
  auto generatedName = [&] {
    std::string name;
    while (used.count(name = "New Tab " + std::to_string(counter))) ++counter;
    ++counter;
    return name;
  };
  for (Json& tab : tabs) {
    cleanTabSnapshotInPlace(tab);
    std::string name;
    if (const Json* raw = find(tab, "name"); raw && !raw->is_null()) name = trimmed(textForm(*raw));
    if (name.empty() || name == "App State") name = generatedName();
    tab["name"] = name;
    used.insert(std::move(name));
  }
}

void writeAppStateFile(const WorkspaceStore& store, const Json& pluginDataSnapshot) {
  QString file = appStateFile();
  writeUtf8File(file, QByteArray::fromStdString(dumpCompact(exportAppState(store, &pluginDataSnapshot))));
}

// ---------------------------------------------------------------------------------------------
// One copy of a long response body on disk

void shareResponseBodies(Json& pluginData, Json* document) {
  if (!pluginData.is_object()) return;
  // A list left from an earlier write would name places that this call has not emptied.
  pluginData.erase(kSharedBodiesEntry);
  std::string source = kResponseBodySource;
  const Json* text = nullptr;
  if (document) text = bodyAt(*document, kDocumentResponsePath);
  // A document whose own body is missing or short may still have a long lastResponseBody, so that
  // is tried next and becomes the source.
  if (!text || text->get_ref<const std::string&>().size() < kSharedBodyMinimum) {
    source = kLastResponseBodySource;
    text = bodyAt(pluginData, kLastResponseBodyPath);
  }
  if (!text || text->get_ref<const std::string&>().size() < kSharedBodyMinimum) return;
  // Copied because the text may lie inside the plugin data that the loop rewrites.
  const std::string body = text->get_ref<const std::string&>();
  // When lastResponseBody is the source it must keep its text, or the references would lead to an
  // empty string.
  const bool keepLastResponseBody = source == kLastResponseBodySource;

  Json paths = Json::array();
  auto shareIfCopy = [&](Json& value, Json path) {
    if (value.is_string() && value.get_ref<const std::string&>() == body) {
      value = "";
      paths.push_back(std::move(path));
    }
  };
  // Looks at top-level texts and at members one level down. Without a document, a 5000-character
  // body in lastResponseBody and in lastResponse.body stays in the first, while the second becomes
  // "" and the paths are [["lastResponse", "body"]].
  for (auto it = pluginData.begin(); it != pluginData.end(); ++it) {
    if (it.value().is_object()) {
      for (auto child = it.value().begin(); child != it.value().end(); ++child)
        shareIfCopy(child.value(), Json::array({it.key(), child.key()}));
    } else if (!(keepLastResponseBody && it.key() == kLastResponseBodyPath[0])) {
      shareIfCopy(it.value(), Json::array({it.key()}));
    }
  }
  // Added after the loop, as inserting a key during it could invalidate the iterators. Without
  // copies no entry is written.
  if (!paths.empty()) pluginData[kSharedBodiesEntry] = Json{{"source", source}, {"paths", std::move(paths)}};
}

void restoreSharedBodies(Json& pluginData, const Json* document) {
  const Json* shared = find(pluginData, kSharedBodiesEntry);
  if (!shared) return;
  std::optional<std::string> body;
  if (shared->is_object()) {
    const std::string source = textOf(*shared, "source");
    const Json* text = source == kResponseBodySource && document ? bodyAt(*document, kDocumentResponsePath)
                       : source == kLastResponseBodySource   ? bodyAt(pluginData, kLastResponseBodyPath)
                                                             : nullptr;
    if (text) body = text->get<std::string>();
  }
  // If the source text cannot be found the listed places keep their "", and the entry is removed
  // all the same.
  if (body) {
    for (const Json& path : listOf(*shared, "paths")) {
      // The paths come from saved data, so their form is checked: one key, or a key and a member.
      if (!path.is_array() || path.empty() || path.size() > 2) continue;
      Json* place = &pluginData;
      for (const Json& key : path) {
        if (!key.is_string() || !place->is_object() || !place->contains(key.get_ref<const std::string&>())) {
          place = nullptr;
          break;
        }
        // The check above has shown that the key exists, so this access cannot insert a new one.
        place = &(*place)[key.get_ref<const std::string&>()];
      }
      if (place && place->is_string() && place->get_ref<const std::string&>().empty()) *place = *body;
    }
  }
  pluginData.erase(kSharedBodiesEntry);
}

}  // namespace korvane
