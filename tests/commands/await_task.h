#pragma once
// Waits for a task in a test and hands back its value or rethrows its failure (QCoro::waitFor alone
// never returns when the task fails).

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace korvane::test {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error) {
  try {
    value->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
}
}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  QCoro::waitFor(detail::capture(std::move(task), &value, &error));
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

}  // namespace korvane::test
