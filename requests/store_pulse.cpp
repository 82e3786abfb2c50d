#include "requests/store_pulse.h"

#include "workspace/workspace_store.h"

#include <QTimer>

namespace korvane {

bool isRobotRunActive(const WorkspaceStore& store) {
  const Json* run = find(store.pluginData, "uiRobotLastRun");
  if (!run || !run->is_object()) return false;
  const Json* status = find(*run, "status");
  return status && textForm(*status) == "running";
}

StorePulse::StorePulse(WorkspaceStore& store, QObject* parent) : QObject(parent), store_(store), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &StorePulse::fire);
}

void StorePulse::cancel() { timer_->stop(); }

bool StorePulse::isPending() const { return timer_->isActive(); }

void StorePulse::arm() {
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
