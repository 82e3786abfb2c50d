#pragma once
// A clock that stands still at a given time until moved, installed for the life of the object.

#include "core/clock.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace korvane::test {

class FakeClock {
 public:
  explicit FakeClock(std::int64_t micros) : now_(std::make_shared<std::int64_t>(micros)) {
    auto now = now_;
    setClockForTesting([now] { return TimePoint(std::chrono::microseconds(*now)); });
  }
  ~FakeClock() { setClockForTesting({}); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void advance(std::chrono::microseconds by) { *now_ += by.count(); }
  void set(std::int64_t micros) { *now_ = micros; }
  std::int64_t micros() const { return *now_; }

 private:
  std::shared_ptr<std::int64_t> now_;
};

}  // namespace korvane::test
