#pragma once
// What the app definition rebuild, the refresh scheduling and the plugin timers need of the plugin
// host. The host implements it; tests give a small fake with the real JavaScript engine behind it.

#include "core/json.h"
#include "plugins/js_worker.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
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

// A definition published with its state snapshot outside it holds, in place of the snapshot, a map
// with the snapshot's plugin data view only, and this member says so. Filling it in puts the snapshot
// (copied, its plugin data view last) in that place and drops the member; without a snapshot the
// place keeps the map it holds.
inline constexpr const char* kOutsideStateKey = "__hostStateOutside";
void fillOutsideState(Json& definition, const Json* state);

class RebuildHost {
 public:
  virtual ~RebuildHost() = default;

  virtual bool isDisposed() const = 0;
  // The installed plugins in plugin order (enabled first, priority ascending, name).
  virtual std::vector<HostPlugin> sortedPlugins() const = 0;

  // The store's plugin data map as it is now (read it before the next await: the store replaces it whole).
  virtual const Json& pluginData() const = 0;
  // The state snapshot of the store (plugin data view included).
  virtual Json stateSnapshot() const = 0;
  // The same without its plugin data view, which a rebuild pass derives from the plugin data itself.
  virtual Json stateSnapshotWithoutPluginData() const {
    Json snapshot = stateSnapshot();
    if (snapshot.is_object()) snapshot.erase("pluginData");
    return snapshot;
  }
  // The plugin bus state {variables, channels, trace}.
  virtual Json busState() const = 0;

  virtual Json appDefinition() const = 0;
  virtual void publishAppDefinition(Json definition) = 0;
  // Publishes a definition whose state snapshot is kept outside it (see fillOutsideState), shared
  // read-only instead of copied in. A host that keeps only whole definitions gets it filled in.
  virtual void publishAppDefinition(Json definition, std::shared_ptr<const Json> state) {
    fillOutsideState(definition, state.get());
    publishAppDefinition(std::move(definition));
  }
  // The state snapshot the published definition shows from now on in place of the one it was built
  // from: a rebuild lets the old one go (nullptr) before it reads the store again, then shares the
  // new one. Nothing for a host that keeps whole definitions.
  virtual void replaceDefinitionState(std::shared_ptr<const Json> state) { (void)state; }

  // One plugin script; the completion value's text. Fails as the worker does.
  virtual QCoro::Task<QString> evaluate(QString code, QString sourceUrl) = 0;
  // A script of a rebuild pass, with the texts it needs set as globals and its session's context in a
  // test environment. A host that only evaluates plain scripts gets the texts written into the script.
  virtual QCoro::Task<QString> evaluateRun(ScriptRun run) {
    return evaluate(scriptWithTextsInline(run), std::move(run.sourceUrl));
  }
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
