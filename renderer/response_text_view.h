#pragma once
// A read-only, selectable monospace text view for response bodies, header lines and the JSON dialog.
// Only the visible lines, and of those only the visible columns, are laid out and painted, so a body
// of several megabytes (or one megabyte-long line) shows at once instead of stalling the event loop
// the way a full text document layout does. Text is never wrapped.

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

namespace korvane {

class ResponseTextView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ResponseTextView(QWidget* parent = nullptr);

  // Replaces the text (an equal text is ignored, so the selection and scroll position stay).
  void setText(const QString& text);
  const QString& text() const { return text_; }

  int lineCount() const { return static_cast<int>(lineStarts_.size()); }
  int lineHeight() const { return lineHeight_; }

  QString selectedText() const;
  void selectAll();
  void copy() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int lineLength(int line) const;  // without the line break (and a carriage return before it)
  int offsetAt(const QPoint& viewportPos) const;
  void updateMetrics();
  void updateScrollBars();

  QString text_;
  std::vector<int> lineStarts_{0};
  int longestLine_ = 0;  // in characters
  int charWidth_ = 7;
  int lineHeight_ = 18;
  int ascent_ = 12;
  int anchor_ = 0;  // selection: [min(anchor, cursor), max(anchor, cursor))
  int cursor_ = 0;
  bool selecting_ = false;
};

}  // namespace korvane
