#pragma once
// Whole workspaces as files and the fresh start: "Save workspace state" writes the live workspace to a
// file the user picks, "Load workspace state" reads one back, and "New workspace" files the live
// workspace away as a tab and resets it to the REST starter.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;
class WorkspacePlugins;

constexpr char kSaveWorkspaceTitle[] = "Save workspace state";
constexpr char kProposedWorkspaceFile[] = "korvane-workspace-state.json";
constexpr char kWorkspaceSavedNotice[] = "Workspace state saved to ";
constexpr char kWorkspaceLoadedNotice[] = "Workspace state loaded from ";
constexpr char kWorkspaceFileNotObject[] = "Workspace state file must contain a JSON object.";
constexpr char kWorkspaceFileUnreadable[] = "Workspace state file could not be read: ";
constexpr char kWorkspaceFileNotJson[] = "Workspace state file is not valid JSON.";
// Follows the file's name: a file picked by mistake (a collection, say) replaces nothing.
constexpr char kNotAWorkspaceFile[] = " is not a workspace state file: it holds none of a workspace's fields.";
// Far above any saved workspace; the bound is kept while reading.
inline constexpr qint64 kMaxWorkspaceFileBytes = 256 * 1024 * 1024;
constexpr char kTabPluginsQuestion[] =
    "The workspace tabs in this file choose which plugins are enabled when you open them. "
    "Let them switch your installed plugins on and off?";

// The dialogs the workspace file actions open; the shell gives the platform's, tests give fakes.
class WorkspaceFileDialogs {
 public:
  virtual ~WorkspaceFileDialogs() = default;
  // A path to write, or nothing when cancelled. Only ".json" files are offered.
  virtual QCoro::Task<std::optional<std::string>> chooseSavePath(std::string title, std::string proposedName) = 0;
  // One file of any type to read, or nothing when cancelled.
  virtual QCoro::Task<std::optional<std::string>> chooseOpenPath() = 0;
  // A yes/no question; true only for yes.
  virtual QCoro::Task<bool> confirm(std::string question) = 0;
};

const std::vector<std::string>& restWorkspacePluginIds();
const std::vector<std::string>& workspaceResetKeptKeys();

// The notice to show, or nothing when the user cancelled. A failed write throws before any save.
QCoro::Task<std::optional<std::string>> saveWorkspaceStateFile(QPointer<WorkspaceStore> store,
                                                               std::shared_ptr<WorkspaceFileDialogs> dialogs);
// The notice to show, or nothing when cancelled. A file that cannot be read, is not JSON or is not an
// object throws before the workspace is touched. Tabs of the file that carry plugin lists keep them
// only when the user allows it; otherwise opening such a tab leaves the plugins' flags alone.
QCoro::Task<std::optional<std::string>> loadWorkspaceStateFile(QPointer<WorkspaceStore> store,
                                                               std::shared_ptr<WorkspaceFileDialogs> dialogs);

// The first step of "New workspace": the live workspace becomes a new active tab.
void saveCurrentWorkspaceAsTab(WorkspaceStore& store, const WorkspacePlugins* plugins);
// The second: the REST starter's plugins, plugin data and a fresh request; no tab active.
QCoro::Task<> resetToRestStarter(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins);
QCoro::Task<> newWorkspace(QPointer<WorkspaceStore> store, std::shared_ptr<WorkspacePlugins> plugins);

// The name of a new tab from the active request or the starter mode, and its id "state-<slug>-<µs>".
std::string newWorkspaceTabName(const WorkspaceStore& store, const Json& tabs);
std::string workspaceTabSlug(const std::string& name);

}  // namespace korvane
