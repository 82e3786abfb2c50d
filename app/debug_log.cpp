/*
 * Sends log lines to standard output or to a test sink; logDebug redacts its text first, logLine
 * does not.
 */
#include "core/debug_log.h"

#include "core/redaction.h"

#include <cstdio>
#include <mutex>

namespace korvane {

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const QString&)>& sink() {
  static std::function<void(const QString&)> fn;
  return fn;
}
}  // namespace

void logLine(const QString& line) {
  // The lock is held while the sink runs, so a sink must not log or replace itself.
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(line);
    return;
  }
  QByteArray bytes = line.toUtf8();
  // Line breaks become spaces so that one call prints one line.
  bytes.replace('\n', ' ');
  bytes.append('\n');
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

void logDebug(const QString& line) { logLine(redactSecrets(line, kDebugLineLimit)); }

void setLogSinkForTesting(std::function<void(const QString&)> fn) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(fn);
}

}  // namespace korvane
