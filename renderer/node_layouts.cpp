/*
 * Places a node's controls in rows, wrapped rows, columns and grids. Each layout has one arrange
 * function that measures and, when `apply` is true, also sets the geometries, so the height
 * promised by heightForWidth comes from the same sums as the final placement. setControls fills
 * the shared item list, the parameter setters drop the cached sizes on a change, and naturalSize
 * gives the size wanted when no width is imposed. Positions are summed as doubles and rounded to
 * pixels in one helper.
 */
#include "renderer/node_layouts.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Rounds the edges, not the size, so neighbours neither overlap nor leave a gap. With x 10.4 and w
// 10.4 the edges are 10 and 21, a width of 11, and a neighbour starting at 20.8 also begins at 21.
QRect cell(double x, double y, double w, double h) {
  const int left = static_cast<int>(std::lround(x));
  const int top = static_cast<int>(std::lround(y));
  return QRect(left, top, std::max(0, static_cast<int>(std::lround(x + w)) - left),
               std::max(0, static_cast<int>(std::lround(y + h)) - top));
}

}  // namespace

NodeLayout::NodeLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

NodeLayout::~NodeLayout() {
  // The layout owns its items, but deleting an item leaves its control alive.
  for (auto& e : items_) delete e.item;
}

// Returns false and leaves the layout untouched when controls and placements are as before.
// `placements` may be shorter than `controls`; the rest get a default, non-flexible placement.
bool NodeLayout::setControls(const std::vector<QWidget*>& controls, const std::vector<RowPlacement>& placements) {
  bool same = controls.size() == items_.size();
  for (size_t i = 0; same && i < controls.size(); ++i)
    same = items_[i].item->widget() == controls[i] &&
           items_[i].placement == (i < placements.size() ? placements[i] : RowPlacement{});
  if (same) return false;
  // Only the items are freed; a control that drops out of the list is neither deleted nor hidden
  // here.
  for (auto& e : items_) delete e.item;
  items_.clear();
  QWidget* owner = parentWidget();
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* w = controls[i];
    // Items are made by hand rather than through addWidget, so the reparenting has to be done here
    // as well.
    if (owner && w->parentWidget() != owner) w->setParent(owner);
    // The V2 item keeps the control's size hints and its last heights for widths until the control
    // changes its geometry hints; text controls would otherwise lay their text out on every query.
    items_.push_back({new QWidgetItemV2(w), i < placements.size() ? placements[i] : RowPlacement{}});
    // Changing the parent hides a control, so it is shown again. Between them the two branches
    // show any hidden control, even one hidden explicitly. Without an owner nothing is shown,
    // because a parentless control would open as a window.
    if (owner && !w->isVisibleTo(owner) && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    else if (owner && w->isHidden()) w->show();
  }
  invalidate();
  return true;
}

std::vector<QWidget*> NodeLayout::controls() const {
  std::vector<QWidget*> out;
  for (const auto& e : items_) out.push_back(e.item->widget());
  return out;
}

void NodeLayout::addItem(QLayoutItem* item) { items_.push_back({item, {}}); }

QLayoutItem* NodeLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].item : nullptr;
}

// Ownership of the item passes to the caller. Null for an index out of range is what ends the
// usual loop that empties a layout.
QLayoutItem* NodeLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<size_t>(index)].item;
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

// Width -1 and an invalid QSize mark the caches as empty. Anything that arrange or naturalSize
// reads must come through here when it changes, or stale sizes are returned.
void NodeLayout::invalidate() {
  cachedWidth_ = -1;
  cachedHint_ = QSize();
  QLayout::invalidate();
}

QSize NodeLayout::sizeHint() const {
  if (!cachedHint_.isValid()) {
    const QMargins m = contentsMargins();
    cachedHint_ = naturalSize() + QSize(m.left() + m.right(), m.top() + m.bottom());
  }
  return cachedHint_;
}

// Only the margins count, so the contents do not stop a parent from shrinking this layout.
QSize NodeLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  return QSize(m.left() + m.right(), m.top() + m.bottom());
}

int NodeLayout::heightForWidth(int width) const {
  if (width != cachedWidth_) {
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    // A dry run: with `apply` false the rectangle's height is not used, so 0 will do. Only the
    // last width asked for is remembered.
    cachedHeight_ = arrange(QRect(0, 0, inner, 0), false) + m.top() + m.bottom();
    cachedWidth_ = width;
  }
  return cachedHeight_;
}

void NodeLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect.marginsRemoved(contentsMargins()), true);
}

// An empty item, such as a hidden control, is 0 wide, yet the layouts still count the gap beside
// it.
int NodeLayout::naturalWidth(const QLayoutItem* item) {
  if (item->isEmpty()) return 0;
  return std::max(item->sizeHint().width(), item->minimumSize().width());
}

int NodeLayout::heightFor(const QLayoutItem* item, int width) {
  if (item->isEmpty()) return 0;
  int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
  // The upper bound is raised to the minimum because std::clamp needs ordered bounds: a minimum of
  // 30 and a maximum of 20 give 30.
  return std::clamp(h, item->minimumSize().height(), std::max(item->minimumSize().height(), item->maximumSize().height()));
}

QSize NodeLayout::stackedNaturalSize(double gap) const {
  int w = 0;
  double h = items_.empty() ? 0 : gap * static_cast<double>(items_.size() - 1);
  for (const auto& e : items_) {
    w = std::max(w, naturalWidth(e.item));
    // Each height is measured at the child's own natural width, not at the width of the widest
    // child.
    h += heightFor(e.item, naturalWidth(e.item));
  }
  return QSize(w, static_cast<int>(std::lround(h)));
}

// ---- non-wrapping row ----

void FlexRowLayout::setParams(double gap, CrossAlign align) {
  if (gap == gap_ && align == align_) return;
  gap_ = gap;
  align_ = align;
  invalidate();
}

// Inflexible children take their widths first and the flexible ones share what is left. In a width
// of 300 with gap 10, a fixed 80 and flexes 1 and 2, 100 is used and the shares are about 66.7 and
// 133.3.
int FlexRowLayout::arrange(const QRect& rect, bool apply) const {
  const size_t n = items_.size();
  // Leaves early because n - 1 is unsigned and would wrap around for an empty row.
  if (n == 0) return 0;
  std::vector<double> widths(n, 0);
  double used = gap_ * static_cast<double>(n - 1);
  int totalFlex = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto& e = items_[i];
    if (e.placement.flex > 0) {
      totalFlex += e.placement.flex;
      continue;
    }
    widths[i] = e.placement.fixedWidth ? *e.placement.fixedWidth : naturalWidth(e.item);
    used += widths[i];
  }
  // When the inflexible children already fill the row, flexible ones get 0 and the others run past
  // the right edge.
  const double free = std::max(0.0, rect.width() - used);
  for (size_t i = 0; i < n; ++i) {
    const auto& e = items_[i];
    if (e.placement.flex <= 0) continue;
    const double share = totalFlex > 0 ? free * e.placement.flex / totalFlex : 0;
    if (e.placement.tight) {
      widths[i] = share;
    } else {
      const double natural = e.placement.fixedWidth ? *e.placement.fixedWidth : naturalWidth(e.item);
      // Room that a loose child does not take is not handed to the others; it stays empty at the
      // end of the row.
      widths[i] = std::min(natural, share);
    }
  }
  std::vector<int> heights(n);
  int rowHeight = 0;
  for (size_t i = 0; i < n; ++i) {
    heights[i] = heightFor(items_[i].item, static_cast<int>(std::lround(widths[i])));
    rowHeight = std::max(rowHeight, heights[i]);
  }
  if (!apply) return rowHeight;
  const int available = rect.height();
  double x = rect.x();
  for (size_t i = 0; i < n; ++i) {
    double h = heights[i];
    double y = rect.y();
    if (align_ == CrossAlign::stretch) h = available;
    else if (align_ == CrossAlign::center) y += (available - h) / 2.0;
    items_[i].item->setGeometry(cell(x, y, widths[i], h));
    x += widths[i] + gap_;
  }
  return rowHeight;
}

// Flexible children count with their fixed or natural width, as there is no free space to share
// yet.
QSize FlexRowLayout::naturalSize() const {
  double w = items_.empty() ? 0 : gap_ * static_cast<double>(items_.size() - 1);
  int h = 0;
  for (const auto& e : items_) {
    const int iw = e.placement.fixedWidth ? static_cast<int>(*e.placement.fixedWidth) : naturalWidth(e.item);
    w += iw;
    h = std::max(h, heightFor(e.item, iw));
  }
  return QSize(static_cast<int>(std::lround(w)), h);
}

// ---- wrapping row ----

void GapLayout::setGap(double gap) {
  if (gap == gap_) return;
  gap_ = gap;
  invalidate();
}

int WrapRowLayout::arrange(const QRect& rect, bool apply) const {
  // Lines stay 8 apart when the gap is 0, while children within a line then touch.
  const double runSpacing = gap_ > 0 ? gap_ : 8;
  const double maxWidth = rect.width();
  double y = rect.y();
  size_t i = 0;
  bool firstLine = true;
  while (i < items_.size()) {
    // Collect one line.
    std::vector<std::pair<size_t, double>> line;
    double lineWidth = 0;
    for (; i < items_.size(); ++i) {
      // A child wider than the row is narrowed to it.
      const double w = std::min<double>(naturalWidth(items_[i].item), maxWidth);
      const double needed = line.empty() ? w : lineWidth + gap_ + w;
      // The first child of a line is taken without this test, so each pass makes progress. In a
      // width of 100 with gap 10, children of 40, 40 and 30 need 90 and then 130, so the third
      // starts a new line.
      if (!line.empty() && needed > maxWidth) break;
      line.emplace_back(i, w);
      lineWidth = needed;
    }
    if (!firstLine) y += runSpacing;
    firstLine = false;
    int lineHeight = 0;
    std::vector<int> heights;
    for (const auto& [index, w] : line) {
      heights.push_back(heightFor(items_[index].item, static_cast<int>(std::lround(w))));
      lineHeight = std::max(lineHeight, heights.back());
    }
    if (apply) {
      double x = rect.x();
      for (size_t k = 0; k < line.size(); ++k) {
        const double top = y + (lineHeight - heights[k]) / 2.0;
        items_[line[k].first].item->setGeometry(cell(x, top, line[k].second, heights[k]));
        x += line[k].second + gap_;
      }
    }
    y += lineHeight;
  }
  return static_cast<int>(std::lround(y - rect.y()));
}

// The natural size is that of one unwrapped line.
QSize WrapRowLayout::naturalSize() const {
  double w = items_.empty() ? 0 : gap_ * static_cast<double>(items_.size() - 1);
  int h = 0;
  for (const auto& e : items_) {
    w += naturalWidth(e.item);
    h = std::max(h, heightFor(e.item, naturalWidth(e.item)));
  }
  return QSize(static_cast<int>(std::lround(w)), h);
}

// ---- column stack ----

int ColumnStackLayout::arrange(const QRect& rect, bool apply) const {
  // The offset stays fractional, so a gap such as 2.5 does not add up rounding errors over many
  // children.
  double y = rect.y();
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) y += gap_;
    const int h = heightFor(items_[i].item, rect.width());
    if (apply) items_[i].item->setGeometry(cell(rect.x(), y, rect.width(), h));
    y += h;
  }
  return static_cast<int>(std::lround(y - rect.y()));
}

QSize ColumnStackLayout::naturalSize() const { return stackedNaturalSize(gap_); }

// ---- responsive column grid ----

void ResponsiveGridLayout::setParams(int columns, double minColumnWidth, double gap) {
  if (columns == columns_ && minColumnWidth == minColumnWidth_ && gap == gap_) return;
  columns_ = columns;
  minColumnWidth_ = minColumnWidth;
  gap_ = gap;
  invalidate();
}

int ResponsiveGridLayout::columnCountFor(int width) const {
  // n columns need n widths and n - 1 gaps; adding one gap to both sides gives this division.
  // Width 500, minimum 150 and gap 10 give 510 / 160, so 3 columns.
  const int fit = static_cast<int>(std::floor((width + gap_) / (minColumnWidth_ + gap_)));
  return std::min(columns_, std::max(1, fit));
}

int ResponsiveGridLayout::arrange(const QRect& rect, bool apply) const {
  const int n = columnCountFor(rect.width());
  // Columns grow to fill the width: the 3 columns above become (500 - 20) / 3 = 160 wide.
  // `columns_` must be at least 1, since n divides here.
  const double cellWidth = std::max(0.0, (rect.width() - gap_ * (n - 1)) / n);
  double y = rect.y();
  for (size_t start = 0; start < items_.size(); start += static_cast<size_t>(n)) {
    if (start > 0) y += gap_;
    const size_t end = std::min(items_.size(), start + static_cast<size_t>(n));
    int lineHeight = 0;
    for (size_t i = start; i < end; ++i)
      lineHeight = std::max(lineHeight, heightFor(items_[i].item, static_cast<int>(std::lround(cellWidth))));
    if (apply) {
      for (size_t i = start; i < end; ++i) {
        const double x = rect.x() + static_cast<double>(i - start) * (cellWidth + gap_);
        // Each child keeps its own height at the top of its line; only the next line's start
        // depends on the tallest.
        const int h = heightFor(items_[i].item, static_cast<int>(std::lround(cellWidth)));
        items_[i].item->setGeometry(cell(x, y, cellWidth, h));
      }
    }
    y += lineHeight;
  }
  return static_cast<int>(std::lround(y - rect.y()));
}

QSize ResponsiveGridLayout::naturalSize() const {
  // Without a width limit each child keeps its natural width, one per line.
  return stackedNaturalSize(gap_);
}

// ---- fixed cell grid ----

void GridCellsLayout::setParams(int columns, double gap, double minCellWidth, double cellHeight) {
  if (columns == columns_ && gap == gap_ && minCellWidth == minCellWidth_ && cellHeight == cellHeight_) return;
  columns_ = columns;
  gap_ = gap;
  minCellWidth_ = minCellWidth;
  cellHeight_ = cellHeight;
  invalidate();
}

int GridCellsLayout::columnCountFor(int width) const {
  const int fit = static_cast<int>(std::floor((width + gap_) / (minCellWidth_ + gap_)));
  // `columns_` must be at least 1, or the bounds of the clamp are reversed.
  return std::clamp(fit, 1, columns_);
}

int GridCellsLayout::arrange(const QRect& rect, bool apply) const {
  // Also keeps the unsigned `rows - 1` below from wrapping around.
  if (items_.empty()) return 0;
  const int n = columnCountFor(rect.width());
  const double cellWidth = std::max(0.0, (rect.width() - gap_ * (n - 1)) / n);
  // Division rounded up: 7 items in 3 columns give 9 / 3 = 3 rows.
  const size_t rows = (items_.size() + static_cast<size_t>(n) - 1) / static_cast<size_t>(n);
  if (apply) {
    for (size_t i = 0; i < items_.size(); ++i) {
      const size_t row = i / static_cast<size_t>(n), col = i % static_cast<size_t>(n);
      items_[i].item->setGeometry(cell(rect.x() + static_cast<double>(col) * (cellWidth + gap_),
                                       rect.y() + static_cast<double>(row) * (cellHeight_ + gap_), cellWidth,
                                       cellHeight_));
    }
  }
  // The children's own heights play no part: 3 rows of 40 with gap 10 make 140.
  return static_cast<int>(std::lround(static_cast<double>(rows) * cellHeight_ + gap_ * static_cast<double>(rows - 1)));
}

QSize GridCellsLayout::naturalSize() const {
  // Fewer items than columns ask for only as many columns as there are items. An empty grid still
  // asks for one cell's width, with height 0.
  const int n = std::max(1, std::min<int>(columns_, static_cast<int>(items_.size())));
  const double w = n * minCellWidth_ + gap_ * (n - 1);
  const size_t rows = items_.empty() ? 0 : (items_.size() + static_cast<size_t>(columns_) - 1) / static_cast<size_t>(columns_);
  const double h = rows == 0 ? 0 : static_cast<double>(rows) * cellHeight_ + gap_ * static_cast<double>(rows - 1);
  return QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

}  // namespace korvane
