#include "renderer/text_node.h"

#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvane {
namespace {

// The stamp only has to tell styles apart; numbers are written in their shortest exact form.
template <typename Number>
void appendStampNumber(std::string& stamp, Number value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  stamp += '\x1f';
  stamp.append(buffer, result.ptr);
}

void appendStyleStamp(std::string& stamp, const NodeTextStyle& style) {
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
  QString text;
  NodeTextStyle style;
  double marginY = 0;
};

void setLineHeight(QTextDocument* doc, double lineHeight) {
  QTextBlockFormat format;
  format.setLineHeight(std::max(1.0, lineHeight * 100.0), QTextBlockFormat::ProportionalHeight);
  QTextCursor cursor(doc);
  cursor.select(QTextCursor::Document);
  cursor.mergeBlockFormat(format);
}

// A label whose lines are spaced by the text style's line height (a multiple of the font's own line
// height). text() stays the plain content. A plain label is laid out and painted from a document of
// its own; a selectable label keeps the label's own text control (selection, copy, focus) and gets the
// line height on that control's document.
class TextNodeLabel : public QLabel {
 public:
  void setContent(const QString& text, const NodeTextStyle& style, int marginY) {
    const bool changed = text != this->text() || style.lineHeight != lineHeight_;
    lineHeight_ = style.lineHeight;
    if (text != this->text()) setText(text);
    applyTextStyle(this, style);
    setContentsMargins(0, marginY, 0, marginY);
    if (selectable()) {
      if (changed || !styledControl_) styleControlDocument();
    } else {
      doc_.setDefaultFont(font());
      if (changed || doc_.toPlainText() != text) {
        doc_.setPlainText(text);
        setLineHeight(&doc_, lineHeight_);
      }
      QTextOption option = doc_.defaultTextOption();
      option.setWrapMode(QTextOption::WordWrap);
      doc_.setDefaultTextOption(option);
      doc_.setDocumentMargin(0);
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
    doc_.setTextWidth(-1);
    const QSizeF ideal = doc_.size();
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
    QPainter painter(this);
    const QRect area = contentsRect();
    doc_.setTextWidth(area.width());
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

  int documentHeight(int width) const {
    doc_.setTextWidth(std::max(1, width));
    return static_cast<int>(std::ceil(doc_.size().height()));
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
  double lineHeight_ = 1.0;
  bool styledControl_ = false;
};

class TextBuilder : public NodeBuilder {
 public:
  explicit TextBuilder(bool selectable) : selectable_(selectable) {}
  void describe(RenderPass& pass, NodeDescription& d) const override {
    TextParams p;
    p.style = nodeTextStyle(d.node, pass.theme());
    const std::string text = nodeText(pass.view(), d.node);
    p.text = QString::fromStdString(text);
    if (!selectable_) p.marginY = numberOr(nodeOrStyle(d.node, "marginY"), 4);
    d.stamp = text;
    appendStyleStamp(d.stamp, p.style);
    d.extra = p;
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
    static_cast<TextNodeLabel*>(control)->setContent(p.text, p.style, roundPx(p.marginY));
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
