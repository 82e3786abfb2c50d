#pragma once
// A result that arrives later on the UI thread, awaited by any number of coroutines. The code that
// completes it resumes the waiters in the order they arrived, on its own stack.

#include <QString>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class PendingResult {
 public:
  bool isDone() const { return done_; }

  void complete(QString value) {
    if (done_) return;
    value_ = std::move(value);
    finish();
  }
  void fail(std::exception_ptr error) {
    if (done_) return;
    error_ = std::move(error);
    finish();
  }

  // co_await *pending, holding a shared_ptr to it for as long as the wait lasts.
  struct Awaiter {
    std::shared_ptr<PendingResult> state;
    bool await_ready() const noexcept { return state->done_; }
    void await_suspend(std::coroutine_handle<> h) { state->waiters_.push_back(h); }
    QString await_resume() const {
      if (state->error_) std::rethrow_exception(state->error_);
      return state->value_.value_or(QString());
    }
  };
  static Awaiter wait(std::shared_ptr<PendingResult> state) { return Awaiter{std::move(state)}; }

 private:
  void finish() {
    done_ = true;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto h : waiters) h.resume();
  }

  bool done_ = false;
  std::optional<QString> value_;
  std::exception_ptr error_;
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace korvane
