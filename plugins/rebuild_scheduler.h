#pragma once
// When the app definition is rebuilt: debounced full rebuilds, debounced refreshes of single plugins
// (only their right-panel part is recomputed and merged), the delayed rebuilds after a starter mode,
// and the choice made after a plugin command. Nothing starts while the user is interacting, a robot
// run is active or a plugin command ran within the last 80 ms.

#include "core/json.h"
#include "core/shared_result.h"
#include "plugins/rebuild_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTimer>

namespace korvane {

class AppDefinitionRebuild;

struct RebuildDelays {
  std::chrono::milliseconds quick{32};         // idle, or re-arming while busy
  std::chrono::milliseconds afterInput{80};    // pointer input within the input window
  std::chrono::milliseconds inputWindow{120};  // pointer input this recent counts as interacting
  std::chrono::milliseconds commandWindow{80}; // a command this recent counts as busy
  std::chrono::milliseconds firstDelayed{120};
  std::chrono::milliseconds secondDelayed{900};
  std::chrono::milliseconds slowRefresh{50};   // a single-plugin refresh slower than this is logged
};

class RebuildScheduler : public QObject {
  Q_OBJECT
 public:
  RebuildScheduler(RebuildHost& host, AppDefinitionRebuild& rebuild, QObject* parent = nullptr);
  ~RebuildScheduler() override;

  void setDelays(const RebuildDelays& delays) { delays_ = delays; }
  const RebuildDelays& delays() const { return delays_; }

  void scheduleAppRebuild(std::optional<std::chrono::milliseconds> delay = std::nullopt);
  void schedulePluginRefresh(const std::string& pluginId,
                             std::optional<std::chrono::milliseconds> delay = std::nullopt);
  // After a plugin command that changed state: a full rebuild for theme plugins, else a refresh.
  void scheduleRefreshAfterCommand(const HostPlugin& plugin);
  // Two direct rebuilds, 120 ms and 900 ms from now (after a starter mode).
  void scheduleDelayedRebuilds();

  bool isCommandBusy() const;
  bool hadRecentPointerInput() const;
  std::chrono::milliseconds defaultDelay() const;

  QCoro::Task<> runPluginRefreshOnce();
  QCoro::Task<Json> refreshPluginIncrementally(HostPlugin plugin, Json definition);

  // Stops every timer; later requests are ignored.
  void dispose();

  const std::vector<std::string>& pendingRefreshIds() const { return pendingRefreshIds_; }
  bool hasRebuildTimer() const { return rebuildTimer_ != nullptr; }
  bool hasRefreshTimer() const { return refreshTimer_ != nullptr; }

 private:
  QCoro::Task<> refreshPendingPlugins();
  bool mustWait() const;
  QTimer* startSingleShot(std::chrono::milliseconds delay, std::function<void()> fired);
  bool stopped() const;

  RebuildHost& host_;
  AppDefinitionRebuild& rebuild_;
  RebuildDelays delays_;
  QPointer<QTimer> rebuildTimer_;
  QPointer<QTimer> refreshTimer_;
  std::vector<std::string> pendingRefreshIds_;
  std::shared_ptr<SharedResult<>> refreshRun_;
  bool disposed_ = false;
};

}  // namespace korvane
