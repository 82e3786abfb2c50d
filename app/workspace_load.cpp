/*
 * Fills the store from the saved state and leaves it usable whatever was read. The state comes
 * from the file or the preference mirror, its parts are decoded and checked, and defaults replace
 * what is missing or malformed. Listeners are notified last, once data and selection agree.
 */
#include "app/workspace_load.h"

#include "app/app_state.h"
#include "app/preferences.h"
#include "app/save_scheduler.h"
#include "app/support_directory.h"
#include "app/workspace_store.h"

#include <QFile>

namespace korvane {

namespace {

// The saved document, or the preference mirror's two texts, or an empty map.
Json readStoredState() {
  // A file that opens but does not hold a JSON object also falls through to the preferences.
  QFile file(appStateFile());
  if (file.open(QIODevice::ReadOnly)) {
    auto parsed = parseJson(file.readAll().toStdString());
    if (parsed && parsed->is_object()) return *parsed;
  }
  Preferences prefs;
  Json state = Json::object();
  auto collections = prefs.getString(profilePreferenceKey(kCollectionsPreference));
  auto pluginData = prefs.getString(profilePreferenceKey(kPluginDataPreference));
  state["collections"] = collections ? Json(collections->toStdString()) : Json(nullptr);
  state["pluginData"] = pluginData ? Json(pluginData->toStdString()) : Json(nullptr);
  return state;
}

// The mirror keeps each part as JSON text, while the file may hold it directly: the text "[]" and
// the array [] both give an array. Text that does not parse becomes null, which the caller
// replaces with a default.
Json decodedIfText(const Json& value) {
  if (!value.is_string()) return value;
  return parseJson(value.get<std::string>()).value_or(Json(nullptr));
}

}  // namespace

QCoro::Task<> loadWorkspaceState(WorkspaceStore& store) {
  Json state = readStoredState();
  Json pluginData = decodedIfText(state.value("pluginData", Json(nullptr)));
  store.pluginData = pluginData.is_object() ? pluginData : Json::object();
  store.pluginData.erase(kOpenAiApiKeyEntry);
  store.stripStoreRuntimeKeys();
  normalizeAppStateTabs(store.pluginData);

  Json collections = decodedIfText(state.value("collections", Json(nullptr)));
  store.collections.clear();
  if (collections.is_array()) {
    try {
      for (const auto& item : collections) store.collections.push_back(collectionFromJson(item));
    } catch (const std::exception&) {
      // One unreadable collection discards those already read, so the list is never half filled.
      store.collections.clear();
    }
  }
  // Keeps the list non-empty, which front() below relies on when the saved id matches nothing.
  if (store.collections.empty()) store.collections.push_back(newDefaultCollection());

  std::string activeId = state.contains("activeCollectionId") ? textForm(state["activeCollectionId"]) : "";
  store.activeCollection = findCollectionById(store, activeId);
  if (!store.activeCollection) store.activeCollection = store.collections.front();
  store.activeRequest = firstRequestOf(*store.activeCollection);
  store.notify();
  co_return;
}

}  // namespace korvane
