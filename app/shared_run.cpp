/*
 * Holds one run's outcome for its waiters: finish records it before signalling, so later waits
 * return or rethrow at once.
 */
#include "core/shared_run.h"

#include <QCoro/QCoroSignal>

namespace korvane {

void SharedRun::finish(std::exception_ptr error) {
  error_ = std::move(error);
  done_ = true;
  emit finished();
}

QCoro::Task<> SharedRun::wait() {
  if (!done_) co_await qCoro(this, &SharedRun::finished);
  if (error_) std::rethrow_exception(error_);
}

}  // namespace korvane
