#pragma once
// The full rebuild of the app definition: the default definition run through every enabled plugin's
// `transformApp` in plugin order, then the plugin data overlays, the right-panel accordions and the
// saved panel widths, published to the host. Also the single-flight loop the debounced rebuild uses.

#include "core/json.h"
#include "core/shared_result.h"
#include "plugins/plugin_quarantine.h"
#include "plugins/rebuild_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class TransformPassInputs;
struct JsonEntryCopies;

// A step that lets already-queued work of the event loop run, without a timer.
QCoro::Task<> yieldToQueuedWork();

class AppDefinitionRebuild : public QObject {
  Q_OBJECT
 public:
  explicit AppDefinitionRebuild(RebuildHost& host, QObject* parent = nullptr);

  // One full rebuild; publishes the result. Nothing happens when the host is disposed.
  QCoro::Task<> rebuildAppDefinition();

  // Single flight: callers arriving while a rebuild runs share it; requests made meanwhile
  // (`requestRebuild`) fold into one more run.
  QCoro::Task<> runAppRebuildLoop();
  void requestRebuild() { rebuildRequested_ = true; }
  bool isRebuildRunning() const { return rebuildRun_ != nullptr; }

  // One plugin's transform on the given definition. A failing transform costs only its own
  // contribution: the definition goes on as it was handed in (with the keys the transform adds).
  QCoro::Task<Json> runTransformApp(HostPlugin plugin, Json definition);

  // Started, not awaited, after every publication (the timer synchronisation).
  void setAfterPublish(std::function<void()> callback) { afterPublish_ = std::move(callback); }

  // Plugins set aside for the session after running out of time again and again; their transforms
  // are skipped (the definition goes on as they were handed it). The timers and the command
  // registration of the same host consult it too.
  PluginQuarantine& quarantine() { return quarantine_; }

  // Failures reported so far, by plugin id (the last text), for diagnostics and tests.
  const std::map<std::string, std::string>& reportedFailures() const { return reportedFailures_; }

 signals:
  void transformFailed(const QString& pluginId, const QString& message);

 private:
  QCoro::Task<> loopBody();
  // The host values of one pass, read from the host as they are now.
  std::shared_ptr<TransformPassInputs> passInputs() const;
  // What a transform pass leaves: the JSON text of the definition after the last plugin that
  // applied, whether the last plugin of the pass failed, and whether any applied.
  struct PassResult {
    QString text;
    bool lastFailed = false;
    bool anyApplied = false;
  };
  // The plugins' transforms in order on the starting definition (JSON text), the definition kept in
  // the engine between them; nothing when the pass could not be finished (logged).
  QCoro::Task<std::optional<PassResult>> runTransformPass(std::vector<HostPlugin> plugins,
                                                          std::shared_ptr<const std::string> startText,
                                                          std::shared_ptr<const TransformPassInputs> pass);
  static Json withTransformKeys(Json definition, TransformPassInputs& pass);
  void reportFailure(const HostPlugin& plugin, const std::string& error);

  RebuildHost& host_;
  // The plugin data of the last pass, shared with the passes while the store's stays the same.
  mutable std::shared_ptr<Json> keptPluginData_;
  mutable std::shared_ptr<const JsonEntryCopies> keptCopies_;  // those it was made from
  // The state snapshot (without its plugin data) of the last pass, shared while the store's is the same.
  mutable std::shared_ptr<Json> keptState_;
  PluginQuarantine quarantine_;
  bool rebuildRequested_ = false;
  std::shared_ptr<SharedResult<>> rebuildRun_;
  std::function<void()> afterPublish_;
  std::map<std::string, std::string> reportedFailures_;
};

// Adds the plugin data overlay panels and cards to the right panel (skipping ids already there).
void appendPluginDataOverlays(const Json& pluginData, Json& definition);

// A published definition keeps the host's plugin data once where a transform left it in several
// places ("pluginData", "appData", "appdata" and the state's view of it): the other places hold null
// and this member of the definition names them, with the key that holds the value.
inline constexpr const char* kSharedHostValuesKey = "__hostSharedValues";

// Fills in the places that share the host's plugin data and drops kSharedHostValuesKey, giving the
// definition as the transform left it: what plugin code is handed as the app definition.
void expandSharedHostValues(Json& definition);
Json appDefinitionForPlugins(const Json& published);

}  // namespace korvane
