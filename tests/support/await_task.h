#pragma once
// The older name of waitForTask, kept for the suites that use it.

#include "wait_task.h"

namespace korvane::test {

template <typename T>
T awaitTask(QCoro::Task<T> task) {
  return waitForTask(std::move(task));
}

inline void awaitTask(QCoro::Task<> task) { waitForTask(std::move(task)); }

}  // namespace korvane::test
