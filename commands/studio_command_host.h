#pragma once
// The command and plugin host side of the studio's actions: the command router, the manager store,
// app definition rebuilds and the installed plugins.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

namespace korvane {

class StudioCommandHost {
 public:
  virtual ~StudioCommandHost() = default;

  // Runs a command through the router; fails with "Running commands is not available yet." without one.
  virtual QCoro::Task<Json> executeCommand(std::string command, Json args) = 0;
  // Copies the view's store into the plugin host's manager store before a command reads it.
  virtual void syncManagerStore() = 0;
  // A full rebuild of the app definition on its timer.
  virtual void scheduleAppRebuild() = 0;
  virtual QCoro::Task<> rebuildAppDefinition() = 0;
  virtual std::vector<std::string> sortedPluginIds() const = 0;
  // After "core.plugin.installFromSource": select the installed plugin and open the plugin lists.
  virtual void selectPluginAfterInstall(Json next, std::vector<std::string> newIds) = 0;
  // Hands an action to the plugin bus; false when no bus serves the studio (the caller says so).
  virtual QCoro::Task<bool> applyBusAction(Json action) = 0;
};

}  // namespace korvane
