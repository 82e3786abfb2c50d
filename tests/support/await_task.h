#pragma once
// Blocks a test until a task ends, running the event loop meanwhile, and rethrows its failure.
// (QCoro::waitFor of this QCoro version never returns when the task throws.)

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

namespace korvane::test {

namespace detail {
template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done,
                       QEventLoop* loop) {
  try {
    value->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

inline QCoro::Task<bool> asBool(QCoro::Task<> task) {
  co_await std::move(task);
  co_return true;
}
}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  std::optional<T> value;
  detail::runToEnd<T>(std::move(task), &value, &error, &done, &loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void awaitTask(QCoro::Task<> task) { awaitTask<bool>(detail::asBool(std::move(task))); }

}  // namespace korvane::test
