#pragma once
// Collects the diagnostic lines written while it lives.

#include "core/debug_log.h"

#include <QStringList>

namespace korvane::test {

class LogCapture {
 public:
  LogCapture() {
    setLogSinkForTesting([this](const QString& line) { lines.append(line); });
  }
  ~LogCapture() { setLogSinkForTesting({}); }
  bool contains(const QString& part) const {
    for (const auto& l : lines)
      if (l.contains(part)) return true;
    return false;
  }
  QStringList lines;
};

}  // namespace korvane::test
