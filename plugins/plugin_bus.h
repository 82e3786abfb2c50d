#pragma once
// The plugin bus as commands see it: the state handed to plugins, and the bus actions plugins answer
// with.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace korvane {

class PluginBus {
 public:
  virtual ~PluginBus() = default;

  // {variables, channels, trace}: the state plugins are given.
  virtual Json buildBusState() const = 0;
  // Applies one bus action for a plugin (none for the host's own actions); the bus state after it.
  virtual QCoro::Task<Json> applyBusAction(Json action, std::optional<std::string> pluginId) = 0;
};

}  // namespace korvane
