#pragma once
// Starts a task without waiting for it, so that a test can answer what it waits on (a dialog) and
// then wait for its outcome with a deadline.

#include "core/error.h"
#include "core/tasks.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace korvane::test {

template <typename T>
struct StartedTask {
  std::optional<T> value;
  bool failed = false;
  std::string error;  // the text form of the failure
  bool done() const { return value.has_value() || failed; }
};

template <typename T>
std::shared_ptr<StartedTask<T>> startTask(QCoro::Task<T> task) {
  auto out = std::make_shared<StartedTask<T>>();
  auto run = [](QCoro::Task<T> inner, std::shared_ptr<StartedTask<T>> into) -> QCoro::Task<> {
    try {
      into->value.emplace(co_await std::move(inner));
    } catch (...) {
      into->failed = true;
      into->error = currentErrorText();
    }
  };
  startDetached(run(std::move(task), out), QStringLiteral("started test task"));
  return out;
}

}  // namespace korvane::test
