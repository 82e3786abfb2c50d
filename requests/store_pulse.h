#pragma once
// The robot-progress pulse: a delayed store notification for writers that change the store without
// notifying while a send runs. Short sends never show their sending state; long ones show it after
// 220 ms; while a UI robot run is active the notification keeps waiting until the run ends or the
// pulse is settled.

#include <QObject>

#include <chrono>

class QTimer;

namespace korvane {

class WorkspaceStore;

// True exactly when the plugin data entry `uiRobotLastRun` is a map whose `status` is "running".
bool isRobotRunActive(const WorkspaceStore& store);

class StorePulse : public QObject {
  Q_OBJECT
 public:
  struct Delays {
    std::chrono::milliseconds normal{220};
    std::chrono::milliseconds robotRun{700};
  };

  explicit StorePulse(WorkspaceStore& store, QObject* parent = nullptr);

  // start true: (re)arms the delayed notification. start false: cancels it and notifies at once.
  void pulseStoreRefresh(bool start = false);
  // Drops a pending notification without notifying (the caller notifies itself right after).
  void cancel();
  bool isPending() const;
  void setDelaysForTesting(Delays delays) { delays_ = delays; }

 private:
  void arm();
  void fire();

  WorkspaceStore& store_;
  QTimer* timer_;
  Delays delays_;
};

}  // namespace korvane
