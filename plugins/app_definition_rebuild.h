#pragma once
// The full rebuild of the app definition: the default definition run through every enabled plugin's
// `transformApp` in plugin order, then the plugin data overlays, the right-panel accordions and the
// saved panel widths, published to the host. Also the single-flight loop the debounced rebuild uses.

#include "core/json.h"
#include "plugins/rebuild_host.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace korvane {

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
  bool isRebuildRunning() const { return rebuildRun_.has_value(); }

  // One plugin's transform on the given definition. A failing transform costs only its own
  // contribution: the definition goes on as it was handed in (with the keys the transform adds).
  QCoro::Task<Json> runTransformApp(HostPlugin plugin, Json definition);

  // Started, not awaited, after every publication (the timer synchronisation).
  void setAfterPublish(std::function<void()> callback) { afterPublish_ = std::move(callback); }

  // Failures reported so far, by plugin id (the last text), for diagnostics and tests.
  const std::map<std::string, std::string>& reportedFailures() const { return reportedFailures_; }

 signals:
  void transformFailed(const QString& pluginId, const QString& message);

 private:
  QCoro::Task<> loopBody();
  // One transform on a definition in JSON text; the answer's text, or nothing when it failed (reported).
  // `keepAddedKeys` false: the answer goes to another transform, which adds those keys again.
  QCoro::Task<std::optional<QString>> runTransformText(HostPlugin plugin, QString definitionText,
                                                       bool keepAddedKeys = true);
  Json withTransformKeys(Json definition) const;
  void reportFailure(const HostPlugin& plugin, const std::string& error);

  RebuildHost& host_;
  bool rebuildRequested_ = false;
  std::optional<QFuture<void>> rebuildRun_;
  int runCounter_ = 0;
  std::function<void()> afterPublish_;
  std::map<std::string, std::string> reportedFailures_;
};

// Adds the plugin data overlay panels and cards to the right panel (skipping ids already there).
void appendPluginDataOverlays(const Json& pluginData, Json& definition);

}  // namespace korvane
