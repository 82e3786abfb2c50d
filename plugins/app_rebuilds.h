#pragma once
// How commands ask for the app definition to be rebuilt: at once, debounced as a whole or for one
// plugin, and the bookkeeping of running plugin commands that the debounces wait for. The plugin
// host serves it over its rebuild scheduler.

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

class AppRebuilds {
 public:
  virtual ~AppRebuilds() = default;

  virtual QCoro::Task<> rebuildAppDefinition() = 0;
  virtual void scheduleAppRebuild() = 0;
  virtual void schedulePluginRefresh(const std::string& pluginId) = 0;
  // One plugin command evaluation starts or ends; a rebuild waits while one runs or just ran.
  virtual void noteCommandStarted() = 0;
  virtual void noteCommandFinished() = 0;
};

}  // namespace korvane
