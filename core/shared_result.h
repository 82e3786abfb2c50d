#pragma once
// A result that several callers may await: the save in flight, the send in flight, a worker's answer.
// Callers hold it through a shared_ptr while they wait. Whoever completes it resumes the waiters in
// the order they arrived, on its own stack, before it goes on; a failure is rethrown in every waiter.
// Lives on one thread (the UI thread); only the first completion counts.

#include <exception>
#ifndef Q_MOC_RUN  // moc cannot read the standard coroutine header
#include <coroutine>
#endif
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

namespace korvane {

template <typename T = void>
class SharedResult {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  bool isDone() const { return done_; }

  void complete()
    requires std::is_void_v<T>
  {
    settle({}, nullptr);
  }
  void complete(Stored value)
    requires(!std::is_void_v<T>)
  {
    settle(std::move(value), nullptr);
  }
  void fail(std::exception_ptr error) { settle({}, std::move(error)); }
  // Completes the run, or fails it when `error` is set: the end of a run that yields no value.
  void finish(std::exception_ptr error)
    requires std::is_void_v<T>
  {
    settle({}, std::move(error));
  }

  // co_await SharedResult<T>::wait(result); the awaiter keeps the result alive for the wait.
  struct Awaiter {
    std::shared_ptr<SharedResult> state;
    bool await_ready() const noexcept { return state->done_; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters_.push_back(waiter); }
    T await_resume() const {
      if (state->error_) std::rethrow_exception(state->error_);
      if constexpr (!std::is_void_v<T>) return state->value_;
    }
  };
  static Awaiter wait(std::shared_ptr<SharedResult> state) { return Awaiter{std::move(state)}; }

 private:
  void settle(Stored value, std::exception_ptr error) {
    if (done_) return;
    value_ = std::move(value);
    error_ = std::move(error);
    done_ = true;
    // A waiter may let go of the last reference: nothing of this object is touched after the loop.
    const std::vector<std::coroutine_handle<>> waiters = std::move(waiters_);
    waiters_.clear();
    for (std::coroutine_handle<> waiter : waiters) waiter.resume();
  }

  bool done_ = false;
  Stored value_{};
  std::exception_ptr error_;
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace korvane
