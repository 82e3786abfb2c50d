// Plain text measured without a document matches, to the 1/64 pixel, what a document laid out like a
// text node's (word wrap, no margin, proportional line height on every block) gives, and the texts it
// cannot match are left to the document.
#include "renderer/plain_text_measure.h"

#include <QFont>
#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The document a text node paints with, laid out at `width` (negative: unwrapped).
QSizeF documentSize(const QString& text, const QFont& font, double lineHeight, double width) {
  QTextDocument doc;
  doc.setDefaultFont(font);
  doc.setPlainText(text);
  QTextBlockFormat format;
  format.setLineHeight(lineHeightPercent(lineHeight), QTextBlockFormat::ProportionalHeight);
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) QTextCursor(block).mergeBlockFormat(format);
  QTextOption option = doc.defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  doc.setDefaultTextOption(option);
  doc.setDocumentMargin(0);
  doc.setTextWidth(width);
  return doc.size();
}

TEST(PlainTextMeasureTest, HeightsAndIdealSizesMatchTheDocument) {
  const char* texts[] = {
      "Cell 0.10.6",
      "A sentence long enough to wrap over several lines at the narrower widths",
      "Supercalifragilisticexpialidocious outgrows a narrow line",
      "first paragraph\n\nthird after an empty one\nlast",
      "ends with a newline\n",
      "",
      "   leading spaces and   runs   of spaces ",
      "مرحبا بالعالم mixed with left to right",
      "中文字符没有空格也能换行的文本",
      "emoji 😀 in 😀 text",
  };
  int compared = 0;
  for (int pixelSize : {9, 13, 20, 31}) {
    for (bool bold : {false, true}) {
      QFont font;
      font.setPixelSize(pixelSize);
      font.setBold(bold);
      for (double lineHeight : {0.8, 1.0, 1.25, 1.35, 2.0}) {
        for (const char* utf8 : texts) {
          const QString text = QString::fromUtf8(utf8);
          ASSERT_TRUE(measuresLikeDocument(text)) << utf8;
          // One measure answers every width in turn, as a layout asks, and again once released.
          PlainTextMeasure measure;
          measure.setText(text, font, lineHeight);
          EXPECT_EQ(measure.idealSize(), documentSize(text, font, lineHeight, -1))
              << utf8 << " at " << pixelSize << "px, line height " << lineHeight;
          for (double width : {67.0, 30.0, 1.0, 400.0, 12.0, 150.0}) {
            if (width == 1.0) measure.release();
            EXPECT_EQ(measure.height(width), documentSize(text, font, lineHeight, width).height())
                << utf8 << " at " << pixelSize << "px, line height " << lineHeight << ", width " << width;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 4 * 2 * 5 * 10 * 6);
}

TEST(PlainTextMeasureTest, TextsTheDocumentLaysOutItsOwnWayAreLeftToIt) {
  struct Case {
    const char* name;
    QString text;
    bool measured;
  };
  const Case cases[] = {
      {"plain lines", QStringLiteral("one\ntwo"), true},
      {"tab stops", QStringLiteral("key\tvalue"), false},
      {"carriage return", QStringLiteral("one\r\ntwo"), false},
      {"line separator", QStringLiteral("one") + QChar(0x2028) + QStringLiteral("two"), false},
      {"paragraph separator", QStringLiteral("one") + QChar(0x2029) + QStringLiteral("two"), false},
      {"object replacement", QStringLiteral("a") + QChar(0xfffc), false},
      {"long text", QString(5000, QLatin1Char('x')), false},
  };
  for (const Case& c : cases) EXPECT_EQ(measuresLikeDocument(c.text), c.measured) << c.name;
}

}  // namespace
}  // namespace korvane
