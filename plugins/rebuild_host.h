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

// The host's values a published definition keeps outside it, shared read-only instead of copied in:
// the state snapshot (without its plugin data view) and the plugin data (as transforms show it).
struct OutsideHostValues {
  std::shared_ptr<const Json> state;
  std::shared_ptr<const Json> pluginData;
};

// A definition published with host values outside it says so in this member: {"pluginData": <the key
// whose place the plugin data fills>, "state": true}. The plugin data's place holds null; the state's
// holds a map with the snapshot's plugin data view only. Filling them in puts the values there (the
// snapshot copied, its plugin data view last) and drops the member; a value not given leaves its
// place as it is.
inline constexpr const char* kOutsideValuesKey = "__hostValuesOutside";
void fillOutsideValues(Json& definition, const OutsideHostValues& values);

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
  // Whether `snapshot` is stateSnapshotWithoutPluginData() as it would be now, so that a rebuild may
  // share the one it has instead of making it again. A host that cannot tell says no.
  virtual bool isCurrentStateSnapshot(const Json& snapshot) const {
    (void)snapshot;
    return false;
  }
  // The plugin bus state {variables, channels, trace}.
  virtual Json busState() const = 0;

  virtual Json appDefinition() const = 0;
  virtual void publishAppDefinition(Json definition) = 0;
  // Publishes a definition with host values outside it (see kOutsideValuesKey), shared read-only
  // instead of copied in. A host that keeps only whole definitions gets them filled in.
  virtual void publishAppDefinition(Json definition, OutsideHostValues outside) {
    fillOutsideValues(definition, outside);
    publishAppDefinition(std::move(definition));
  }
  // The values the published definition shows from now on in place of those it was built from: a
  // rebuild lets the old ones go (empty) before it reads the store again, then shares the pass's own.
  // Nothing for a host that keeps whole definitions.
  virtual void replaceOutsideValues(OutsideHostValues outside) { (void)outside; }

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
