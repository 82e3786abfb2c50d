/*
 * Draws plain text as a grid of fixed-width cells and maps mouse positions back to character
 * offsets. setText scans the text once and records where the lines start; scroll ranges, painting
 * and hit testing work from that index. The vertical scroll bar counts lines while the horizontal
 * one counts pixels. The selection is a pair of text offsets that the input handlers change before
 * they request a repaint. Cell sizes must be nonzero before scroll ranges or offsets are computed,
 * because both divide by them.
 */
#include "renderer/response_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

constexpr int kPadding = 4;
constexpr double kLineHeightFactor = 1.5;

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

ResponseTextView::ResponseTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  setFont(font);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  verticalScrollBar()->setSingleStep(1);
  updateMetrics();
}

void ResponseTextView::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // Even an empty text has one line starting at 0, so lineStarts_.back() and lineCount() - 1 stay
  // valid. For "ab\ncde" the starts become {0, 3}; the last line has no break to close it and is
  // measured after the loop, which gives a longestLine_ of 3.
  lineStarts_.assign(1, 0);
  longestLine_ = 0;
  // Line breaks are found with the string's own (vectorised) search: a body has megabytes of them.
  const int size = static_cast<int>(text_.size());
  for (qsizetype i = text_.indexOf(QLatin1Char('\n')); i >= 0; i = text_.indexOf(QLatin1Char('\n'), i + 1)) {
    longestLine_ = std::max(longestLine_, static_cast<int>(i) - lineStarts_.back());
    lineStarts_.push_back(static_cast<int>(i) + 1);
  }
  longestLine_ = std::max(longestLine_, size - lineStarts_.back());
  anchor_ = cursor_ = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  updateScrollBars();
  viewport()->update();
}

int ResponseTextView::lineLength(int line) const {
  const int start = lineStarts_[line];
  int end = line + 1 < lineCount() ? lineStarts_[line + 1] - 1 : static_cast<int>(text_.size());
  if (end > start && text_.at(end - 1) == QLatin1Char('\r')) --end;
  return end - start;
}

QString ResponseTextView::selectedText() const {
  // A backward drag leaves the cursor before the anchor, so the ends are ordered first. Tabs stay
  // in the result, since painting replaces them only in its own copies.
  const int from = std::min(anchor_, cursor_);
  const int to = std::max(anchor_, cursor_);
  return text_.mid(from, to - from);
}

void ResponseTextView::selectAll() {
  anchor_ = 0;
  cursor_ = static_cast<int>(text_.size());
  viewport()->update();
}

void ResponseTextView::copy() const {
  if (anchor_ != cursor_) QApplication::clipboard()->setText(selectedText());
}

void ResponseTextView::updateMetrics() {
  const QFontMetrics metrics(font());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  // A 12-pixel font gives 18 here, and a larger font height wins so that lines do not overlap. The
  // spare height is split above and below: with a font height of 14 the baseline moves down by 2.
  lineHeight_ = std::max(metrics.height(), static_cast<int>(std::lround(font().pixelSize() * kLineHeightFactor)));
  ascent_ = metrics.ascent() + (lineHeight_ - metrics.height()) / 2;
  updateScrollBars();
}

void ResponseTextView::updateScrollBars() {
  const QSize area = viewport()->size();
  // Only whole lines count: a height of 100 with 18-pixel lines holds 5, so 12 lines give a range
  // of 0 to 7 and the last position shows the final line in full.
  const int visibleLines = std::max(1, area.height() / lineHeight_);
  verticalScrollBar()->setPageStep(visibleLines);
  verticalScrollBar()->setRange(0, std::max(0, lineCount() - visibleLines));
  // Widths beyond the int range are clamped; such a line still scrolls to its first 300 million pixels.
  const long long width = static_cast<long long>(longestLine_) * charWidth_ + 2 * kPadding;
  horizontalScrollBar()->setPageStep(area.width());
  horizontalScrollBar()->setSingleStep(charWidth_ * 4);
  horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<long long>(width - area.width(), 0, 300'000'000)));
}

void ResponseTextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& pal = palette();
  const int first = verticalScrollBar()->value();
  const int x0 = horizontalScrollBar()->value();
  const int height = viewport()->height();
  const int width = viewport()->width();
  // With 7-pixel cells and x0 at 100 the first column is 96 / 7 = 13, drawn from -5. The 2 extra
  // columns make up for the cell cut off at the left and the remainder lost in the division.
  const int firstColumn = std::max(0, (x0 - kPadding) / charWidth_);
  const int columns = width / charWidth_ + 2;
  const int selFrom = std::min(anchor_, cursor_);
  const int selTo = std::max(anchor_, cursor_);
  painter.setPen(pal.color(QPalette::Text));
  for (int line = first, y = 0; line < lineCount() && y < height; ++line, y += lineHeight_) {
    const int start = lineStarts_[line];
    const int length = lineLength(line);
    if (selTo > selFrom) {
      const int lineEnd = start + length;
      // A selection that runs over the line break marks one column after the text.
      const int a = std::max(selFrom, start);
      const int b = std::min(selTo, lineEnd + (selTo > lineEnd && line + 1 < lineCount() ? 1 : 0));
      if (b > a) {
        const int left = kPadding + (a - start) * charWidth_ - x0;
        painter.fillRect(QRect(left, y, (b - a) * charWidth_, lineHeight_), pal.color(QPalette::Highlight));
      }
    }
    if (firstColumn >= length) continue;
    QString visible = text_.mid(start + firstColumn, std::min(columns, length - firstColumn));
    // A tab is drawn as one space and so takes one column, as the highlight and offsetAt assume.
    visible.replace(QLatin1Char('\t'), QLatin1Char(' '));
    painter.drawText(kPadding + firstColumn * charWidth_ - x0, y + ascent_, visible);
  }
  if (selTo > selFrom) {
    // Selected characters drawn again in the highlight text colour, over the highlight.
    painter.setPen(pal.color(QPalette::HighlightedText));
    for (int line = first, y = 0; line < lineCount() && y < height; ++line, y += lineHeight_) {
      const int start = lineStarts_[line];
      const int length = lineLength(line);
      const int a = std::max({selFrom, start, start + firstColumn});
      const int b = std::min({selTo, start + length, start + firstColumn + columns});
      if (b <= a) continue;
      QString part = text_.mid(a, b - a);
      part.replace(QLatin1Char('\t'), QLatin1Char(' '));
      painter.drawText(kPadding + (a - start) * charWidth_ - x0, y + ascent_, part);
    }
  }
}

void ResponseTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

int ResponseTextView::offsetAt(const QPoint& pos) const {
  const int line = std::clamp(verticalScrollBar()->value() + pos.y() / lineHeight_, 0, lineCount() - 1);
  const int x = pos.x() + horizontalScrollBar()->value() - kPadding;
  // Adding half a cell picks the nearest gap between characters: with 7-pixel cells x = 3 gives
  // column 0 and x = 4 gives column 1. The clamp keeps the offset out of the line break.
  const int column = std::clamp((x + charWidth_ / 2) / charWidth_, 0, lineLength(line));
  return lineStarts_[line] + column;
}

void ResponseTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const int offset = offsetAt(event->position().toPoint());
  cursor_ = offset;
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = offset;
  selecting_ = true;
  viewport()->update();
}

void ResponseTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return QAbstractScrollArea::mouseMoveEvent(event);
  const QPoint pos = event->position().toPoint();
  // Scrolling comes before offsetAt, which reads the scroll position, so the new cursor matches
  // the lines now in view.
  if (pos.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pos.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  cursor_ = offsetAt(pos);
  viewport()->update();
}

void ResponseTextView::mouseReleaseEvent(QMouseEvent* event) {
  selecting_ = false;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void ResponseTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || text_.isEmpty()) return;
  // Qt sends a double click in place of the second press, so selecting_ stays false and later
  // moves keep the word selected. In "foo_bar baz" offset 4 grows to the range 0 to 7; a gap with
  // no word character on either side gives an empty selection.
  int from = offsetAt(event->position().toPoint());
  int to = from;
  while (from > 0 && isWordChar(text_.at(from - 1))) --from;
  while (to < text_.size() && isWordChar(text_.at(to))) ++to;
  anchor_ = from;
  cursor_ = to;
  viewport()->update();
}

void ResponseTextView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void ResponseTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // A new font changes the cell size, and with it the scroll ranges that updateMetrics renews.
  if (event->type() == QEvent::FontChange) updateMetrics();
}

}  // namespace korvane
