/*
 * Keeps one workspace's plugin state and lends it to the rebuild, the scheduler and the timers
 * through RebuildView, an adapter that reads the host's fields live. Start-up loads the stored
 * plugins, registers their commands and rebuilds the definition; publishing a definition replaces
 * it whole and then signals. The disposed_ flag is the common off switch, reported by the view and
 * tested before new rebuilds are started or scheduled. Coroutines that touch the host after an
 * await hold a QPointer to it, since it may be destroyed while they are suspended.
 */
#include "plugins/plugin_host.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/builtin_plugin_sync.h"
#include "plugins/js_worker.h"
#include "plugins/last_interaction.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_timers.h"
#include "plugins/rebuild_host.h"
#include "plugins/rebuild_scheduler.h"
#include "plugins/app_definition.h"
#include "requests/http_variables.h"
#include "workspace/records.h"

namespace korvane {

namespace {
// Counts the hosts ever constructed, not those alive: the first gets number 1 and destruction
// gives no number back.
int hostInstances = 0;
}

// What the rebuild, the schedulers and the timers see of the host.
class PluginHost::RebuildView : public RebuildHost {
 public:
  explicit RebuildView(PluginHost& host) : host_(host) {}

  bool isDisposed() const override { return host_.disposed_; }

  // Disabled plugins are included with their flag, so the caller has to filter. Each call builds
  // new records, and a flag changed later does not show in a list already handed out.
  std::vector<HostPlugin> sortedPlugins() const override {
    std::vector<HostPlugin> out;
    for (const auto& plugin : host_.sortedPlugins()) {
      HostPlugin view;
      view.id = plugin->manifest.id;
      view.name = plugin->manifest.name;
      view.source = plugin->mainJs;
      view.permissions = plugin->manifest.permissions;
      view.enabled = plugin->enabled;
      out.push_back(std::move(view));
    }
    return out;
  }

  // A reference into the store, not a copy: it shows later changes.
  const Json& pluginData() const override { return host_.store_.pluginData; }

  Json stateSnapshot() const override { return snapshotWith(host_.store_.pluginData); }
  Json stateSnapshotWithoutPluginData() const override {
    // The empty object spares writing plugin data that would be erased at once. What remains must
    // be the five fields isCurrentStateSnapshot asks for.
    Json snapshot = snapshotWith(Json::object());
    snapshot.erase("pluginData");
    return snapshot;
  }

  bool isCurrentStateSnapshot(const Json& snapshot) const override {
    const WorkspaceStore& store = host_.store_;
    const Json* collections = find(snapshot, "collections");
    const Json* collectionId = find(snapshot, "activeCollectionId");
    const Json* request = find(snapshot, "activeRequest");
    const Json* response = find(snapshot, "response");
    const Json* loading = find(snapshot, "loading");
    // Exactly these five keys are accepted. A snapshot that still holds pluginData has a sixth and
    // so never counts as current.
    if (!collections || !collectionId || !request || !response || !loading || snapshot.size() != 5) return false;
    // The && chain stops at the first difference, so the flag and the id are compared before the
    // request, the response and, last, all the collections. With nothing active, the snapshot must
    // hold null there.
    return *loading == store.loading &&
           (store.activeCollection ? *collectionId == store.activeCollection->id : collectionId->is_null()) &&
           (store.activeRequest ? requestEqualsJson(*store.activeRequest, *request) : request->is_null()) &&
           *response == responseToJson(store.response) && collectionsEqualJson(store.collections, *collections);
  }

  Json busState() const override { return busStateFromPluginData(host_.store_.pluginData); }

  Json appDefinition() const override {
    // Filling in works on a copy, because the published definition is shared and read-only. Unlike
    // appDefinitionForPlugins, this leaves the shared places unexpanded.
    Json definition = *host_.appDefinition_;
    fillOutsideValues(definition, host_.outsideValues_);
    return definition;
  }
  void publishAppDefinition(Json definition) override { host_.publishAppDefinition(std::move(definition)); }
  void publishAppDefinition(Json definition, OutsideHostValues outside) override {
    host_.publishAppDefinition(std::move(definition), std::move(outside));
  }
  // No signal is emitted here: the definition being shown stays the same object, and only the
  // values kept beside it change.
  void replaceOutsideValues(OutsideHostValues outside) override { host_.outsideValues_ = std::move(outside); }

  QCoro::Task<QString> evaluate(QString code, QString sourceUrl) override {
    return host_.evaluatePluginScript(std::move(code), std::move(sourceUrl));
  }
  QCoro::Task<QString> evaluateRun(ScriptRun run) override { return host_.evaluatePluginScript(std::move(run)); }
  QCoro::Task<Json> executeCommand(QString commandId) override { return host_.executeCommand(std::move(commandId)); }

  int commandsInFlight() const override { return host_.commandsInFlight; }
  std::optional<std::int64_t> lastCommandAtMicros() const override { return host_.lastCommandAtMicros; }
  // The korvane:: qualifier is needed: without it the call would find this member and recurse
  // without end.
  std::int64_t lastInteractionAtMicros() const override { return korvane::lastInteractionAtMicros(); }

 private:
  Json snapshotWith(const Json& pluginData) const {
    WorkspaceStore& store = host_.store_;
    // A missing collection or request is written as null rather than left out, which
    // isCurrentStateSnapshot relies on when it requires every key.
    return stateSnapshotForPlugins(takeCollectionsJson(store),
                                   store.activeCollection ? Json(store.activeCollection->id) : Json(nullptr),
                                   store.activeRequest ? requestToJson(*store.activeRequest) : Json(nullptr),
                                   responseToJson(store.response), store.loading, pluginData);
  }

  PluginHost& host_;
};

PluginHost::PluginHost(WorkspaceStore& store, QObject* parent)
    : QObject(parent),
      store_(store),
      appDefinition_(std::make_shared<const Json>(defaultAppDefinition())),
      instanceNumber_(++hostInstances) {
  // The order matters: the rebuild is given the view, and the scheduler and timers are given both,
  // so each must exist before the next is made.
  view_ = std::make_unique<RebuildView>(*this);
  rebuild_ = std::make_unique<AppDefinitionRebuild>(*view_);
  scheduler_ = std::make_unique<RebuildScheduler>(*view_, *rebuild_);
  timers_ = std::make_unique<PluginTimers>(*view_, *rebuild_);
  connect(&rebuild_->quarantine(), &PluginQuarantine::pluginQuarantined, this,
          [this](const QString&, const QString& notice) {
            if (!disposed_) emit pluginQuarantined(notice);
          });
  // Every publication brings the timers of the enabled plugins in line.
  QPointer<PluginTimers> timers = timers_.get();
  // The callback is held by the rebuild, which outlives the timers in the destructor; the QPointer
  // then reads null instead of dangling. The sync is detached, so a publication does not wait for
  // it.
  rebuild_->setAfterPublish([timers] {
    if (timers) startDetached(timers->syncPluginTimers(), QStringLiteral("plugin timer sync"));
  });
}

PluginHost::~PluginHost() {
  // Disposing first stops the scheduler and timers while everything they refer to still exists.
  disposePluginHost();
  // The timers and schedulers refer to the rebuild and the view: release them first.
  timers_.reset();
  scheduler_.reset();
  rebuild_.reset();
}

RebuildHost& PluginHost::rebuildHost() { return *view_; }

CommandWorker& PluginHost::scriptWorker() const { return scriptWorker_ ? *scriptWorker_ : CommandWorker::shared(); }

QCoro::Task<QString> PluginHost::evaluatePluginScript(ScriptRun run) {
  return evaluateScriptOn(scriptWorker(), std::move(run));
}

QCoro::Task<QString> PluginHost::evaluatePluginScript(QString code, QString sourceUrl) {
  ScriptRun run;
  run.code = std::move(code);
  run.sourceUrl = std::move(sourceUrl);
  return evaluatePluginScript(std::move(run));
}

std::vector<InstalledPluginPtr> PluginHost::sortedPlugins() const { return sortPlugins(installedPlugins_); }

InstalledPluginPtr PluginHost::findPlugin(const std::string& pluginId) const {
  // Both sides are brought to canonical form before comparing. The first match in install order is
  // returned, or null when there is none.
  const std::string id = canonicalPluginId(pluginId);
  for (const auto& plugin : installedPlugins_)
    if (canonicalPluginId(plugin->manifest.id) == id) return plugin;
  return nullptr;
}

void PluginHost::publishAppDefinition(Json definition, OutsideHostValues outside) {
  // A definition with the host's values in it keeps none outside.
  if (!definition.is_object() || !definition.contains(kOutsideValuesKey)) outside = {};
  // Whoever holds the earlier definition through sharedAppDefinition keeps it alive and unchanged;
  // only the host's pointer moves on.
  appDefinition_ = std::make_shared<const Json>(std::move(definition));
  outsideValues_ = std::move(outside);
  // Emitted after both fields are set, so a slot that reads the host finds a definition and
  // outside values that belong together.
  emit appDefinitionChanged();
}

Json PluginHost::appDefinitionForPlugins() const {
  // Each call copies the whole definition, so appDefinition() is the cheaper choice where the
  // host's values are not needed.
  Json definition = *appDefinition_;
  fillOutsideValues(definition, outsideValues_);
  expandSharedHostValues(definition);
  return definition;
}

QCoro::Task<> PluginHost::rebuildAppDefinition() {
  if (disposed_) co_return;
  co_await rebuild_->rebuildAppDefinition();
}

void PluginHost::scheduleAppRebuild() {
  if (!disposed_) scheduler_->scheduleAppRebuild();
}

void PluginHost::schedulePluginRefresh(const std::string& pluginId) {
  if (!disposed_) scheduler_->schedulePluginRefresh(pluginId);
}

void PluginHost::noteCommandStarted() {
  // Each start needs one matching finish, also when the command fails, or the count stays above
  // zero. Two overlapping commands take it through 1, 2, 1 and 0, and the time is stamped at each
  // step.
  ++commandsInFlight;
  lastCommandAtMicros = nowMicros();
}

void PluginHost::noteCommandFinished() {
  --commandsInFlight;
  lastCommandAtMicros = nowMicros();
}

std::optional<CommandRegistryEntry> PluginHost::commandEntry(const std::string& commandId) const {
  auto it = commandRegistry_.find(commandId);
  if (it == commandRegistry_.end()) return std::nullopt;
  // A copy is returned because the registry may be replaced while the caller still uses the entry.
  return CommandRegistryEntry{it->second.commandId, it->second.pluginId};
}

std::vector<CommandPluginInfo> PluginHost::installedPluginInfos() const {
  std::vector<CommandPluginInfo> plugins;
  for (const auto& plugin : installedPlugins_) {
    // Null records are skipped; disabled plugins are listed with their flag.
    if (!plugin) continue;
    plugins.push_back(CommandPluginInfo{plugin->manifest.id, plugin->manifest.name, plugin->mainJs, plugin->enabled,
                                        plugin->manifest.permissions});
  }
  return plugins;
}

// The ids come from a std::set, so the list is sorted and free of duplicates.
std::vector<std::string> PluginHost::builtInIds() const { return {builtInPluginIds.begin(), builtInPluginIds.end()}; }

QCoro::Task<> PluginHost::refreshCriticalPlugins() { return korvane::refreshCriticalPlugins(this); }

void PluginHost::setCommandRegistry(CommandRegistry registry) {
  commandRegistry_ = std::move(registry);
  emit commandRegistryChanged();
}

void PluginHost::removeCommandsOf(const std::string& pluginId) {
  const std::string id = canonicalPluginId(pluginId);
  CommandRegistry copy = commandRegistry_;
  // The stored plugin id is compared as it stands, so entries must be registered under the
  // canonical id; loadPlugins sets that before registering.
  std::erase_if(copy, [&](const auto& entry) { return entry.second.pluginId == id; });
  setCommandRegistry(std::move(copy));
}

QCoro::Task<> PluginHost::registerAllPluginCommands() {
  QPointer<PluginHost> self(this);
  clearCommandRegistry();
  // The list is copied because the installed plugins may change during an await, which would
  // invalidate iterators into the member. The shared pointers keep the records alive.
  const auto plugins = installedPlugins_;
  for (const auto& plugin : plugins) {
    co_await registerPluginCommands(plugin);
    if (!self) co_return;
  }
}

void PluginHost::cancelRegisteredTimers() {
  if (timers_) timers_->cancelRegisteredTimers();
}

void PluginHost::publishPluginList() {
  if (pluginListClosed_) return;
  emit pluginListChanged(sortedPlugins());
}

QCoro::Task<Json> PluginHost::executeCommand(QString commandId) {
  // Without an executor every command is reported as not found, whatever its id.
  if (!commandExecutor_) throw AppException("Command not found: " + commandId.toStdString());
  co_return co_await commandExecutor_(this, std::move(commandId));
}

QCoro::Task<> PluginHost::initPluginRuntime() {
  QPointer<PluginHost> self(this);
  // If loading throws, the exception leaves here, and neither the timers nor the background sync
  // is started.
  co_await loadPlugins();
  if (!self) co_return;
  co_await timers_->registerPluginTimers();
  if (!self || disposed_) co_return;
  if (backgroundSync_) startDetached(backgroundSync_(this), QStringLiteral("built-in plugin sync"));
}

QCoro::Task<> PluginHost::loadPlugins() {
  QPointer<PluginHost> self(this);
  const std::optional<QString> stored = co_await readPluginStore();
  // Nothing stored ends the load quietly: no rebuild runs, no list is published, and the present
  // definition stays.
  if (!self || !stored) co_return;

  const auto decoded = parseJson(stored->toStdString());
  // Checked before the list is cleared, so a damaged store leaves the plugins already in memory as
  // they were.
  if (!decoded || !decoded->is_array()) throw AppException(std::string(kStoredListNotArray));

  installedPlugins_.clear();
  bool skipped = false;
  int index = 0;
  for (const Json& entry : *decoded) {
    // Counted before decoding, so the logged number is the entry's place in the stored list from
    // 1, skipped entries included.
    ++index;
    InstalledPluginPtr plugin;
    try {
      plugin = std::make_shared<InstalledPlugin>(installedPluginFromJson(entry));
    } catch (...) {
      // One unreadable entry costs only itself; a copy of the stored text is kept below.
      logLine(QStringLiteral("Skipping unreadable stored plugin #%1: %2")
                  .arg(index)
                  .arg(QString::fromStdString(currentErrorText())));
      skipped = true;
      continue;
    }
    // The id is made canonical before the plugin joins the list and registers, so the registration
    // is handed the same id that lookups compare with.
    plugin->manifest.id = canonicalPluginId(plugin->manifest.id);
    installedPlugins_.push_back(plugin);
    co_await registerPluginCommands(plugin);
    if (!self) co_return;
  }
  // One copy of the whole text is asked for, however many entries were skipped, and before the
  // rebuild is awaited, during which the host may be destroyed.
  if (skipped) keepUnreadableCopy(stored->toUtf8());

  co_await rebuildAppDefinition();
  if (!self) co_return;
  publishPluginList();
}

void PluginHost::disposePluginHost() {
  if (disposed_) return;
  // Set before the pieces are disposed, so whatever they ask through the view meanwhile already
  // sees a disposed host.
  disposed_ = true;
  if (scheduler_) scheduler_->dispose();
  if (timers_) timers_->dispose();
  pluginListClosed_ = true;
  // Publishing a definition or replacing the registry emits without testing disposed_, so cutting
  // the receivers is what silences those signals. The null arguments match every receiver and slot
  // of the named signal; other signals, such as destroyed, stay connected.
  disconnect(this, &PluginHost::appDefinitionChanged, nullptr, nullptr);
  disconnect(this, &PluginHost::commandRegistryChanged, nullptr, nullptr);
  disconnect(this, &PluginHost::pluginListChanged, nullptr, nullptr);
  disconnect(this, &PluginHost::pluginQuarantined, nullptr, nullptr);
}

}  // namespace korvane
