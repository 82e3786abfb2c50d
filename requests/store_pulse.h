#pragma once
// The robot-progress pulse: a delayed store notification for writers that change the store without
// notifying while a send runs. Short sends never show their sending state; long ones show it after
// 220 ms; while a UI robot run is active the notification keeps waiting until the run ends or the
// pulse is settled.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace korvane {

class WorkspaceStore;

// True exactly when the plugin data entry `uiRobotLastRun` is a map whose `status` is "running".
bool isRobotRunActive(const WorkspaceStore& store);

// The single-shot timer the pulse waits on: a Qt timer in the program, one fired by hand in tests.
class PulseTimer {
 public:
  virtual ~PulseTimer() = default;
  // (Re)starts the wait; `timeout` runs once when it ends, unless stopped first.
  virtual void start(std::chrono::milliseconds delay) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;

  std::function<void()> timeout;
};

class StorePulse : public QObject {
  Q_OBJECT
 public:
  struct Delays {
    std::chrono::milliseconds normal{220};
    std::chrono::milliseconds robotRun{700};
  };

  // Without a timer the pulse waits on a Qt timer.
  explicit StorePulse(WorkspaceStore& store, QObject* parent = nullptr, std::unique_ptr<PulseTimer> timer = nullptr);
  ~StorePulse() override;

  // start true: (re)arms the delayed notification. start false: cancels it and notifies at once.
  void pulseStoreRefresh(bool start = false);
  // Drops a pending notification without notifying (the caller notifies itself right after).
  void cancel();
  bool isPending() const;

 private:
  void arm();
  void fire();

  WorkspaceStore& store_;
  std::unique_ptr<PulseTimer> timer_;
  Delays delays_;
};

}  // namespace korvane
