#include "renderer/text_node.h"

#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/plain_text_measure.h"
#include "renderer/render_pass.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvane {
namespace {

// The stamp only has to tell styles apart: each number goes in as its bytes, a fixed width per field.
template <typename Number>
void appendStampNumber(std::string& stamp, Number value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  stamp.append(bytes, sizeof value);
}

void appendStyleStamp(std::string& stamp, const NodeTextStyle& style) {
  stamp += '\x1f';
  appendStampNumber(stamp, static_cast<unsigned>(style.colour.rgba()));
  appendStampNumber(stamp, style.fontSize);
  appendStampNumber(stamp, style.fontWeight.value_or(0));
  appendStampNumber(stamp, style.lineHeight);
}

void applyTextStyle(QLabel* label, const NodeTextStyle& style) {
  QFont font = label->font();
  font.setPixelSize(std::max(1, roundPx(style.fontSize)));
  font.setWeight(style.fontWeight && *style.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  palette.setColor(QPalette::Text, style.colour);
  label->setPalette(palette);
}


struct TextParams {
  std::string text;  // made a QString only when the control takes it
  NodeTextStyle style;
  double marginY = 0;
};

// Spaces the lines of every block. A cursor per block: selecting the whole document would lay it out
// first.
void setLineHeight(QTextDocument* doc, double lineHeight) {
  QTextBlockFormat format;
  format.setLineHeight(lineHeightPercent(lineHeight), QTextBlockFormat::ProportionalHeight);
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) QTextCursor(block).mergeBlockFormat(format);
}

// A label whose lines are spaced by the text style's line height (a multiple of the font's own line
// height). text() stays the plain content. A plain label is laid out and painted from a document of
// its own; a selectable label keeps the label's own text control (selection, copy, focus) and gets the
// line height on that control's document.
class TextNodeLabel : public QLabel {
 public:
  void setContent(const QString& text, const NodeTextStyle& style, int marginY) {
    forgetMeasures();
    const bool changed = text != this->text() || style.lineHeight != lineHeight_;
    lineHeight_ = style.lineHeight;
    if (text != this->text()) setText(text);
    applyTextStyle(this, style);
    setContentsMargins(0, marginY, 0, marginY);
    if (selectable()) {
      if (changed || !styledControl_) styleControlDocument();
    } else {
      // The text is measured with the font it has now; the document that paints it follows when it
      // is next painted, or at once where only the document can measure the text.
      docFont_ = font();
      documentStale_ = true;
      measuredDirectly_ = measuresLikeDocument(text);
      if (measuredDirectly_) measure_.setText(text, docFont_, lineHeight_);
      else syncDocument();
      updateGeometry();
      update();
    }
  }

  bool hasHeightForWidth() const override { return true; }

  int heightForWidth(int width) const override {
    if (selectable()) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    return documentHeight(width - m.left() - m.right()) + m.top() + m.bottom();
  }

  QSize sizeHint() const override {
    if (selectable()) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    const QSizeF ideal = idealSize();
    return QSize(static_cast<int>(std::ceil(ideal.width())) + m.left() + m.right(),
                 static_cast<int>(std::ceil(ideal.height())) + m.top() + m.bottom());
  }

  QSize minimumSizeHint() const override {
    if (selectable()) return QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int line = static_cast<int>(std::ceil(QFontMetricsF(font()).height() * lineHeight_));
    return QSize(m.left() + m.right(), line + m.top() + m.bottom());
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (selectable()) {
      QLabel::paintEvent(event);
      return;
    }
    syncDocument();
    measure_.release();  // painted: the measure makes its layouts again if asked
    QPainter painter(this);
    const QRect area = contentsRect();
    setDocumentWidth(area.width());
    painter.translate(area.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                               QPalette::WindowText));
    context.clip = QRectF(0, 0, area.width(), area.height());
    painter.setClipRect(context.clip);
    doc_.documentLayout()->draw(&painter, context);
  }

 private:
  bool selectable() const { return textInteractionFlags() & Qt::TextSelectableByMouse; }

  // Laying the document out is what measuring costs, and layouts measure at several widths per pass:
  // a width that holds the unwrapped text gives its height without a new layout, and the answers are
  // kept until the content changes.
  int documentHeight(int width) const {
    width = std::max(1, width);
    if (width != measuredWidth_) {
      const QSizeF ideal = idealSize();
      if (width >= ideal.width()) {
        measuredHeight_ = static_cast<int>(std::ceil(ideal.height()));
      } else if (measuredDirectly_) {
        measuredHeight_ = static_cast<int>(std::ceil(measure_.height(width)));
      } else {
        setDocumentWidth(width);
        measuredHeight_ = static_cast<int>(std::ceil(doc_.size().height()));
      }
      measuredWidth_ = width;
    }
    return measuredHeight_;
  }

  // The size of the text laid out without wrapping.
  QSizeF idealSize() const {
    if (!ideal_) {
      if (measuredDirectly_) {
        ideal_ = measure_.idealSize();
      } else {
        setDocumentWidth(-1);
        ideal_ = doc_.size();
      }
    }
    return *ideal_;
  }

  // Brings the document in line with the text, its font and line height; each setting lays it out
  // again, so only what differs is set.
  void syncDocument() const {
    if (!documentStale_) return;
    documentStale_ = false;
    if (doc_.defaultFont() != docFont_) doc_.setDefaultFont(docFont_);
    if (lineHeight_ != docLineHeight_ || doc_.toPlainText() != text()) {
      doc_.setPlainText(text());
      setLineHeight(&doc_, lineHeight_);
      docLineHeight_ = lineHeight_;
    }
    QTextOption option = doc_.defaultTextOption();
    if (option.wrapMode() != QTextOption::WordWrap) {
      option.setWrapMode(QTextOption::WordWrap);
      doc_.setDefaultTextOption(option);
    }
    if (doc_.documentMargin() != 0) doc_.setDocumentMargin(0);
  }

  // Lays the document out again only for a new width.
  void setDocumentWidth(qreal width) const {
    if (doc_.textWidth() != width) doc_.setTextWidth(width);
  }

  void forgetMeasures() {
    ideal_.reset();
    measuredWidth_ = -1;
  }

  // The label fills its control's document lazily on first measure; measure once so the document holds
  // the text, then space its lines and drop the size the label cached before.
  void styleControlDocument() {
    (void)QLabel::heightForWidth(std::max(1, width()));
    auto* control = findChild<QTextDocument*>();
    if (!control) return;
    setLineHeight(control, lineHeight_);
    styledControl_ = true;
    setIndent(indent());  // invalidates the label's cached size hints
  }

  mutable QTextDocument doc_;
  QFont docFont_;                       // the font the text is measured and painted with
  mutable double docLineHeight_ = -1;   // the line height the document's blocks were spaced by
  mutable bool documentStale_ = true;   // the document lags behind the text, font or line height
  bool measuredDirectly_ = false;       // measured without the document, by measure_
  mutable PlainTextMeasure measure_;
  mutable std::optional<QSizeF> ideal_;  // the document's size unwrapped
  mutable int measuredWidth_ = -1;        // the width measuredHeight_ was found for
  mutable int measuredHeight_ = 0;
  double lineHeight_ = 1.0;
  bool styledControl_ = false;
};

class TextBuilder : public NodeBuilder {
 public:
  explicit TextBuilder(bool selectable) : selectable_(selectable) {}
  void describe(RenderPass& pass, NodeDescription& d) const override {
    TextParams p;
    p.style = nodeTextStyle(d.node, pass.theme());
    p.text = nodeText(pass.view(), d.node);
    if (!selectable_) p.marginY = numberOr(nodeOrStyle(d.node, "marginY"), 4);
    d.stamp = p.text;
    appendStyleStamp(d.stamp, p.style);
    d.extra = std::move(p);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new TextNodeLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (selectable_) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    const auto& p = std::any_cast<const TextParams&>(d.extra);
    static_cast<TextNodeLabel*>(control)->setContent(QString::fromStdString(p.text), p.style, roundPx(p.marginY));
  }

 private:
  bool selectable_;
};

}  // namespace

void registerTextNodeBuilders() {
  registerNodeBuilder("text", std::make_shared<TextBuilder>(false));
  registerNodeBuilder("selectableText", std::make_shared<TextBuilder>(true));
}

}  // namespace korvane
