#pragma once
// The plugin host: the one long-lived service that owns a workspace's installed plugins, the command
// registry and the current app definition. Start-up constructs it on the loaded store and awaits
// `initPluginRuntime`; the application root disposes it. The rebuild, its scheduling and the plugin
// timers are owned here and reach the host through its RebuildHost view. Commands reach it as their
// PluginCatalog and AppRebuilds.

#include "core/json.h"
#include "plugins/app_rebuilds.h"
#include "plugins/plugin_catalog.h"
#include "core/shared_result.h"
#include "plugins/plugin_records.h"
#include "plugins/rebuild_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;
class CommandWorker;
class RebuildHost;
class AppDefinitionRebuild;
class RebuildScheduler;
class PluginTimers;

inline constexpr const char* kPluginStoreFileName = "plugins.json";
inline constexpr const char* kPluginsPreferenceName = "plugins";
inline constexpr const char* kStoredListNotArray = "Stored plugin list is not a JSON array.";

using CommandRegistry = std::map<std::string, PluginCommandEntry>;

class PluginHost : public QObject, public PluginCatalog, public AppRebuilds {
  Q_OBJECT
 public:
  // initPluginHost: sets the fields and the default app definition; starts nothing.
  explicit PluginHost(WorkspaceStore& store, QObject* parent = nullptr);
  ~PluginHost() override;

  // The start: stored plugins loaded and their commands registered, one rebuild, the timers
  // registered; then the background built-in sync is started without waiting for it.
  QCoro::Task<> initPluginRuntime();
  QCoro::Task<> loadPlugins();
  // Safe to call twice. Nothing of the host fires afterwards.
  void disposePluginHost();
  bool isDisposed() const { return disposed_; }

  WorkspaceStore& store() const { return store_; }

  // Installed plugins, in install order (the order saved to plugins.json).
  std::vector<InstalledPluginPtr>& installedPlugins() { return installedPlugins_; }
  const std::vector<InstalledPluginPtr>& installedPlugins() const { return installedPlugins_; }
  // A new list in plugin order; records are shared, so an enabled flag changed later shows.
  std::vector<InstalledPluginPtr> sortedPlugins() const;
  InstalledPluginPtr findPlugin(const std::string& pluginId) const;  // by trimmed id

  // Ids of the plugins that the last built-in sync found in the asset bundle.
  std::set<std::string> builtInPluginIds;

  // --- what commands read of the plugins ---
  std::optional<CommandRegistryEntry> commandEntry(const std::string& commandId) const override;
  std::vector<CommandPluginInfo> installedPluginInfos() const override;
  std::vector<std::string> builtInIds() const override;
  // One built-in plugin sync from the bundled assets.
  QCoro::Task<> refreshCriticalPlugins() override;

  // --- the current app definition (starts as the default definition) ---
  // One read-only definition, shared with whoever shows it (the application root, the shell) rather
  // than copied; a publication replaces it whole.
  // A rebuild keeps the definition's state snapshot and plugin data outside it (see kOutsideValuesKey):
  // what is shown needs neither; appDefinitionForPlugins gives the definition whole.
  const Json& appDefinition() const { return *appDefinition_; }
  std::shared_ptr<const Json> sharedAppDefinition() const { return appDefinition_; }
  void publishAppDefinition(Json definition, OutsideHostValues outside = {});
  // The definition as plugin code is handed it: its state snapshot and shared places filled in.
  Json appDefinitionForPlugins() const;
  // One full rebuild through every enabled plugin's transform.
  QCoro::Task<> rebuildAppDefinition() override;
  // The rebuild scheduler's debounces; nothing after disposal.
  void scheduleAppRebuild() override;
  void schedulePluginRefresh(const std::string& pluginId) override;
  // commandsInFlight and lastCommandAtMicros, around one plugin command evaluation.
  void noteCommandStarted() override;
  void noteCommandFinished() override;

  // --- the command registry, always replaced as a whole ---
  const CommandRegistry& commandRegistry() const { return commandRegistry_; }
  void setCommandRegistry(CommandRegistry registry);
  void clearCommandRegistry() { setCommandRegistry({}); }
  void removeCommandsOf(const std::string& pluginId);
  // Adds or replaces the entries of the plugin's exported commands; never fails (failures are logged).
  QCoro::Task<> registerPluginCommands(InstalledPluginPtr plugin);
  // Clears the registry and registers every installed plugin in installed-list order.
  QCoro::Task<> registerAllPluginCommands();

  // --- the plugin store ---
  QString pluginStoreFile() const;  // <support directory>/plugins.json; creates the directory
  QCoro::Task<> savePlugins();
  QCoro::Task<> writePluginStoreFile(QString text);
  QCoro::Task<std::optional<QString>> readPluginStore();
  QString encodeInstalledPlugins() const;

  // Stops the registered plugin timers (their entries stay).
  void cancelRegisteredTimers();

  // Publishes sortedPlugins to the plugin list (dropped after disposal).
  void publishPluginList();

  // --- where the host's plugin scripts run ---
  // The command worker of this host's scripts: the shared one unless a host that only tries a plugin
  // out gives it a scratch worker of its own (not owned; the shared one again once it is gone).
  void setScriptWorker(CommandWorker* worker) { scriptWorker_ = worker; }
  CommandWorker& scriptWorker() const;
  // One plugin script of this host, as evaluateScript runs it, on the host's worker.
  QCoro::Task<QString> evaluatePluginScript(ScriptRun run);
  QCoro::Task<QString> evaluatePluginScript(QString code, QString sourceUrl);

  // --- the pieces that run plugins on the host's behalf ---
  RebuildHost& rebuildHost();
  AppDefinitionRebuild& appRebuild() { return *rebuild_; }
  RebuildScheduler& rebuildScheduler() { return *scheduler_; }
  PluginTimers& pluginTimers() { return *timers_; }

  // The command router runs commands for timers; set by whoever owns the router.
  using CommandExecutor = std::function<QCoro::Task<Json>(PluginHost*, QString)>;
  void setCommandExecutor(CommandExecutor executor) { commandExecutor_ = std::move(executor); }
  QCoro::Task<Json> executeCommand(QString commandId);

  // The built-in plugin sync, started (not awaited) at the end of the start.
  using BackgroundSync = std::function<QCoro::Task<>(PluginHost*)>;
  void setBackgroundSync(BackgroundSync sync) { backgroundSync_ = std::move(sync); }

  // Plugin commands running in the engine and when one last started or ended (the schedulers read them).
  int commandsInFlight = 0;
  std::optional<std::int64_t> lastCommandAtMicros;

  int instanceNumber() const { return instanceNumber_; }

 signals:
  void appDefinitionChanged();
  void commandRegistryChanged();
  void pluginListChanged(const std::vector<korvane::InstalledPluginPtr>& plugins);
  // A plugin was set aside for the session; the text is the notice to show.
  void pluginQuarantined(const QString& notice);

 private:
  class RebuildView;
  void keepUnreadableCopy(const QByteArray& content);

  WorkspaceStore& store_;
  std::vector<InstalledPluginPtr> installedPlugins_;
  std::shared_ptr<const Json> appDefinition_;
  OutsideHostValues outsideValues_;  // what the definition shows of the host's values, kept outside it
  CommandRegistry commandRegistry_;
  std::shared_ptr<SharedResult<>> saveChain_;  // the last save step asked for
  bool disposed_ = false;
  bool pluginListClosed_ = false;
  int instanceNumber_ = 0;
  CommandExecutor commandExecutor_;
  BackgroundSync backgroundSync_;
  QPointer<CommandWorker> scriptWorker_;
  std::unique_ptr<RebuildView> view_;
  std::unique_ptr<AppDefinitionRebuild> rebuild_;
  std::unique_ptr<RebuildScheduler> scheduler_;
  std::unique_ptr<PluginTimers> timers_;
};

inline constexpr const char* kCommandIdRule = "^[a-zA-Z0-9._:-]{1,120}$";
bool isSafeCommandId(const std::string& trimmedId);

// The tail of the registration script (exposed for tests).
QString commandRegistrationScript(const std::string& mainJs);

}  // namespace korvane
