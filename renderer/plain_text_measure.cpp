/*
 * Works out text sizes by breaking each paragraph into lines with its own QTextLayout and adding
 * up the scaled line heights. setText only stores its input and drops the old layouts; the first
 * measurement builds new ones, and later ones reuse them and redo just the line breaking.
 */
#include "renderer/plain_text_measure.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Longer texts keep the document's measure.
constexpr qsizetype kLongText = 2000;

// The document adds up line heights in 1/64 pixel steps, dropping the rest of each line.
double documentUnits(double pixels) { return std::floor(pixels * 64.0) / 64.0; }

}  // namespace

double lineHeightPercent(double lineHeight) { return std::max(1.0, lineHeight * 100.0); }

// The limit counts UTF-16 units: 2000 still passes, 2001 does not. Newline is the one control
// character below 0x20 that is accepted.
bool measuresLikeDocument(const QString& text) {
  if (text.size() > kLongText) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 && u != u'\n') return false;
    if (u == 0x7f || u == 0x2028 || u == 0x2029 || u == 0xfdd0 || u == 0xfdd1 || u == 0xfffc) return false;
  }
  return true;
}

PlainTextMeasure::PlainTextMeasure() = default;
PlainTextMeasure::~PlainTextMeasure() = default;

void PlainTextMeasure::setText(const QString& text, const QFont& font, double lineHeight) {
  text_ = text;
  font_ = font;
  lineHeight_ = lineHeight;
  release();
}

QSizeF PlainTextMeasure::idealSize() { return layOut(-1); }

// Negative widths become 0 because layOut takes a negative width to mean no wrapping.
double PlainTextMeasure::height(double width) { return layOut(std::max(0.0, width)).height(); }

void PlainTextMeasure::release() { paragraphs_.clear(); }

QSizeF PlainTextMeasure::layOut(double width) {
  if (paragraphs_.empty()) {
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    // split keeps empty parts, so "a\n\nb" gives three paragraphs and the blank line keeps its
    // height.
    for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
      auto layout = std::make_unique<QTextLayout>(paragraph, font_);
      layout->setTextOption(option);
      paragraphs_.push_back(std::move(layout));
    }
  }
  const double percent = lineHeightPercent(lineHeight_);
  double widest = 0;
  double height = 0;
  for (const auto& layout : paragraphs_) {
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      if (width < 0) line.setNumColumns(1 << 24);
      else line.setLineWidth(width);
      const double raw = std::ceil(line.ascent() + line.descent() + line.leading());
      // Rounding is done per line, before adding: a raw height of 17 at 120 percent is 20.4 and
      // counts as 20.390625.
      height += documentUnits(raw * percent / 100.0);
      widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
  }
  return QSizeF(widest, height);
}

}  // namespace korvane
