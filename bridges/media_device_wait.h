#pragma once
// Waiting for a Qt device object to report an outcome by its signals (a recorder that started, a
// controller that connected, a characteristic that was read), with a limit so a device that never
// answers fails instead of hanging the action.

#include "core/shared_result.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace korvane {

inline constexpr const char* kDeviceTimedOut = "The device did not answer in time.";

// Connect the device's signals to succeed() and failWith() with `context()` as the receiver; the
// connections end with the waiter.
class DeviceWait {
 public:
  QObject* context() { return &context_; }
  void succeed() { result_->complete(QString()); }
  void failWith(const QString& text) { result_->complete(text.isEmpty() ? QStringLiteral("unknown error") : text); }

  // Completes on success; throws the failure's text, or kDeviceTimedOut after the limit.
  static QCoro::Task<> settle(std::shared_ptr<DeviceWait> wait, std::chrono::milliseconds limit) {
    QTimer::singleShot(limit, wait->context(), [raw = wait.get()] { raw->failWith(QString::fromLatin1(kDeviceTimedOut)); });
    const QString failure = co_await SharedResult<QString>::wait(wait->result_);
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
  }

 private:
  QObject context_;
  std::shared_ptr<SharedResult<QString>> result_ = std::make_shared<SharedResult<QString>>();
};

}  // namespace korvane
