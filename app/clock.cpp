/*
 * Supplies the current time from a replaceable source and formats times as ISO text. The micro-
 * and millisecond readings go through now(), so a clock set for tests governs them too.
 */
#include "core/clock.h"

#include <ctime>
#include <cstdio>

namespace korvane {

namespace {
std::function<TimePoint()>& clockFunction() {
  static std::function<TimePoint()> fn;
  return fn;
}

std::string isoFrom(TimePoint t, bool utc) {
  auto micros = t.time_since_epoch().count();
  std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  long long frac = micros % 1000000;
  // Division rounds toward zero, so times before 1970 need a borrow: -1 microsecond becomes second
  // -1 with fraction 999999.
  if (frac < 0) {
    frac += 1000000;
    secs -= 1;
  }
  std::tm tm{};
  if (utc) gmtime_r(&secs, &tm);
  else localtime_r(&secs, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac / 1000);
  std::string out(buf, static_cast<size_t>(n));
  // Microsecond digits are added just when they are not zero: a fraction of 120000 prints ".120",
  // and 120450 prints ".120450".
  if (frac % 1000 != 0) {
    std::snprintf(buf, sizeof buf, "%03lld", frac % 1000);
    out += buf;
  }
  if (utc) out += 'Z';
  return out;
}
}  // namespace

TimePoint now() {
  if (clockFunction()) return clockFunction()();
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

std::int64_t nowMicros() { return now().time_since_epoch().count(); }
std::int64_t nowMillis() { return nowMicros() / 1000; }

void setClockForTesting(std::function<TimePoint()> clock) { clockFunction() = std::move(clock); }

std::string isoUtc(TimePoint t) { return isoFrom(t, true); }
std::string isoLocal(TimePoint t) { return isoFrom(t, false); }

}  // namespace korvane
