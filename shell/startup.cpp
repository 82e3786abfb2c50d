#include "shell/startup.h"

#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QCoreApplication>

namespace korvane {

QCoro::Task<StartupServices> bootstrap(StartupSteps steps) {
  auto* store = new WorkspaceStore(QCoreApplication::instance());
  co_await steps.loadStore(store);
  // Only now: the quit flush writes whatever differs from the file, and a store still loading
  // would differ by everything it has not read yet.
  flushSavesOnQuit(*store);
  // Whatever of the load's own JSON the start did not take is let go once it is over, however it ends.
  struct LetGoOfLoadedJson {
    WorkspaceStore* store;
    ~LetGoOfLoadedJson() { store->collectionsAsLoaded = Json(); }
  } letGo{store};
  QObject* host = nullptr;
  if (steps.startHost) host = co_await steps.startHost(store);
  co_return StartupServices{store, host};
}

}  // namespace korvane
