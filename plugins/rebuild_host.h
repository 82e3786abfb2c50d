#pragma once
// What the app definition rebuild, the refresh scheduling and the plugin timers need of the plugin
// host. The host implements it; tests give a small fake with the real JavaScript engine behind it.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// One installed plugin as the rebuild and the timers see it.
struct HostPlugin {
  std::string id;
  std::string name;        // the manifest name, used in log lines
  std::string source;      // the installed (normalised) source
  Json permissions = Json::array();
  bool enabled = false;
};

class RebuildHost {
 public:
  virtual ~RebuildHost() = default;

  virtual bool isDisposed() const = 0;
  // The installed plugins in plugin order (enabled first, priority ascending, name).
  virtual std::vector<HostPlugin> sortedPlugins() const = 0;

  // The store's plugin data map as it is now.
  virtual Json pluginData() const = 0;
  // The state snapshot of the store (plugin data view included).
  virtual Json stateSnapshot() const = 0;
  // The plugin bus state {variables, channels, trace}.
  virtual Json busState() const = 0;

  virtual Json appDefinition() const = 0;
  virtual void publishAppDefinition(Json definition) = 0;

  // One plugin script; the completion value's text. Fails as the worker does.
  virtual QCoro::Task<QString> evaluate(QString code, QString sourceUrl) = 0;
  // A command through the command router, with no payload.
  virtual QCoro::Task<Json> executeCommand(QString commandId) = 0;

  // Busy tests of the schedulers.
  virtual int commandsInFlight() const = 0;
  virtual std::optional<std::int64_t> lastCommandAtMicros() const = 0;
  virtual std::int64_t lastInteractionAtMicros() const = 0;
};

// The plugin data entry "uiRobotLastRun" is a map whose `status` text is "running".
bool isRobotRunActive(const Json& pluginData);

}  // namespace korvane
