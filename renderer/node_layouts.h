#pragma once
// The layouts of the layout nodes, following the node rules exactly rather than Qt's box layouts:
// a non-wrapping row with flexible (tight or loose) and fixed-width children, a wrapping row, a
// column stack of full-width children, the responsive column grid and the fixed-height cell grid.
// Each takes its height from the width it is given.

#include "renderer/node_description.h"

#include <QLayout>

#include <vector>

namespace korvane {

// Shared item bookkeeping: the layout's controls in order, each with its row placement.
class NodeLayout : public QLayout {
  Q_OBJECT
 public:
  explicit NodeLayout(QWidget* parent = nullptr);
  ~NodeLayout() override;

  // Replaces the controls (reparenting new ones into the layout's widget); true when anything changed.
  bool setControls(const std::vector<QWidget*>& controls, const std::vector<RowPlacement>& placements = {});
  std::vector<QWidget*> controls() const;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  void invalidate() override;

 protected:
  struct Entry {
    QLayoutItem* item;
    RowPlacement placement;
  };
  // Lays the items out in the rectangle (applying it when `apply`) and returns the height used.
  virtual int arrange(const QRect& rect, bool apply) const = 0;
  // The size the layout wants when nothing limits its width.
  virtual QSize naturalSize() const = 0;

  static int naturalWidth(const QLayoutItem* item);
  static int heightFor(const QLayoutItem* item, int width);
  // Every item at its natural width, one under the other with `gap` between them.
  QSize stackedNaturalSize(double gap) const;

  std::vector<Entry> items_;

 private:
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
  mutable QSize cachedHint_;
};

enum class CrossAlign { start, center, stretch };

class FlexRowLayout : public NodeLayout {
  Q_OBJECT
 public:
  using NodeLayout::NodeLayout;
  void setParams(double gap, CrossAlign align);

 protected:
  int arrange(const QRect& rect, bool apply) const override;
  QSize naturalSize() const override;

 private:
  double gap_ = 0;
  CrossAlign align_ = CrossAlign::start;
};

// A layout whose only setting is the gap between its children.
class GapLayout : public NodeLayout {
  Q_OBJECT
 public:
  using NodeLayout::NodeLayout;
  void setGap(double gap);

 protected:
  double gap_ = 0;
};

class WrapRowLayout : public GapLayout {
  Q_OBJECT
 public:
  using GapLayout::GapLayout;

 protected:
  int arrange(const QRect& rect, bool apply) const override;
  QSize naturalSize() const override;
};

class ColumnStackLayout : public GapLayout {
  Q_OBJECT
 public:
  using GapLayout::GapLayout;

 protected:
  int arrange(const QRect& rect, bool apply) const override;
  QSize naturalSize() const override;
};

// n = min(columns, max(1, floor((w + gap) / (minColumnWidth + gap)))) columns of equal width.
class ResponsiveGridLayout : public NodeLayout {
  Q_OBJECT
 public:
  using NodeLayout::NodeLayout;
  void setParams(int columns, double minColumnWidth, double gap);
  int columnCountFor(int width) const;

 protected:
  int arrange(const QRect& rect, bool apply) const override;
  QSize naturalSize() const override;

 private:
  int columns_ = 1;
  double minColumnWidth_ = 180;
  double gap_ = 6;
};

// n = floor((w + gap) / (minCellWidth + gap)) clamped to 1..columns, cells exactly cellHeight tall.
class GridCellsLayout : public NodeLayout {
  Q_OBJECT
 public:
  using NodeLayout::NodeLayout;
  void setParams(int columns, double gap, double minCellWidth, double cellHeight);
  int columnCountFor(int width) const;

 protected:
  int arrange(const QRect& rect, bool apply) const override;
  QSize naturalSize() const override;

 private:
  int columns_ = 3;
  double gap_ = 12;
  double minCellWidth_ = 190;
  double cellHeight_ = 270;
};

}  // namespace korvane
