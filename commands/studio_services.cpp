/*
 * Derives the services a chain runs on and gives actions shared steps for reaching the store,
 * saving and refreshing. Appending a debug line chains these steps and stops before the refresh if
 * the store vanishes during the save.
 */
#include "commands/studio_services.h"

#include "core/error.h"
#include "workspace/plugin_debug_log.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/feature_unavailable.h"

#include <QPointer>

namespace korvane {

StudioServicesPtr servicesWithOrigin(const StudioServicesPtr& services, ActionOrigin origin) {
  if (!origin.restricted()) return services;
  // Copies the pointers, not the objects behind them, so both sets share their parts until
  // rebindCopy replaces some.
  auto copy = std::make_shared<StudioServices>(*services);
  copy->origin = ActionOrigin{services->origin.page + origin.page, services->origin.replay + origin.replay};
  copy->chainDepth = 0;
  copy->queuedChainDepth = 0;
  // Comes after the origin is set, because the rebinder reads copy->origin to build the new parts.
  if (copy->rebindCopy) copy->rebindCopy(copy);
  return copy;
}

void reportNotAvailable(const StudioServicesPtr& services, const std::string& feature) {
  reportNotAvailable(*services->view, feature);
}

QCoro::Task<> runActionEntry(StudioServicesPtr services, ActionEntry entry, Json action) {
  co_await runActionEntry(services->families, entry, std::move(action));
}

WorkspaceStore& servicesStore(const StudioServices& services) {
  WorkspaceStore* store = services.view->store();
  if (!store) throw AppException(actionNotAvailableSentence("The workspace store"));
  return *store;
}

void refreshAfterAction(const StudioServices& services) {
  services.host->scheduleAppRebuild();
  services.view->scheduleRebuild();
}

QCoro::Task<bool> saveNowThenNotify(QPointer<WorkspaceStore> store) {
  if (!store) co_return false;
  co_await saveNow(*store);
  // The store can be destroyed while the save is awaited; the QPointer is then null.
  if (!store) co_return false;
  store->notify();
  co_return true;
}

QCoro::Task<> appendPluginDebugLog(StudioServicesPtr services, std::string line) {
  // With the store already gone, servicesStore throws here, before anything is written.
  QPointer<WorkspaceStore> store(&servicesStore(*services));
  // The entry notifies as it is written, so the console shows the line before the save completes.
  store->setPluginDataEntry(kPluginDebugLogsEntry, pluginDebugLogsWith(*store, line));
  if (!co_await saveNowThenNotify(store)) co_return;
  refreshAfterAction(*services);
}

}  // namespace korvane
