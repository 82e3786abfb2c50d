/*
 * Moves a whole workspace between the live store and a user-chosen file, and starts a new
 * workspace after filing the current one as a tab. The file actions are coroutines that wait on
 * dialogs, so they hold the store through a QPointer and test it again after waiting. A load does
 * all its checks and asks its question before it touches the store, then restores, notifies and
 * saves. A new workspace is two ordered steps: snapshot the live state into the tab list, then
 * rebuild the plugin data from a list of kept keys, which includes that tab list.
 */
#include "workspace/workspace_files.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/slug.h"
#include "core/support_directory.h"
#include "core/user_file_reading.h"
#include "workspace/app_state.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/starter_modes.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include <QFile>
#include <QString>

#include <algorithm>

namespace korvane {
namespace {

// Splits at the last '/' only: "/home/me/a.json" gives "a.json", and a path without a slash comes
// back whole.
std::string fileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Whether any tab of the loaded plugin data carries a list of enabled plugins.
bool tabsCarryPluginLists(const Json& pluginData) {
  const Json* entry = find(pluginData, kWorkspaceTabsKey);
  const Json* tabs = entry ? find(*entry, "tabs") : nullptr;
  if (!tabs || !tabs->is_array()) return false;
  return std::any_of(tabs->begin(), tabs->end(), [](const Json& tab) {
    const Json* snapshot = find(tab, "snapshot");
    return snapshot && has(*snapshot, kEnabledPluginIdsKey);
  });
}

void dropTabPluginLists(Json& pluginData) {
  // The contains checks come first because indexing a mutable JSON object with a missing key would
  // insert it.
  Json* entry = pluginData.is_object() && pluginData.contains(kWorkspaceTabsKey) ? &pluginData[kWorkspaceTabsKey]
                                                                                : nullptr;
  if (!entry || !entry->is_object() || !entry->contains("tabs") || !(*entry)["tabs"].is_array()) return;
  for (auto& tab : (*entry)["tabs"])
    if (tab.is_object() && tab.contains("snapshot") && tab["snapshot"].is_object())
      tab["snapshot"].erase(kEnabledPluginIdsKey);
}

// Whether the top level holds any field of a saved workspace document.
bool holdsWorkspaceFields(const Json& document) {
  static const char* const fields[] = {"format",   "version", "exportedAt", "collections", "activeCollectionId",
                                       "activeRequest", "response", "loading", "pluginData"};
  // One field is enough, whatever its value: {"version": null} passes, {"name": "x"} does not.
  return std::any_of(std::begin(fields), std::end(fields), [&](const char* field) { return document.contains(field); });
}

}  // namespace

const std::vector<std::string>& restWorkspacePluginIds() {
  // Wider than the "rest" row of the starter mode table: it has all of that row's plugins and adds
  // the panel, hierarchy, studio and tab theme ones.
  static const std::vector<std::string> ids = {
      "draggable-panels-test-plugin",       "core-request-composer",      "request-tabs-plugin",
      "variable-importer-plugin",           "collection-import-hierarchy-plugin",
      "collection-export-hierarchy-plugin", "curl-code-samples-plugin",   "curl-import-plugin",
      "starter-app-studio",                 kTabThemePluginId};
  return ids;
}

// Plugin data under a key missing from this list is lost when resetToRestStarter runs, apart from
// the two entries it sets itself.
const std::vector<std::string>& workspaceResetKeptKeys() {
  static const std::vector<std::string> keys = {
      kWorkspaceTabsKey,   "runtimeAppStateSharedData",  kTabRunsEntry,        "uiRobot",
      "uiRobotLastRun",    "pendingUiRobotRun",          "runtimeInteractionRecorder",
      kTargetRegistryEntry, "pluginDebugLogs",           kTabThemePluginId,    "runtimeStyleRules",
      "runtimeNodeOverrides"};
  return keys;
}

QCoro::Task<std::optional<std::string>> saveWorkspaceStateFile(QPointer<WorkspaceStore> store,
                                                               std::shared_ptr<WorkspaceFileDialogs> dialogs) {
  const std::optional<std::string> path = co_await dialogs->chooseSavePath(kSaveWorkspaceTitle, kProposedWorkspaceFile);
  // A blank path counts as a cancel. The store is tested too, as it may have been destroyed while
  // the dialog was open.
  if (!store || !path || trimmed(*path).empty()) co_return std::nullopt;
  // Exported after the dialog closes, so the file holds the workspace as it is then, not as it was
  // when the dialog opened.
  const std::string text = dumpIndented(exportAppState(*store));
  co_await writeUtf8FileAsync(QString::fromStdString(*path), QByteArray::fromStdString(text));
  if (!store) co_return std::nullopt;
  co_await saveNow(*store);
  co_return std::string(kWorkspaceSavedNotice) + fileNameOf(*path);
}

QCoro::Task<std::optional<std::string>> loadWorkspaceStateFile(QPointer<WorkspaceStore> store,
                                                               std::shared_ptr<WorkspaceFileDialogs> dialogs) {
  const std::optional<std::string> path = co_await dialogs->chooseOpenPath();
  if (!store || !path) co_return std::nullopt;
  const QString file = QString::fromStdString(*path);
  const UserFileContent content = readUserFile(file, kMaxWorkspaceFileBytes);
  if (content.refusal != UserFileRefusal::none)
    throw AppException(kWorkspaceFileUnreadable + userFileRefusalText(file, kMaxWorkspaceFileBytes, content));
  const std::optional<Json> parsed = parseJson(std::string_view(content.bytes.constData(), content.bytes.size()));
  if (!parsed) throw AppException(kWorkspaceFileNotJson);
  if (!parsed->is_object()) throw AppException(kWorkspaceFileNotObject);
  if (!holdsWorkspaceFields(*parsed)) throw AppException(fileNameOf(*path) + kNotAWorkspaceFile);

  Json state = *parsed;
  // The question is asked only when a tab really carries a plugin list; other files load without
  // it.
  if (const Json* data = find(state, "pluginData"); data && tabsCarryPluginLists(*data)) {
    const bool allowed = co_await dialogs->confirm(kTabPluginsQuestion);
    if (!store) co_return std::nullopt;
    // Edits the copy in `state` before the restore, so refused lists never reach the store.
    if (!allowed) dropTabPluginLists(state["pluginData"]);
  }
  restoreFromAppState(*store, state);
  store->notify();
  WorkspaceRevision::instance().raise();
  co_await saveNow(*store);
  co_return std::string(kWorkspaceLoadedNotice) + fileNameOf(*path);
}

std::string workspaceTabSlug(const std::string& name) {
  std::string slug = asciiSlug(QString::fromStdString(name).toLower().toStdString());
  return slug.empty() ? "new-tab" : slug;
}

std::string newWorkspaceTabName(const WorkspaceStore& store, const Json& tabs) {
  std::string name = store.activeRequest ? trimmed(store.activeRequest->name) : std::string();
  const std::string lower = QString::fromStdString(name).toLower().toStdString();
  // These names, in any letter case, say nothing about the work, so they count as no name and the
  // starter mode decides.
  if (lower == "request" || lower == "new request") name.clear();
  if (!name.empty()) return name;

  std::string mode;
  const Json* hub = find(store.pluginData, kStarterHubEntry);
  // Once the hub entry is an object, only its "selected" counts; if that is missing, the mode
  // entry is not tried and the tab gets a numbered-style fallback from nextNewTabName.
  const Json* selected = hub && hub->is_object() ? find(*hub, "selected") : find(store.pluginData, kStarterModeEntry);
  if (selected && !selected->is_null()) mode = selected->is_string() ? selected->get<std::string>() : textForm(*selected);
  const std::string label = starterModeTabLabel(mode);
  return label.empty() ? nextNewTabName(tabs) : label;
}

void saveCurrentWorkspaceAsTab(WorkspaceStore& store, const WorkspacePlugins* plugins) {
  Json tabs = readAppStateTabs(store);
  const std::string name = newWorkspaceTabName(store, tabs);
  const std::string id = "state-" + workspaceTabSlug(name) + "-" + std::to_string(nowMicros());
  Json tab = snapshotAppStateTab(store, plugins, id, name);
  // An id already in the list has its tab replaced in place, so ids stay unique even if two saves
  // share a name and a microsecond.
  auto same = std::find_if(tabs.begin(), tabs.end(), [&](const Json& t) { return textOf(t, "id") == id; });
  if (same != tabs.end())
    *same = std::move(tab);
  else
    tabs.push_back(std::move(tab));
  storeAppStateTabs(store, std::move(tabs), id);
}

QCoro::Task<> resetToRestStarter(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins) {
  if (!store) co_return;
  // Remembered because the plugins are saved further down only if their flags changed; without a
  // plugin host it stays false.
  const bool changed = plugins && plugins->applyEnabledPluginIds(restWorkspacePluginIds());

  Json data = Json::object();
  // Kept keys that the old data lacks are not created.
  for (const auto& key : workspaceResetKeptKeys())
    if (const Json* value = find(store->pluginData, key)) data[key] = *value;
  data[kStarterModeEntry] = "rest";
  data["curlImport"] = Json{{"inline", true}};
  // Only the active mark is cleared; the tabs themselves stay, including one newWorkspace has just
  // filed.
  if (Json* tabs = data.contains(kWorkspaceTabsKey) ? &data[kWorkspaceTabsKey] : nullptr; tabs && tabs->is_object()) {
    (*tabs)["activeId"] = nullptr;
    (*tabs)["updatedAt"] = isoUtc(now());
    WorkspaceRevision::instance().raise();
  }
  store->pluginData = std::move(data);

  // Collections survive the reset. An empty list gets a default one because front() below needs an
  // element.
  if (store->collections.empty()) store->collections.push_back(newDefaultCollection());
  store->activeCollection = store->collections.front();
  store->activeRequest = newDefaultRequest();
  store->response = ResponseRecord{};
  store->loading = false;
  // Scheduled before the waits below, so the reset is already due to be saved even if a plugin
  // step throws.
  scheduleSave(*store);

  if (plugins) {
    co_await plugins->rebuildAppDefinition();
    if (changed) co_await plugins->savePlugins();
  }
  // The store may have gone during the plugin steps, so it is tested again before use.
  if (!store) co_return;
  store->notify();
}

QCoro::Task<> newWorkspace(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins) {
  if (!store) co_return;
  // Must run before the reset; the other way round the tab would capture the fresh starter and the
  // user's live state would be lost.
  saveCurrentWorkspaceAsTab(*store, plugins.get());
  co_await resetToRestStarter(store, plugins);
}

}  // namespace korvane
