#pragma once
// Blocking waits on coroutines for tests. QCoro::waitFor never returns when the awaited task
// throws; these wait in a nested event loop and rethrow the task's exception instead.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace korvane::test {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error) {
  try {
    *value = co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
}
inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
}
}  // namespace detail

// Waits for the task; rethrows its exception.
template <typename T>
T waitForTask(QCoro::Task<T> task) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor(detail::captureVoid(std::move(task), &error));
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> value;
    QCoro::waitFor(detail::capture(std::move(task), &value, &error));
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
}

}  // namespace korvane::test
