#pragma once
// The application's one source of time, replaceable in tests; and the ISO stamp forms it writes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

TimePoint now();
std::int64_t nowMicros();
std::int64_t nowMillis();

// Tests install a fixed or stepping clock; an empty function restores the system clock.
void setClockForTesting(std::function<TimePoint()> clock);

// 2026-03-01T09:30:00.250Z: milliseconds always, three more digits when the microseconds are not zero.
std::string isoUtc(TimePoint t);
// The same form in local time, without an offset.
std::string isoLocal(TimePoint t);

}  // namespace korvane
