/*
 * Delays a store notification on a single-shot timer. When the timer runs out during an active
 * robot run, it is armed again instead of notifying. The run's status is read afresh from the
 * plugin data at each arming and each firing, so a run that starts or ends during a wait counts
 * from the next firing on.
 */
#include "requests/store_pulse.h"

#include "workspace/workspace_store.h"

#include <QTimer>

namespace korvane {

namespace {

class QtPulseTimer final : public PulseTimer {
 public:
  QtPulseTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (timeout) timeout();
    });
  }
  void start(std::chrono::milliseconds delay) override { timer_.start(delay); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

bool isRobotRunActive(const WorkspaceStore& store) {
  const Json* run = find(store.pluginData, "uiRobotLastRun");
  if (!run || !run->is_object()) return false;
  const Json* status = find(*run, "status");
  return status && textForm(*status) == "running";
}

StorePulse::StorePulse(WorkspaceStore& store, QObject* parent, std::unique_ptr<PulseTimer> timer)
    : QObject(parent), store_(store), timer_(timer ? std::move(timer) : std::make_unique<QtPulseTimer>()) {
  timer_->timeout = [this] { fire(); };
}

StorePulse::~StorePulse() { timer_->stop(); }

void StorePulse::cancel() { timer_->stop(); }

bool StorePulse::isPending() const { return timer_->isActive(); }

void StorePulse::arm() {
  // Restarting drops the earlier wait, so repeated calls end in one notification: with the normal
  // delay, calls at 0 and 100 ms notify at about 320 ms.
  timer_->stop();
  timer_->start(isRobotRunActive(store_) ? delays_.robotRun : delays_.normal);
}

void StorePulse::fire() {
  if (isRobotRunActive(store_)) {
    arm();
    return;
  }
  store_.notify();
}

void StorePulse::pulseStoreRefresh(bool start) {
  if (start) {
    arm();
    return;
  }
  timer_->stop();
  store_.notify();
}

}  // namespace korvane
