/*
 * Carries out what commands ask for by forwarding each call to the plugin host, its store, its
 * schedulers or its send pipeline. The host is held weakly because a command can still be running
 * when it is destroyed. Calls that need an answer or change the store then throw through host(),
 * while refreshes, rebuilds, sends and the command counters quietly do nothing. commandRouterFor
 * ties it together, making one router per host and registering it as the host's command executor.
 */
#include "commands/host_command_services.h"

#include "core/clock.h"
#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "plugins/builtin_plugin_sync.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"
#include "workspace/collection_additions.h"
#include "plugins/host_send_pipeline.h"
#include "requests/send_by_id.h"
#include "requests/send_pipeline.h"

namespace korvane {

namespace {

// Keeps a host's router alive as long as the host.
class RouterHolder : public QObject {
 public:
  // Being a child of the host gives the holder its lifetime and lets commandRouterFor find it
  // again among the host's children.
  RouterHolder(PluginHost& host, CommandRouter router) : QObject(&host), router(std::move(router)) {}
  CommandRouter router;
};

}  // namespace

HostCommandServices::HostCommandServices(PluginHost& host) : alive_(&host) {}

PluginHost& HostCommandServices::host() {
  if (!alive_) throw AppException(kPluginHostGone);
  return *alive_;
}

WorkspaceStore& HostCommandServices::store() { return host().store(); }

// Returns a copy of the two ids, so the caller keeps no reference into a registry that may change
// while a command awaits.
std::optional<CommandRegistryEntry> HostCommandServices::commandEntry(const std::string& commandId) {
  const auto& registry = host().commandRegistry();
  auto it = registry.find(commandId);
  if (it == registry.end()) return std::nullopt;
  return CommandRegistryEntry{it->second.commandId, it->second.pluginId};
}

std::vector<CommandPluginInfo> HostCommandServices::installedPlugins() {
  std::vector<CommandPluginInfo> plugins;
  for (const auto& plugin : host().installedPlugins()) {
    if (!plugin) continue;
    plugins.push_back(CommandPluginInfo{plugin->manifest.id, plugin->manifest.name, plugin->mainJs, plugin->enabled,
                                        plugin->manifest.permissions});
  }
  return plugins;
}

std::vector<std::string> HostCommandServices::builtInPluginIds() {
  return {host().builtInPluginIds.begin(), host().builtInPluginIds.end()};
}

QCoro::Task<> HostCommandServices::refreshCriticalPlugins() {
  if (!alive_) co_return;
  co_await korvane::refreshCriticalPlugins(alive_.data());
}

QCoro::Task<> HostCommandServices::rebuildAppDefinition() {
  if (!alive_) co_return;
  co_await alive_->rebuildAppDefinition();
}

void HostCommandServices::scheduleAppRebuild() {
  // A host can be disposed before it is destroyed, so a live pointer alone is not enough to
  // schedule work on it.
  if (alive_ && !alive_->isDisposed()) alive_->rebuildScheduler().scheduleAppRebuild();
}

void HostCommandServices::schedulePluginRefresh(const std::string& pluginId) {
  if (alive_ && !alive_->isDisposed()) alive_->rebuildScheduler().schedulePluginRefresh(pluginId);
}

// Must be paired with noteCommandFinished, or commandsInFlight stays above zero. Both ends stamp
// the time, so lastCommandAtMicros marks the latest start or finish.
void HostCommandServices::noteCommandStarted() {
  if (!alive_) return;
  ++alive_->commandsInFlight;
  alive_->lastCommandAtMicros = nowMicros();
}

void HostCommandServices::noteCommandFinished() {
  if (!alive_) return;
  --alive_->commandsInFlight;
  alive_->lastCommandAtMicros = nowMicros();
}

bool HostCommandServices::isTestEnvironment() { return korvane::isTestEnvironment(); }

QCoro::Task<> HostCommandServices::ensurePluginModuleCached(QString key, QString source) {
  return korvane::ensurePluginModuleCached(std::move(key), std::move(source));
}

QCoro::Task<QString> HostCommandServices::evaluateScript(QString script, QString sourceUrl) {
  return korvane::evaluateScript(std::move(script), std::move(sourceUrl));
}

void HostCommandServices::scheduleSave() { korvane::scheduleSave(host().store()); }

// This is not a coroutine itself, so with the host gone it throws at the call, not when the task
// is awaited.
QCoro::Task<> HostCommandServices::saveNow() { return korvane::saveNow(host().store()); }

void HostCommandServices::addRequestToActiveCollection() { korvane::addRequestToActiveCollection(host().store()); }

void HostCommandServices::addDefaultCollection() { korvane::addDefaultCollection(host().store()); }

void HostCommandServices::addCollectionFromJson(Json collection) {
  korvane::addCollectionFromJson(host().store(), collection);
}

void HostCommandServices::scheduleSend() {
  if (alive_) sendPipelineFor(host()).scheduleSend();
}

QCoro::Task<> HostCommandServices::sendActiveRequest() {
  if (!alive_) co_return;
  co_await sendPipelineFor(host()).sendActiveRequest();
}

// Nothing is returned when the host is gone, so callers cannot take an empty result as proof that
// the request was sent.
QCoro::Task<std::optional<ResponseRecord>> HostCommandServices::sendRequestById(std::string requestId) {
  if (!alive_) co_return std::nullopt;
  co_return co_await korvane::sendRequestById(&host().store(), &sendHooksFor(host()), std::move(requestId));
}

Json HostCommandServices::buildBusState() {
  const Json bus = mapOf(host().store().pluginData, "pluginBus");
  // The result is built from exactly these three entries; anything else stored under "pluginBus"
  // is left out.
  return Json{{"variables", mapOf(bus, "variables")}, {"channels", mapOf(bus, "channels")}, {"trace", listOf(bus, "trace")}};
}

CommandRouter commandRouterFor(PluginHost& host) {
  for (QObject* child : host.children())
    if (auto* holder = dynamic_cast<RouterHolder*>(child)) return holder->router;
  CommandRouter router(std::make_shared<HostCommandServices>(host));
  new RouterHolder(host, router);
  // The executor keeps its own copy of the router. The services behind it point back at the host
  // only weakly, so this does not keep the host alive.
  host.setCommandExecutor([router](PluginHost*, QString commandId) {
    return router.executeCommand(commandId.toStdString());
  });
  return router;
}

}  // namespace korvane
