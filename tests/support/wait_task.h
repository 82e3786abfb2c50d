#pragma once
// Blocking waits on coroutines for tests. Each wait runs a nested event loop until the task is done
// or its deadline passes: a task that never completes fails the test with TaskTimedOut instead of
// hanging it, and a task's exception is rethrown (QCoro::waitFor would never return for either).

#include <QCoro/QCoroTask>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace korvane::test {

// Long enough for any task of these suites on a loaded machine, well inside CTest's per-test timeout.
constexpr std::chrono::milliseconds kTaskDeadline{30000};

class TaskTimedOut : public std::runtime_error {
 public:
  explicit TaskTimedOut(std::chrono::milliseconds deadline)
      : std::runtime_error("the awaited task did not complete within " + std::to_string(deadline.count()) + " ms") {}
};

namespace detail {

// What the waiting side learns of the task. Shared with the capturing coroutine, which may outlive a
// wait that gave up.
template <typename T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
  QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value = true;
    } else {
      out->value = co_await std::move(task);
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
  if (out->loop) out->loop->quit();
}

// Spins the event loop until the outcome is in or the deadline passes; true when it is in.
template <typename T>
bool spinUntilDone(const std::shared_ptr<Outcome<T>>& out, std::chrono::milliseconds deadline) {
  if (out->done) return true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(deadline);
  out->loop = &loop;
  while (!out->done && timer.isActive()) loop.exec();
  out->loop = nullptr;
  return out->done;
}

}  // namespace detail

// Waits for the task; rethrows its exception; throws TaskTimedOut when the deadline passes first.
template <typename T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = kTaskDeadline) {
  auto out = std::make_shared<detail::Outcome<T>>();
  // A task dropped before it completes keeps its frame until it does, so giving up is safe.
  QCoro::Task<> watcher = detail::capture(std::move(task), out);
  if (!detail::spinUntilDone(out, deadline)) throw TaskTimedOut(deadline);
  if (out->error) std::rethrow_exception(out->error);
  if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

}  // namespace korvane::test
