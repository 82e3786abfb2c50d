/*
 * Works out which rows of a long list need controls, from the row height and the visible part of
 * the widget. `BuiltRows` remembers the rows already built; the functions return half-open ranges
 * that fit its methods.
 */
#include "renderer/row_window.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

constexpr double kFirstBuildScreens = 1.5;
constexpr int kMinRowMargin = 8;

}  // namespace

bool BuiltRows::add(size_t first, size_t last) {
  bool added = false;
  for (size_t row = first; row < last; ++row) {
    if (has(row)) continue;
    // Growing to `last` at once avoids a resize for each row of the range.
    if (further.size() <= row) further.resize(last, 0);
    further[row] = 1;
    added = true;
  }
  return added;
}

bool BuiltRows::lacksAny(size_t first, size_t last) const {
  for (size_t row = first; row < last; ++row)
    if (!has(row)) return true;
  return false;
}

// Without a screen a height of 1080 is assumed: rows of 28 pixels then give 1620 / 28, rounded up
// to 58.
size_t firstBuildRowCount(int rowHeight) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen ? screen->availableGeometry().height() : 1080;
  return static_cast<size_t>(std::ceil(kFirstBuildScreens * height / std::max(1, rowHeight)));
}

std::optional<std::pair<size_t, size_t>> rowsInView(const QWidget& list, int top, int rowHeight, int rowCount) {
  if (rowCount <= 0 || rowHeight <= 0) return std::nullopt;
  const QRect seen = list.visibleRegion().boundingRect();
  if (seen.isEmpty()) return std::nullopt;
  // With `top` 30, rows of 20 and pixels 70 to 169 visible, the rows are 2 to 6, returned as 2 and
  // 7.
  const int first = std::clamp((seen.top() - top) / rowHeight, 0, rowCount - 1);
  const int last = std::clamp((seen.bottom() - top) / rowHeight, 0, rowCount - 1);
  return std::make_pair(static_cast<size_t>(first), static_cast<size_t>(last + 1));
}

std::optional<std::pair<size_t, size_t>> rowsNearView(const QWidget& list, int top, int rowHeight, int rowCount) {
  const auto seen = rowsInView(list, top, rowHeight, rowCount);
  if (!seen) return std::nullopt;
  // Rows 20 to 39 give a margin of 10, hence the range 10 to 50.
  const size_t margin = std::max<size_t>(kMinRowMargin, (seen->second - seen->first) / 2);
  return std::make_pair(seen->first > margin ? seen->first - margin : 0,
                        std::min(static_cast<size_t>(rowCount), seen->second + margin));
}

}  // namespace korvane
