#pragma once
// Measures plain text as a QTextDocument holding it lays it out (word wrap, no document margin, the
// lines of every block spaced by a proportional line height) without building the document: a text
// control that only needs its height for a width (layouts ask at several widths while a screen is
// first laid out) breaks its paragraphs into lines with text layouts, at well under the cost of a
// document layout. The document is still what paints the text.

#include <QFont>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QTextLayout;

namespace korvane {

// The block line height, in percent, that spaces lines by `lineHeight` times the font's own line
// height (1 percent at least).
double lineHeightPercent(double lineHeight);

// True when PlainTextMeasure matches the document for `text`: tabs, other control characters and
// the document's own separators are left to the document, and so are long texts, which are laid out
// once for painting anyway.
bool measuresLikeDocument(const QString& text);

class PlainTextMeasure {
 public:
  PlainTextMeasure();
  ~PlainTextMeasure();
  PlainTextMeasure(const PlainTextMeasure&) = delete;
  PlainTextMeasure& operator=(const PlainTextMeasure&) = delete;

  // The text to measure, in `font`, with lines spaced by `lineHeight` times the font's line height.
  void setText(const QString& text, const QFont& font, double lineHeight);
  // The text laid out without wrapping: its widest line and the height of all lines.
  QSizeF idealSize();
  // The height of the text wrapped at `width` pixels.
  double height(double width);
  // Drops the paragraphs' layouts (made again on the next measure).
  void release();

 private:
  // Lays every paragraph out at `width` (negative: one line per paragraph).
  QSizeF layOut(double width);

  QString text_;
  QFont font_;
  double lineHeight_ = 1.0;
  std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
};

}  // namespace korvane
