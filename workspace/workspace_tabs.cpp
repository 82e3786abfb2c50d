/*
 * Treats the plugin data entry under kWorkspaceTabsKey as the one record of the tab list and its
 * active id: readers copy or point into it, and writers rebuild it and raise WorkspaceRevision so
 * that listeners redraw. Closing the active tab stores the shortened list and then runs the
 * switch, which looks its target up in that stored list. A switch gathers the live entries to
 * carry over, restores the tab's snapshot over the store, lays the carried entries on top, and
 * then brings plugins into line. The store is held through QPointer across suspensions and checked
 * again after them.
 */
#include "workspace/workspace_tabs.h"

#include "core/clock.h"
#include "workspace/app_state.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/starter_modes.h"
#include "workspace/workspace_load.h"
#include "workspace/workspace_store.h"

#include <QString>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace korvane {
namespace {

constexpr std::chrono::milliseconds kRobotRunningSaveDelay{3000};
constexpr char kAppStateRole[] = "appState";
constexpr char kDefaultTabName[] = "App State";

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// A tab's id as text whatever its type ("" when absent or null).
std::string tabIdOf(const Json& tab) {
  const Json* id = find(tab, "id");
  if (!id || id->is_null()) return {};
  return id->is_string() ? id->get<std::string>() : textForm(*id);
}

// Builds the whole entry afresh, so each write of the tab list or the active id also renews
// updatedAt. The arguments are taken by value so that callers can move large tab lists in.
Json tabsEntry(Json activeId, Json tabs) {
  Json entry = Json::object();
  entry["activeId"] = std::move(activeId);
  entry["tabs"] = std::move(tabs);
  entry["updatedAt"] = isoUtc(now());
  return entry;
}

Json targetRecord(const std::string& key, const char* type, const std::string& label,
                  std::vector<std::string> aliases) {
  Json record = Json::object();
  record["targetId"] = key;
  record["id"] = key;
  record["type"] = type;
  record["label"] = label;
  record["role"] = kAppStateRole;
  record["clickable"] = true;
  record["aliases"] = aliases;
  return record;
}

// The id from the map is replaced by the prefix plus the current microseconds, so the result does
// not share an id with the saved request it was copied from.
RequestPtr detachedRequest(const Json& map) {
  RequestPtr request = requestFromJson(map);
  request->id = kDetachedRequestPrefix + std::to_string(nowMicros());
  return request;
}

}  // namespace

// The tab list itself must stay in this set: a snapshot containing it would hold the snapshots of
// all tabs, and would grow with each further snapshot taken.
const std::vector<std::string>& tabSnapshotExcludedKeys() {
  static const std::vector<std::string> keys = {kWorkspaceTabsKey, "runtimeAppStateSharedData", kTabRunsEntry,
                                                "uiRobot",         "uiRobotLastRun",            "pendingUiRobotRun",
                                                kTargetRegistryEntry, "pluginDebugLogs"};
  return keys;
}

// Some of these keys, such as runtimeStyleRules, are not in the excluded set, so a snapshot can
// contain them; on a full switch the live value still wins. The tab list is absent here because
// the switch adds it itself, with the new active id.
const std::vector<std::string>& tabSwitchKeptKeys() {
  static const std::vector<std::string> keys = {
      "runtimeAppStateSharedData", kTabRunsEntry,        "uiRobot",           "uiRobotLastRun",
      "pendingUiRobotRun",         "runtimeInteractionRecorder", kTargetRegistryEntry, "pluginDebugLogs",
      kTabThemePluginId,           "runtimeStyleRules",  "runtimeNodeOverrides"};
  return keys;
}

WorkspaceRevision& WorkspaceRevision::instance() {
  static WorkspaceRevision revision;
  return revision;
}

void WorkspaceRevision::raise() {
  // Counted up before the signal goes out, so a slot that calls value() sees the same number it
  // was passed.
  ++value_;
  emit changed(value_);
}

// --- the tab list ---

Json readAppStateTabs(const WorkspaceStore& store) {
  Json result = Json::array();
  const Json* entry = find(store.pluginData, kWorkspaceTabsKey);
  const Json* tabs = entry ? find(*entry, "tabs") : nullptr;
  if (!tabs || !tabs->is_array()) return result;
  // Entries that are not objects are dropped, so a position in the result can differ from the
  // position in the stored array.
  for (const auto& tab : *tabs)
    if (tab.is_object()) result.push_back(tab);
  return result;
}

std::optional<std::string> activeAppStateTabId(const WorkspaceStore& store) {
  const Json* entry = find(store.pluginData, kWorkspaceTabsKey);
  const Json* id = entry ? find(*entry, "activeId") : nullptr;
  if (!id || id->is_null()) return std::nullopt;
  // A non-string id goes through the same conversion as in tabIdOf, so the two results can be
  // compared as text.
  return id->is_string() ? id->get<std::string>() : textForm(*id);
}

namespace {

// The name a tab shows: its own (trimmed) unless empty or the default, else "New Tab <n>" after its
// place among `tabs`, the first tab equal to it.
template <typename Tabs, typename At>
std::string tabLabel(const Tabs& tabs, const Json& tab, At at) {
  const Json* name = find(tab, "name");
  const std::string text = name && !name->is_null() ? trimmed(name->is_string() ? name->get<std::string>()
                                                                                 : textForm(*name))
                                                    : std::string();
  if (!text.empty() && text != kDefaultTabName) return text;
  // Stays in force when the tab is not in the list, as for one about to be added: with three tabs
  // present it is labelled "New Tab 4". A nameless tab found at index 2 becomes "New Tab 3".
  std::size_t position = tabs.size() + 1;
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (at(tabs, i) == tab) {
      position = i + 1;
      break;
    }
  return "New Tab " + std::to_string(position);
}

}  // namespace

std::string appStateTabLabel(const Json& tabs, const Json& tab) {
  return tabLabel(tabs, tab, [](const Json& list, std::size_t i) -> const Json& { return list[i]; });
}

std::vector<AppStateTabLabel> appStateTabLabels(const WorkspaceStore& store) {
  // The same tabs as readAppStateTabs, by reference.
  std::vector<const Json*> tabs;
  const Json* entry = find(store.pluginData, kWorkspaceTabsKey);
  const Json* list = entry ? find(*entry, "tabs") : nullptr;
  if (list && list->is_array()) {
    tabs.reserve(list->size());
    for (const auto& tab : *list)
      if (tab.is_object()) tabs.push_back(&tab);
  }
  std::vector<AppStateTabLabel> labels;
  labels.reserve(tabs.size());
  for (const Json* tab : tabs) {
    AppStateTabLabel label;
    // A missing or null id stays nullopt, while an id that is an empty string is kept as such;
    // target registration skips both.
    if (const Json* id = find(*tab, "id"); id && !id->is_null()) label.id = tabIdOf(*tab);
    label.label = tabLabel(tabs, *tab, [](const std::vector<const Json*>& all, std::size_t i) -> const Json& {
      return *all[i];
    });
    labels.push_back(std::move(label));
  }
  return labels;
}

Json labelAppStateTabs(const Json& tabs) {
  Json result = Json::array();
  for (const auto& tab : tabs) {
    Json copy = tab;
    // Labels are worked out against the untouched input, so renaming one copy cannot shift the
    // number of the next. Once stored, a generated name counts as the tab's own: "New Tab 3" stays
    // that way after an earlier tab is closed.
    copy["name"] = appStateTabLabel(tabs, tab);
    result.push_back(std::move(copy));
  }
  return result;
}

// Picks the lowest free number: with "New Tab 1" and "New Tab 3" taken it returns "New Tab 2". The
// loop ends because the set of used names is finite.
std::string nextNewTabName(const Json& tabs) {
  std::set<std::string> used;
  for (const auto& tab : tabs) {
    const std::string name = trimmed(textOf(tab, "name"));
    if (!name.empty()) used.insert(name);
  }
  for (int n = 1;; ++n) {
    std::string candidate = "New Tab " + std::to_string(n);
    if (!used.count(candidate)) return candidate;
  }
}

void scheduleShellSave(WorkspaceStore& store) {
  const Json* run = find(store.pluginData, "uiRobotLastRun");
  const bool robotRunning = run && run->is_object() && textOf(*run, "status") == "running";
  scheduleSave(store, robotRunning ? kRobotRunningSaveDelay : kDefaultSaveDelay);
}

void storeAppStateTabs(WorkspaceStore& store, Json tabs, std::optional<std::string> activeId) {
  Json labelled = labelAppStateTabs(tabs);
  // Remains null when the list is empty, or when the requested id matches nothing and the first
  // tab has no id.
  Json active = nullptr;
  if (activeId && std::any_of(labelled.begin(), labelled.end(),
                              [&](const Json& tab) { return tabIdOf(tab) == *activeId; }))
    active = *activeId;
  else if (!labelled.empty() && find(labelled[0], "id") && !labelled[0]["id"].is_null())
    active = tabIdOf(labelled[0]);
  Json data = store.pluginData.is_object() ? store.pluginData : Json::object();
  data[kWorkspaceTabsKey] = tabsEntry(std::move(active), std::move(labelled));
  // The new list must be in the store before the revision is raised, because slots connected
  // directly run at once and would otherwise read the old tabs.
  store.pluginData = std::move(data);
  WorkspaceRevision::instance().raise();
  store.notify();
  scheduleShellSave(store);
}

QCoro::Task<> closeAppStateTab(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins,
                               std::string id) {
  if (!store) co_return;
  Json tabs = readAppStateTabs(*store);
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Json& tab) { return tabIdOf(tab) == id; });
  if (it == tabs.end()) co_return;
  const std::optional<std::string> activeId = activeAppStateTabId(*store);
  // Taken before the erase, which invalidates the iterator.
  const auto position = static_cast<std::size_t>(it - tabs.begin());
  tabs.erase(it);

  // With the last tab gone, the whole entry is removed along with the tab runs. The collections,
  // request and response of the live workspace stay as they are.
  if (tabs.empty()) {
    Json data = store->pluginData;
    data.erase(kWorkspaceTabsKey);
    data.erase(kTabRunsEntry);
    store->pluginData = std::move(data);
    WorkspaceRevision::instance().raise();
    scheduleShellSave(*store);
    co_return;
  }
  if (activeId && *activeId == id) {
    // After the erase, the same index names the right-hand neighbour. Closing index 0 of three
    // gives min(0, 1) = 0; closing index 2 gives min(2, 1) = 1, the new last tab.
    const std::string nextId = tabIdOf(tabs[std::min(position, tabs.size() - 1)]);
    // Stored before the switch because switchAppStateTab reads the list back from the store and
    // writes it out again; with the old list still there, the closed tab would return.
    storeAppStateTabs(*store, std::move(tabs), nextId);
    if (!nextId.empty()) co_await switchAppStateTab(store, plugins, nextId);
    co_return;
  }
  storeAppStateTabs(*store, std::move(tabs), activeId);
}

// --- the tab bar's targets ---

bool isAppStateTargetId(const std::string& key) {
  for (const char* fixed : {kNewWorkspaceTarget, kSaveTabTarget, kSaveWorkspaceFileTarget, kLoadWorkspaceFileTarget})
    if (key == fixed) return true;
  // rfind with position 0 is a starts-with test. Both prefixes are needed: the dot ending the tab
  // prefix keeps it from matching the close targets.
  return key.rfind(kTabTargetPrefix, 0) == 0 || key.rfind(kTabCloseTargetPrefix, 0) == 0;
}

void registerAppStateTargets(WorkspaceStore& store, const std::vector<AppStateTabLabel>& tabs) {
  // The new registry is made in one pass: the entries of other targets move over in their order, then
  // the tab bar's records follow. A key met twice keeps its first place and takes the later record.
  Json old = store.readPluginDataMap(kTargetRegistryEntry);
  Json registry = Json::object();
  using Items = std::vector<std::pair<const std::string, Json>>;
  // The ordered JSON object is a vector of pairs underneath, and the cast gives access to it.
  // Inserting through the object's own interface would search all keys linearly each time; placeOf
  // does that check by hash instead, so nothing may be appended to items except through put.
  auto& items = static_cast<Items&>(registry.get_ref<Json::object_t&>());
  auto& oldItems = static_cast<Items&>(old.get_ref<Json::object_t&>());
  // Room for the old entries, the four fixed targets and two per tab: with 10 old entries and 3
  // tabs that is 10 + 4 + 6 = 20.
  items.reserve(oldItems.size() + 4 + 2 * tabs.size());
  std::unordered_map<std::string, size_t> placeOf;
  auto put = [&](std::string key, Json record) {
    if (auto at = placeOf.find(key); at != placeOf.end()) {
      items[at->second].second = std::move(record);
      return;
    }
    // The index must be recorded before the append, while items.size() is still the new entry's
    // place and key has not been moved from.
    placeOf.emplace(key, items.size());
    items.emplace_back(std::move(key), std::move(record));
  };
  // Old records of the tab bar are left behind here, which is how the targets of closed or renamed
  // tabs disappear.
  for (auto& [key, record] : oldItems)
    if (!isAppStateTargetId(key)) put(key, std::move(record));
  // "New workspace" resets the live workspace, so none of its names may be one of the file save's:
  // a search for "save workspace" must never land on it.
  put(kNewWorkspaceTarget,
      targetRecord(kNewWorkspaceTarget, "button", "New workspace", {"new workspace", "new app state tab", "new state tab"}));
  put(kSaveTabTarget, targetRecord(kSaveTabTarget, "button", "New workspace", {"save tab", "save app state tab"}));
  put(kSaveWorkspaceFileTarget, targetRecord(kSaveWorkspaceFileTarget, "button", "Save workspace state file",
                                             {"save workspace", "save state file", "save app state file"}));
  put(kLoadWorkspaceFileTarget, targetRecord(kLoadWorkspaceFileTarget, "button", "Load workspace state file",
                                             {"load workspace", "load state file", "load app state file"}));
  for (const AppStateTabLabel& tab : tabs) {
    // Without an id the key would be the bare prefix, shared by all such tabs.
    if (!tab.id || tab.id->empty()) continue;
    const std::string& id = *tab.id;
    const std::string& label = tab.label;
    put(kTabTargetPrefix + id, targetRecord(kTabTargetPrefix + id, "tab", label, {"workspace tab " + label, label}));
    put(kTabCloseTargetPrefix + id, targetRecord(kTabCloseTargetPrefix + id, "button", "Close " + label,
                                                 {"close workspace tab " + label, "close " + label}));
  }
  if (!store.pluginData.is_object()) store.pluginData = Json::object();
  store.pluginData[kTargetRegistryEntry] = std::move(registry);
}

void registerAppStateTargets(WorkspaceStore& store, const Json& labelledTabs) {
  std::vector<AppStateTabLabel> tabs;
  for (const auto& tab : labelledTabs) tabs.push_back({tabIdOf(tab), textOf(tab, "name")});
  registerAppStateTargets(store, tabs);
}

// --- snapshots and switching ---

Json snapshotAppStateTab(const WorkspaceStore& store, const WorkspacePlugins* plugins, const std::string& id,
                         const std::string& name) {
  Json snapshot = exportAppState(store);
  // Without a plugin host an empty array is written. It still counts as a plugin list when the tab
  // is loaded, so the starter mode is not consulted then.
  snapshot[kEnabledPluginIdsKey] = plugins ? Json(plugins->enabledPluginIds()) : Json::array();
  Json data = mapOf(snapshot, "pluginData");
  for (const auto& key : tabSnapshotExcludedKeys()) data.erase(key);
  snapshot["pluginData"] = std::move(data);
  // The marker would send a later switch down the minimal path, which leaves the collections and
  // most plugin data of this snapshot unread.
  snapshot.erase(kMinimalSnapshotKey);

  Json tab = Json::object();
  tab["id"] = id;
  if (const std::string clean = trimmed(name); !clean.empty()) tab["name"] = clean;
  tab["sourceFile"] = nullptr;
  tab["savedAt"] = isoUtc(now());
  tab["snapshot"] = std::move(snapshot);
  return tab;
}

std::optional<std::string> snapshotStarterMode(const Json& snapshot) {
  const Json* data = find(snapshot, "pluginData");
  if (!data || !data->is_object()) return std::nullopt;
  const Json* hub = find(*data, kStarterHubEntry);
  // When the hub entry is an object it decides alone: if it has no "selected", the result is none
  // and kStarterModeEntry is not tried.
  const Json* mode = hub && hub->is_object() ? find(*hub, "selected") : find(*data, kStarterModeEntry);
  if (!mode || mode->is_null()) return std::nullopt;
  std::string text = mode->is_string() ? mode->get<std::string>() : textForm(*mode);
  if (trimmed(text).empty()) return std::nullopt;
  return text;
}

// Keeps the first occurrence of each id, but takes the theme plugin's state from the live host
// instead of the snapshot. With the theme plugin enabled, the list a, b, a becomes a, b and the
// theme plugin; with it disabled, a snapshot that lists it does not turn it on.
std::vector<std::string> enabledIdsForTabSwitch(const Json& snapshotIds, const WorkspacePlugins& plugins) {
  std::vector<std::string> ids;
  for (const auto& element : snapshotIds) {
    std::string id = element.is_string() ? element.get<std::string>() : textForm(element);
    if (id == kTabThemePluginId || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(std::move(id));
  }
  if (plugins.isPluginEnabled(kTabThemePluginId)) ids.push_back(kTabThemePluginId);
  return ids;
}

QCoro::Task<> switchAppStateTab(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins,
                                std::string id) {
  if (!store) co_return;
  const Json tabs = readAppStateTabs(*store);
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Json& tab) { return tabIdOf(tab) == id; });
  if (it == tabs.end()) co_return;
  const Json* found = find(*it, "snapshot");
  // A tab without a snapshot object cannot be loaded, so the active id is left unchanged too.
  if (!found || !found->is_object()) co_return;
  const Json snapshot = *found;

  Json carried = Json::object();
  carried[kWorkspaceTabsKey] = tabsEntry(id, tabs);
  // A key with no live value is not carried, so on a full restore the snapshot's own value for it,
  // if there is one, remains.
  for (const auto& key : tabSwitchKeptKeys())
    if (const Json* value = find(store->pluginData, key)) carried[key] = *value;

  const Json* minimal = find(snapshot, kMinimalSnapshotKey);
  // Requires a real boolean true. The minimal path replaces the request and response but keeps the
  // live collections, the other plugin data and the set of enabled plugins.
  if (minimal && minimal->is_boolean() && minimal->get<bool>()) {
    Json data = store->pluginData;
    data[kWorkspaceTabsKey] = tabsEntry(id, tabs);
    store->pluginData = std::move(data);
    WorkspaceRevision::instance().raise();
    applyMinimalTabSnapshot(*store, snapshot);
    for (auto& [key, value] : carried.items()) store->pluginData[key] = value;
    store->notify();
    if (plugins) co_await plugins->rebuildAppDefinition();
    // The store may have been destroyed while the coroutine was suspended; QPointer then reads as
    // null.
    if (!store) co_return;
    scheduleShellSave(*store);
    co_return;
  }

  // A mode the table does not know fails here, while the live workspace is still untouched.
  const Json* listed = find(snapshot, kEnabledPluginIdsKey);
  // An explicit plugin list takes precedence, even an empty one; the starter mode is the fallback
  // for snapshots without it.
  const bool hasPluginList = listed && listed->is_array();
  const std::optional<std::string> mode = hasPluginList ? std::nullopt : snapshotStarterMode(snapshot);
  if (mode) requireKnownStarterMode(*mode);

  // The second option keeps the live collections, which all tabs therefore share; the snapshot's
  // own collections are not loaded.
  restoreFromAppState(*store, snapshot, RestoreOptions{carried, true});
  if (plugins) {
    if (hasPluginList)
      plugins->applyEnabledPluginIds(enabledIdsForTabSwitch(*listed, *plugins));
    else if (mode)
      co_await plugins->applyStarterMode(*mode);
    if (!store) co_return;
  }
  WorkspaceRevision::instance().raise();
  store->notify();
  if (plugins) {
    co_await plugins->rebuildAppDefinition();
    // Applying the plugin ids changes flags without writing the plugin store, so the new set has
    // to be saved separately.
    co_await plugins->savePlugins();
    if (!store) co_return;
  }
  scheduleShellSave(*store);
}

void restoreFromAppState(WorkspaceStore& store, const Json& state, const RestoreOptions& options) {
  std::vector<CollectionPtr> read;
  for (const auto& entry : listOf(state, "collections"))
    if (entry.is_object()) read.push_back(collectionFromJson(entry));
  // Both branches leave at least one collection, which the front() call below depends on.
  if (options.keepCollections) {
    if (store.collections.empty()) store.collections.push_back(newDefaultCollection());
  } else {
    store.collections = std::move(read);
    if (store.collections.empty()) store.collections.push_back(newDefaultCollection());
    repairCollectionIds(store);
  }

  const Json* activeId = find(state, "activeCollectionId");
  // The first collection is the fallback, used when the state names none or names one that the
  // store does not hold.
  store.activeCollection = store.collections.front();
  if (activeId && !activeId->is_null()) {
    const std::string wanted = activeId->is_string() ? activeId->get<std::string>() : textForm(*activeId);
    if (CollectionPtr match = findCollectionById(store, wanted)) store.activeCollection = match;
  }

  const Json* active = find(state, "activeRequest");
  if (active && active->is_object()) {
    if (options.keepCollections) {
      // This request is placed in no collection, so edits made in the tab do not alter the saved
      // request it came from.
      store.activeRequest = detachedRequest(*active);
    } else {
      RequestPtr incoming = requestFromJson(*active);
      // The fields are copied into the object the collection already holds, and that object
      // becomes active. Making the incoming copy active instead would leave two requests with one
      // id, and edits would miss the saved one.
      if (RequestPtr existing = findRequestById(store, incoming->id)) {
        existing->name = incoming->name;
        existing->method = incoming->method;
        existing->url = incoming->url;
        existing->headers = incoming->headers;
        existing->body = incoming->body;
        store.activeRequest = existing;
      } else {
        auto& requests = store.activeCollection->requests;
        // A request no collection knows is put first in the active collection, so that it belongs
        // to one.
        requests.insert(requests.begin(), incoming);
        store.activeRequest = incoming;
      }
    }
  } else {
    store.activeRequest = firstRequestOf(*store.activeCollection);
  }

  const Json* response = find(state, "response");
  store.response = response && response->is_object() ? responseFromJson(*response) : ResponseRecord{};

  Json data = mapOf(state, "pluginData");
  // An API key inside the incoming state is dropped instead of being loaded into the store.
  data.erase(kOpenAiApiKeyEntry);
  store.pluginData = std::move(data);
  store.stripStoreRuntimeKeys();
  // Preserved entries go in after the strip, so it does not touch them, and they override the
  // state's values under the same keys. Tab normalisation follows, so it works on the final tab
  // list.
  if (options.preserved && options.preserved->is_object())
    for (const auto& [key, value] : options.preserved->items()) store.pluginData[key] = value;
  normalizeAppStateTabs(store.pluginData);
  store.loading = false;
}

void applyMinimalTabSnapshot(WorkspaceStore& store, const Json& snapshot) {
  const Json* active = find(snapshot, "activeRequest");
  // Without a request in the snapshot the current one stays active, whereas the response is
  // replaced in either case, by an empty record if need be.
  if (active && active->is_object()) store.activeRequest = detachedRequest(*active);
  const Json* response = find(snapshot, "response");
  store.response = response && response->is_object() ? responseFromJson(*response) : ResponseRecord{};
  store.loading = false;
}

}  // namespace korvane
