#pragma once
// Plugin timers: the commands that plugins declare in `module.exports.timers`, run periodically.
// Two sets are kept from the same declarations: the registered timers, made at start and after the
// background built-in sync, and the synced timers, brought in line with the enabled plugins after
// every full rebuild (their ticks rebuild the definition). Every timer is keyed by plugin id and timer
// id, a declaration runs from one set only, timers of plugins no longer enabled stop at the next
// synchronisation, and nothing fires after disposal. Intervals under one second count as one second.

#include "core/json.h"
#include "plugins/rebuild_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <map>
#include <string>

namespace korvane {

class AppDefinitionRebuild;

inline constexpr const char* kDefaultTimerName = "Plugin Timer";
inline constexpr int kDefaultTimerIntervalSeconds = 60;

struct PluginTimer {
  std::string timerId;
  std::string pluginId;
  std::string name = kDefaultTimerName;
  std::string command;
  int intervalSeconds = kDefaultTimerIntervalSeconds;
  bool enabled = true;
  QPointer<QTimer> timer;
};

class PluginTimers : public QObject {
  Q_OBJECT
 public:
  PluginTimers(RebuildHost& host, AppDefinitionRebuild& rebuild, QObject* parent = nullptr);
  ~PluginTimers() override;

  // Length of one timer second; tests make it short.
  void setSecondLength(std::chrono::milliseconds length) { secondLength_ = length; }

  QCoro::Task<> registerPluginTimers();
  QCoro::Task<> syncPluginTimers();
  void cancelRegisteredTimers();
  // Stops every timer of one plugin, in both sets (a plugin switched off or deleted).
  void stopTimersOf(const std::string& pluginId);
  // Stops every timer of both sets; ticks already running finish without starting anything new.
  void dispose();

  // Keys are "<plugin id>:<timer id>" in both sets.
  const std::map<std::string, PluginTimer>& registeredTimers() const { return registered_; }
  std::vector<std::string> syncedTimerKeys() const;
  int intervalMillisFor(const Json& intervalSeconds, bool& present) const;

 private:
  struct SyncedTimer {
    std::string pluginId;
    std::string command;
    QPointer<QTimer> timer;
  };

  QCoro::Task<Json> declarationsOf(HostPlugin plugin, QString failurePrefix);
  QTimer* startPeriodic(int intervalMillis, std::function<void()> tick);
  QCoro::Task<> runRegisteredTimer(std::string key);
  QCoro::Task<> runSyncedTimer(std::string command, std::string key);
  void stopSynced(const std::string& key);
  // A tick's outcome counts towards setting its plugin aside (see PluginQuarantine).
  void noteTickOutcome(const std::string& pluginId, const std::string& failure);
  bool stopped() const;

  RebuildHost& host_;
  AppDefinitionRebuild& rebuild_;
  std::chrono::milliseconds secondLength_{1000};
  std::map<std::string, PluginTimer> registered_;
  std::map<std::string, SyncedTimer> synced_;
  bool disposed_ = false;
};

}  // namespace korvane
