#include "shell/startup.h"

#include "workspace/save_scheduler.h"
#include "workspace/workspace_load.h"
#include "workspace/workspace_store.h"

#include <QCoreApplication>

namespace korvane {

namespace {

std::function<QCoro::Task<QObject*>(WorkspaceStore*)>& hostStarter() {
  static std::function<QCoro::Task<QObject*>(WorkspaceStore*)> starter;
  return starter;
}

QCoro::Task<> loadStoreStep(WorkspaceStore* store) { co_await loadWorkspaceState(*store); }

QCoro::Task<QObject*> noHostStep(WorkspaceStore*) { co_return nullptr; }

}  // namespace

void setPluginHostStarter(std::function<QCoro::Task<QObject*>(WorkspaceStore*)> starter) {
  hostStarter() = std::move(starter);
}

StartupSteps defaultStartupSteps() {
  StartupSteps steps;
  steps.loadStore = loadStoreStep;
  steps.startHost = hostStarter() ? hostStarter() : noHostStep;
  return steps;
}

QCoro::Task<StartupServices> bootstrap(StartupSteps steps) {
  auto* store = new WorkspaceStore(QCoreApplication::instance());
  co_await steps.loadStore(store);
  // Only now: the quit flush writes whatever differs from the file, and a store still loading
  // would differ by everything it has not read yet.
  flushSavesOnQuit(*store);
  QObject* host = nullptr;
  if (steps.startHost) host = co_await steps.startHost(store);
  co_return StartupServices{store, host};
}

}  // namespace korvane
