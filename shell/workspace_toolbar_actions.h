#pragma once
// What the workspace shell's toolbar does: the store actions behind the QA grid and hidden-target
// buttons, the state the toolbar reads, and the notices its command buttons show. The commands
// themselves are WorkspaceShell members (defined beside these), run through the host's router.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <functional>
#include <string>

namespace korvane {

class PluginHost;
class WorkspaceStore;

constexpr char kThemePluginManifestId[] = "live-theme-colour-picker-plugin";

constexpr char kThemeShownNotice[] = "Theme Studio shown";
constexpr char kThemeHiddenNotice[] = "Theme Studio hidden \u2014 theme remains active";
constexpr char kThemeFailedNotice[] = "Could not activate theme plugin: ";
constexpr char kSamplesInstalledNotice[] = "Sample plugins installed";

// `qaGridPlugin`.enabled is exactly true.
bool isQaGridOn(const Json& pluginData);
// `runtimeHiddenTargets` is a non-empty list.
bool hasHiddenTargets(const Json& pluginData);
// The theme plugin is installed and enabled, and its studio is not switched off in its data entry.
bool isThemeStudioVisible(const PluginHost& host);

// Flips `qaGridPlugin`.enabled (clearing the click capture when it turns off), notifies, and asks the
// host for a debounced rebuild, and schedules a save so the grid's state outlives the run.
void toggleQaGrid(WorkspaceStore& store, PluginHost* host);
// Empties `runtimeHiddenTargets`, saves, notifies again and rebuilds the app definition. A store or
// host gone during the save ends it there.
QCoro::Task<> showAllHiddenTargets(QPointer<WorkspaceStore> store, QPointer<PluginHost> host);

// Runs one command for the shell's toolbar; the plugin host's router unless a test sets another.
using ShellCommandRunner = std::function<QCoro::Task<Json>(std::string commandId, Json args)>;

}  // namespace korvane
