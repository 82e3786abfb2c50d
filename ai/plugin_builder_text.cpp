/*
 * Shortens plain text to a fixed number of wrapped lines and keeps a label showing that shortened
 * form. The label stores the full text and derives the visible one from it whenever the text or
 * the width changes, so widening brings hidden words back.
 */
#include "ai/plugin_builder_text.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace korvane {

QString elideToLines(const QString& text, const QFont& font, int width, int lines) {
  if (width <= 0 || lines <= 0 || text.isEmpty()) return text;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  int lastStart = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Stops moving once the last allowed line is reached, while count goes on. With lines = 2 and
    // wraps at 0, 18 and 35, lastStart stays 18 and count ends at 3.
    if (count < lines) lastStart = line.textStart();
    ++count;
  }
  layout.endLayout();
  if (count <= lines) return text;
  QString rest = text.mid(lastStart);
  rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.left(lastStart) + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

LineLimitedLabel::LineLimitedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(maxLines) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setFullText(text);
}

void LineLimitedLabel::setFullText(const QString& text) {
  fullText_ = text;
  fit();
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void LineLimitedLabel::fit() {
  const QString shown = elideToLines(fullText_, font(), contentsRect().width(), maxLines_);
  // Setting a label's text can trigger a new layout and so another resize; skipping equal text
  // ends that cycle.
  if (shown != text()) setText(shown);
}

}  // namespace korvane
