#include "core/tasks.h"

#include "core/debug_log.h"
#include "core/error.h"

namespace korvane {

namespace {
QCoro::Task<> guarded(QCoro::Task<> task, QString what) {
  try {
    co_await std::move(task);
  } catch (...) {
    logLine(QStringLiteral("Uncaught error in %1: %2").arg(what, QString::fromStdString(currentErrorText())));
  }
}
}  // namespace

void startDetached(QCoro::Task<> task, const QString& what) {
  // Tasks start eagerly; a dropped task's frame lives on until its coroutine finishes.
  guarded(std::move(task), what);
}

}  // namespace korvane
