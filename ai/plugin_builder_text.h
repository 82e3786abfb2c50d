#pragma once
// A wrapped text of the builder that shows at most a few lines, the last one cut with an ellipsis
// when the text needs more at the label's current width.

#include <QFont>
#include <QLabel>
#include <QString>

namespace korvane {

// The text as it fits in `lines` wrapped lines of `width` pixels: unchanged when it fits, else the
// first lines followed by the rest cut with an ellipsis. A width of 0 or less leaves it unchanged.
QString elideToLines(const QString& text, const QFont& font, int width, int lines);

class LineLimitedLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString fullText READ fullText)
 public:
  LineLimitedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  QString fullText_;
  int maxLines_;
};

}  // namespace korvane
