/*
 * Carries out the toolbar's actions, some by editing plugin data in the store and others as
 * commands named by id. The shell's command members build their arguments and go through
 * runCommand, which picks the injected runner or the host's router. Members that show a notice
 * after waiting hold a QPointer to the shell, which may be destroyed in the meantime. The state
 * checks accept missing or wrongly typed data and fall back to a default.
 */
#include "shell/workspace_toolbar_actions.h"

#include "commands/host_command_context.h"
#include "commands/show_hide_ui_dialog.h"
#include "core/error.h"
#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"
#include "shell/workspace_shell.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

namespace korvane {
namespace {

constexpr char kNoHostSentence[] = "The plugin host is not available.";

}  // namespace

// A missing entry, a non-object or a value such as 1 or "true" all count as off.
bool isQaGridOn(const Json& pluginData) {
  const Json* entry = find(pluginData, "qaGridPlugin");
  const Json* enabled = entry && entry->is_object() ? find(*entry, "enabled") : nullptr;
  return enabled && enabled->is_boolean() && enabled->get<bool>();
}

bool hasHiddenTargets(const Json& pluginData) {
  const Json* hidden = find(pluginData, kHiddenTargetsEntry);
  return hidden && hidden->is_array() && !hidden->empty();
}

// Here the default is the other way round: once the plugin is enabled, only an explicit false in
// studioVisible hides the studio.
bool isThemeStudioVisible(const PluginHost& host) {
  const InstalledPluginPtr plugin = host.findPlugin(kThemePluginManifestId);
  if (!plugin || !plugin->enabled) return false;
  const Json* entry = find(host.store().pluginData, kThemePluginManifestId);
  if (!entry || !entry->is_object()) return true;
  const Json* visible = find(*entry, "studioVisible");
  return !(visible && visible->is_boolean() && !visible->get<bool>());
}

// --- store actions ---

void toggleQaGrid(WorkspaceStore& store, PluginHost* host) {
  Json entry = store.readPluginDataMap("qaGridPlugin");
  // The entry is wrapped under its key again so that isQaGridOn applies the same strict test; any
  // value but true is then switched on.
  const bool wasOn = isQaGridOn(Json{{"qaGridPlugin", entry}});
  entry["enabled"] = !wasOn;
  // Only switching off resets these fields; switching on keeps what the entry holds.
  if (wasOn) {
    entry["captureClicks"] = false;
    entry["hidden"] = Json::object();
    entry["lastClick"] = nullptr;
  }
  store.setPluginDataEntry("qaGridPlugin", std::move(entry));
  scheduleSave(store);
  // Without a live host the change is still stored and a save scheduled; only the rebuild is left
  // out.
  if (host && !host->isDisposed()) host->rebuildScheduler().scheduleAppRebuild();
}

QCoro::Task<> showAllHiddenTargets(QPointer<WorkspaceStore> store, QPointer<PluginHost> host) {
  co_await showAllHiddenUi(std::move(store), std::move(host));
}

// --- the shell's toolbar actions ---

QCoro::Task<Json> WorkspaceShell::runCommand(std::string commandId, Json args) {
  if (commandRunner_) {
    // The coroutine runs its own copy, so replacing commandRunner_ during the wait does not
    // destroy the callable in use.
    ShellCommandRunner runner = commandRunner_;
    co_return co_await runner(std::move(commandId), std::move(args));
  }
  // An injected runner needs no host, so this check comes after it. As this is a coroutine, the
  // caller gets the exception on awaiting the task.
  if (!host_ || host_->isDisposed()) throw AppException(kNoHostSentence);
  CommandRouter router = commandRouterFor(*host_);
  co_return co_await router.executeCommand(std::move(commandId), std::move(args));
}

// A count of 2 is sent as {"payload": {"columns": 2}}; the range is not checked here.
QCoro::Task<Json> WorkspaceShell::setWorkspaceColumns(int count) {
  return runCommand("core.layout.setColumns", Json{{"payload", Json{{"columns", count}}}});
}

QCoro::Task<Json> WorkspaceShell::runSaveCommand() { return runCommand("core.save", Json::object()); }

// A failed command leaves through the exception and shows no notice, unlike activateThemeStudio.
QCoro::Task<> WorkspaceShell::installSamplePlugins() {
  QPointer<WorkspaceShell> self(this);
  co_await runCommand("core.plugin.installSample", Json::object());
  if (self) self->showNotice(QString::fromUtf8(kSamplesInstalledNotice));
}

QCoro::Task<> WorkspaceShell::openHiddenTargetsDialog() {
  // The definition is copied: the dialog keeps the one it opened with while the host publishes others.
  co_await showHiddenTargetsDialog(QPointer<QWidget>(this), store_, host_, *definition_);
}

QCoro::Task<> WorkspaceShell::activateThemeStudio() {
  QPointer<WorkspaceShell> self(this);
  QString notice;
  try {
    co_await runCommand("core.plugin.activateTheme", Json::object());
    // Nothing of the shell may be touched after the wait until self is checked. The notice follows
    // the state the command left behind, not the command's result.
    if (!self) co_return;
    const bool visible = self->host_ && isThemeStudioVisible(*self->host_);
    notice = QString::fromUtf8(visible ? kThemeShownNotice : kThemeHiddenNotice);
  } catch (...) {
    notice = QString::fromUtf8(kThemeFailedNotice) + QString::fromStdString(currentErrorText());
  }
  // Success and failure both end here, and self is tested again because the handler can be reached
  // after the shell is gone.
  if (self) self->showNotice(notice);
}

}  // namespace korvane
