#pragma once
// What one build of an `input` node decides from its node map: the key its text controller is kept
// under, the bind path, the change and submit commands with the auto-commit pause, and the look
// (label, hint, sizes, border).

#include "core/json.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>

namespace korvane {

// Milliseconds of the auto-commit pause when a node gives none.
inline constexpr int kDefaultCommitDelayMs = 450;
// Replaces the default pause (tests); std::nullopt restores kDefaultCommitDelayMs.
void setDefaultCommitDelayForTesting(std::optional<int> milliseconds);

// What one build of an input decided: the commit record and the look.
struct InputConfig {
  std::string key;
  std::string bind;  // untrimmed
  std::string changeCommand;
  std::string submitCommand;
  bool autoCommit = false;
  int commitDelayMs = kDefaultCommitDelayMs;
  int lines = 1;
  Json node;

  QString label;       // floating label; empty when none
  QString hint;        // empty when none
  std::optional<double> height;
  double fontSize = 12;
  double paddingX = 12, paddingY = 8, marginY = 3;
  bool compact = false;
  bool borderless = false;
  QColor surface;  // the theme's, which the field's own style sheet fills it with
  QColor text;     // and writes in

  bool hasCommand() const { return !changeCommand.empty() || !submitCommand.empty(); }
  // Whether the bind path is more than blanks (only then do edits reach it).
  bool hasBind() const;
};

InputConfig inputConfigOf(const Json& node);

}  // namespace korvane
