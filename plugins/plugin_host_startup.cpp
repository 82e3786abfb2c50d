#include "plugins/plugin_host_startup.h"

#include "shell/startup.h"
#include "plugins/builtin_plugin_sync.h"
#include "plugins/plugin_host.h"

#include <QPointer>

#include <vector>

namespace korvane {

// In its own file: the router's and the sync's headers cannot share one translation unit.
void attachCommandRouter(PluginHost& host);

namespace {

std::vector<std::function<void(PluginHost&)>>& setups() {
  static std::vector<std::function<void(PluginHost&)>> list;
  return list;
}

// Start-up creates the plugin host through this step.
const bool registeredWithStartup = [] {
  setPluginHostStarter(&startPluginHost);
  return true;
}();

}  // namespace

void addPluginHostSetup(std::function<void(PluginHost&)> setup) { setups().push_back(std::move(setup)); }

QCoro::Task<QObject*> startPluginHost(WorkspaceStore* store) {
  auto* host = new PluginHost(*store);
  // The command router runs plugin timers' commands; the built-in sync follows the start.
  attachCommandRouter(*host);
  host->setBackgroundSync([](PluginHost* started) { return refreshCriticalPluginsInBackground(started); });
  for (const auto& setup : setups()) setup(*host);
  QPointer<PluginHost> guard(host);
  try {
    co_await host->initPluginRuntime();
  } catch (...) {
    if (guard) {
      guard->disposePluginHost();
      guard->deleteLater();
    }
    throw;
  }
  co_return guard.data();
}

}  // namespace korvane
