// End to end on the program as its entry starts it: texts a plugin adds to the main panel (a long
// sentence, paragraphs, narrow cells of a row, a text with tab stops) are each given exactly the
// height their painted document takes at the width they end up with, so no line is cut off and no
// gap is left below the last one.
#include "support/wired_program.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace korvane {
namespace {

constexpr const char* kPluginSource = R"JS(
module.exports = {
  manifest: { id: 'wrapped-texts-e2e', name: 'Wrapped texts', version: '1.0.0' },
  transformApp: function (app, api) {
    var style = { fontSize: 13 };
    var words = [];
    for (var i = 0; i < 60; i++) words.push('word' + i);
    api.ui.append(app, 'mainPanel', { type: 'text', id: 'longSentence', value: words.join(' '), style: style });
    api.ui.append(app, 'mainPanel', { type: 'text', id: 'paragraphs', style: style,
                                      value: 'first paragraph\n\nafter an empty line\nlast' });
    api.ui.append(app, 'mainPanel', { type: 'text', id: 'tabbed', value: 'key\tvalue\tmore', style: style });
    var cells = [];
    for (var c = 0; c < 12; c++)
      cells.push({ type: 'text', id: 'cell' + c, value: 'Narrow cell ' + c + ' text', style: style });
    api.ui.append(app, 'mainPanel', { type: 'row', id: 'narrowCells', wrap: false, gap: 4, children: cells });
    return app;
  }
};
)JS";

// The height of the document a text node paints: its font, word wrap, no margin, lines spaced by
// the style map's line height of 1.25.
int paintedHeight(const QLabel* label, int width) {
  QTextDocument doc;
  doc.setDefaultFont(label->font());
  doc.setPlainText(label->text());
  QTextBlockFormat format;
  format.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) QTextCursor(block).mergeBlockFormat(format);
  QTextOption option = doc.defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  doc.setDefaultTextOption(option);
  doc.setDocumentMargin(0);
  doc.setTextWidth(width);
  return static_cast<int>(std::ceil(doc.size().height()));
}

TEST(TextWrapEndToEnd, EachTextTakesTheHeightOfItsLinesAtItsWidth) {
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.installPlugin("wrapped-texts-e2e", "Wrapped texts", kPluginSource));
  ASSERT_NO_FATAL_FAILURE(program.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.control("cell11") != nullptr; }, 15000));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();

  const char* ids[] = {"longSentence", "paragraphs", "tabbed", "cell0", "cell5", "cell11"};
  for (const char* id : ids) {
    auto* label = qobject_cast<QLabel*>(program.control(id));
    ASSERT_NE(label, nullptr) << id;
    const QRect area = label->contentsRect();
    EXPECT_EQ(area.height(), paintedHeight(label, area.width())) << id << " at width " << area.width();
  }
  // The sentence and the cells wrap: several lines each.
  const int oneLine = paintedHeight(qobject_cast<QLabel*>(program.control("tabbed")), 10000);
  EXPECT_GT(program.control("longSentence")->contentsRect().height(), oneLine) << "the sentence does not wrap";
  EXPECT_GT(program.control("cell5")->contentsRect().height(), oneLine) << "the narrow cell does not wrap";
}

}  // namespace
}  // namespace korvane
