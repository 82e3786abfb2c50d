#pragma once
// Long lists drawn on fixed row lines whose rows get controls only near what is on screen (the
// compact key-value table and the key/value grid): which rows have controls, how many rows get them
// before the list is first painted, and which rows a painted list wants next. A row keeps its
// controls once it had them, so a focused cell is never taken away while the user scrolls.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace korvane {

// Which rows of a list have controls.
struct BuiltRows {
  size_t leading = 0;          // rows 0 .. leading-1
  std::vector<char> further;  // by row index, beyond the leading ones

  bool has(size_t row) const { return row < leading || (row < further.size() && further[row]); }
  // Gives controls to the rows first .. last-1; true when one of them had none.
  bool add(size_t first, size_t last);
  // Whether one of the rows first .. last-1 has no controls yet.
  bool lacksAny(size_t first, size_t last) const;
};

// The rows of `rowHeight` pixels that fill one and a half screens: what a list builds before it is
// first painted.
size_t firstBuildRowCount(int rowHeight);

// The rows first .. last-1 that `list` (its rows `rowHeight` high from `top` down, `rowCount` of them)
// shows now: none when nothing is seen.
std::optional<std::pair<size_t, size_t>> rowsInView(const QWidget& list, int top, int rowHeight, int rowCount);

// The rows first .. last-1 that `list` (its rows `rowHeight` high from `top` down, `rowCount` of them)
// shows now, with half as many again on either side (at least a few): none when nothing is seen.
std::optional<std::pair<size_t, size_t>> rowsNearView(const QWidget& list, int top, int rowHeight, int rowCount);

}  // namespace korvane
