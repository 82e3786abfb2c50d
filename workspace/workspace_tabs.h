#pragma once
// Workspace tabs: whole workspaces kept side by side in the plugin data entry runtimeAppStateTabs,
// each a snapshot of the workspace with its enabled plugins. Reading, labelling, storing and closing
// tabs, taking snapshots, switching to one, and the restore of an app-state map into the store.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;

constexpr char kWorkspaceTabsKey[] = "runtimeAppStateTabs";
constexpr char kTabRunsEntry[] = "appStateTabRuns";
constexpr char kEnabledPluginIdsKey[] = "enabledPluginIds";
constexpr char kMinimalSnapshotKey[] = "workspaceTabMinimal";
constexpr char kDetachedRequestPrefix[] = "workspace_request_";
constexpr char kTabThemePluginId[] = "live-theme-colour-picker-plugin";
constexpr char kTargetRegistryEntry[] = "uiTargetRegistry";

// The fixed shell target ids of the tab bar and the prefixes of the per-tab ones.
constexpr char kNewWorkspaceTarget[] = "appStateNewWorkspaceButton";
constexpr char kSaveTabTarget[] = "appStateSaveTabButton";
constexpr char kSaveWorkspaceFileTarget[] = "appStateSaveWorkspaceFileButton";
constexpr char kLoadWorkspaceFileTarget[] = "appStateLoadWorkspaceFileButton";
constexpr char kTabTargetPrefix[] = "appStateTab.";
constexpr char kTabCloseTargetPrefix[] = "appStateTabClose.";

// Plugin data keys a snapshot leaves out, and the live entries a switch carries over, in order.
const std::vector<std::string>& tabSnapshotExcludedKeys();
const std::vector<std::string>& tabSwitchKeptKeys();

// A process-wide counter raised on every change of the tab list or the active tab; the tab bar
// redraws on it.
class WorkspaceRevision : public QObject {
  Q_OBJECT
 public:
  static WorkspaceRevision& instance();
  int value() const { return value_; }
  void raise();
 signals:
  void changed(int value);

 private:
  int value_ = 0;
};

// What switching and resetting workspaces ask of the installed plugins; the plugin host serves it.
class WorkspacePlugins {
 public:
  virtual ~WorkspacePlugins() = default;
  // Manifest ids of the enabled plugins, in plugin order.
  virtual std::vector<std::string> enabledPluginIds() const = 0;
  virtual bool isPluginEnabled(const std::string& id) const = 0;
  // Every installed plugin is enabled exactly when its id is listed; the plugin list is published
  // again when a flag changed. Returns whether one did. The plugin store is not written.
  virtual bool applyEnabledPluginIds(const std::vector<std::string>& ids) = 0;
  virtual QCoro::Task<> applyStarterMode(std::string mode) = 0;
  virtual QCoro::Task<> rebuildAppDefinition() = 0;
  virtual QCoro::Task<> savePlugins() = 0;
};

// --- the tab list ---
Json readAppStateTabs(const WorkspaceStore& store);
std::optional<std::string> activeAppStateTabId(const WorkspaceStore& store);
std::string appStateTabLabel(const Json& tabs, const Json& tab);
Json labelAppStateTabs(const Json& tabs);
// A tab as its button and its targets show it. Reading these does not copy the tabs' snapshots,
// which a workspace of thousands of tabs would otherwise copy on every redraw of the bar.
struct AppStateTabLabel {
  std::optional<std::string> id;  // none when the tab has no id (or a null one)
  std::string label;
};
// The store's tabs with the labels labelAppStateTabs gives them, read in place.
std::vector<AppStateTabLabel> appStateTabLabels(const WorkspaceStore& store);
std::string nextNewTabName(const Json& tabs);
// Writes the labelled tabs with the active id (kept when it names a tab, else the first tab's),
// raises the revision, notifies and schedules the shell save.
void storeAppStateTabs(WorkspaceStore& store, Json tabs, std::optional<std::string> activeId);
// Removes a tab; closing the active one switches to its neighbour.
QCoro::Task<> closeAppStateTab(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins,
                               std::string id);
// A save 120 ms from now, or 3 s while the UI robot runs.
void scheduleShellSave(WorkspaceStore& store);

// --- the tab bar's targets ---
bool isAppStateTargetId(const std::string& key);
// Puts the tab bar's records into uiTargetRegistry in place: no notification, no save.
void registerAppStateTargets(WorkspaceStore& store, const std::vector<AppStateTabLabel>& tabs);
void registerAppStateTargets(WorkspaceStore& store, const Json& labelledTabs);

// --- snapshots and switching ---
Json snapshotAppStateTab(const WorkspaceStore& store, const WorkspacePlugins* plugins, const std::string& id,
                         const std::string& name);
// The starter mode a snapshot without a plugin list carries, if any (untrimmed).
std::optional<std::string> snapshotStarterMode(const Json& snapshot);
// Makes the tab active and loads its snapshot. A snapshot carrying an unknown starter mode fails
// with "Unknown starter mode: <mode>" before the live workspace is touched.
QCoro::Task<> switchAppStateTab(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins,
                                std::string id);
std::vector<std::string> enabledIdsForTabSwitch(const Json& snapshotIds, const WorkspacePlugins& plugins);

struct RestoreOptions {
  std::optional<Json> preserved;
  bool keepCollections = false;
};
// Loads an app-state map into the store; neither notifies nor saves.
void restoreFromAppState(WorkspaceStore& store, const Json& state, const RestoreOptions& options = {});
void applyMinimalTabSnapshot(WorkspaceStore& store, const Json& snapshot);

}  // namespace korvane
