#pragma once
// The diagnostic log: one line per call on standard output. Lines of the send, hook and command paths
// go through logDebug, which masks secrets and cuts the line to 1200 characters.

#include <QString>

#include <functional>

namespace korvane {

constexpr int kDebugLineLimit = 1200;

void logDebug(const QString& line);
// A fixed line written as it is (background writers' own failure lines).
void logLine(const QString& line);

// Tests capture the lines instead of printing them; an empty function restores standard output.
void setLogSinkForTesting(std::function<void(const QString&)> sink);

}  // namespace korvane
