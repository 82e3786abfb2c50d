/*
 * Builds the widgets for text, images, dividers, spacers, buttons, icon buttons and text areas.
 * Where a node has settings to work out, describe turns its JSON, the theme and the view's state
 * into a parameter struct in `extra`, and may add a stamp; create makes the widget and passes it
 * through the same update that later descriptions use. Update therefore has to undo what an
 * earlier one set, such as fixed sizes. Clicks go from the buttons to the view's node events,
 * carrying the node stored by the latest update. An editable text area is handed over to the input
 * node's description instead of becoming a preview.
 */
#include "renderer/content_nodes.h"

#include "workspace/workspace_store.h"
#include "renderer/input_nodes.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QAbstractTextDocumentLayout>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Rounds to the nearest whole pixel, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int px(double value) { return static_cast<int>(std::lround(value)); }

std::string colourText(const QColor& colour) { return colour.name(QColor::HexArgb).toStdString(); }

// The separator keeps neighbouring values from running together. An absent weight is written as 0,
// which applyTextStyle would draw the same way, as normal weight.
void appendStyleStamp(std::string& stamp, const NodeTextStyle& style) {
  stamp += '\x1f';
  stamp += colourText(style.colour);
  stamp += '\x1f';
  stamp += std::to_string(style.fontSize);
  stamp += '\x1f';
  stamp += std::to_string(style.fontWeight.value_or(0));
  stamp += '\x1f';
  stamp += std::to_string(style.lineHeight);
}

void applyTextStyle(QLabel* label, const NodeTextStyle& style) {
  QFont font = label->font();
  // Qt accepts only pixel sizes above zero, so tiny or negative sizes end up as 1.
  font.setPixelSize(std::max(1, px(style.fontSize)));
  // Weights are reduced to two steps: 700 and above is bold, while 600 or no weight at all is
  // normal.
  font.setWeight(style.fontWeight && *style.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  palette.setColor(QPalette::Text, style.colour);
  label->setPalette(palette);
}

// ---- text and selectableText ----

struct TextParams {
  QString text;
  NodeTextStyle style;
  double marginY = 0;
};

void setLineHeight(QTextDocument* doc, double lineHeight) {
  QTextBlockFormat format;
  // Proportional heights are percentages, so a line height of 1.4 becomes 140.
  format.setLineHeight(std::max(1.0, lineHeight * 100.0), QTextBlockFormat::ProportionalHeight);
  QTextCursor cursor(doc);
  cursor.select(QTextCursor::Document);
  // Merging changes the line height alone and leaves the blocks' other formatting as it was.
  cursor.mergeBlockFormat(format);
}

// A label whose lines are spaced by the text style's line height (a multiple of the font's own line
// height). text() stays the plain content. A plain label is laid out and painted from a document of
// its own; a selectable label keeps the label's own text control (selection, copy, focus) and gets the
// line height on that control's document.
class TextNodeLabel : public QLabel {
 public:
  void setContent(const QString& text, const NodeTextStyle& style, int marginY) {
    // Must be worked out before the next two lines, which overwrite both values it compares with.
    const bool changed = text != this->text() || style.lineHeight != lineHeight_;
    lineHeight_ = style.lineHeight;
    if (text != this->text()) setText(text);
    applyTextStyle(this, style);
    setContentsMargins(0, marginY, 0, marginY);
    if (selectable()) {
      // styledControl_ stays false while no control document has been found, so a later update
      // tries again even with unchanged text.
      if (changed || !styledControl_) styleControlDocument();
    } else {
      // The document does not follow the label's font, so it is copied here, after applyTextStyle
      // has set it.
      doc_.setDefaultFont(font());
      if (changed || doc_.toPlainText() != text) {
        // Replacing the text discards the block formats, which is why the line height has to be
        // applied after it.
        doc_.setPlainText(text);
        setLineHeight(&doc_, lineHeight_);
      }
      QTextOption option = doc_.defaultTextOption();
      option.setWrapMode(QTextOption::WordWrap);
      doc_.setDefaultTextOption(option);
      // A QTextDocument has a margin of its own by default; without this it would be added to the
      // label's margins in each measurement.
      doc_.setDocumentMargin(0);
      updateGeometry();
      update();
    }
  }

  bool hasHeightForWidth() const override { return true; }

  int heightForWidth(int width) const override {
    if (selectable()) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    // The margins come off the width before wrapping and go back onto the height: with a marginY
    // of 4, text 40 pixels high asks for 48.
    return documentHeight(width - m.left() - m.right()) + m.top() + m.bottom();
  }

  QSize sizeHint() const override {
    if (selectable()) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    // A text width of -1 turns wrapping off, so the hint is the width of the longest line
    // unwrapped.
    doc_.setTextWidth(-1);
    const QSizeF ideal = doc_.size();
    return QSize(static_cast<int>(std::ceil(ideal.width())) + m.left() + m.right(),
                 static_cast<int>(std::ceil(ideal.height())) + m.top() + m.bottom());
  }

  QSize minimumSizeHint() const override {
    if (selectable()) return QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    // One line is the least height: a font 16 pixels high at line height 1.5 needs 24, plus the
    // margins. The width is left at the margins alone, so a layout may squeeze the label and let
    // it wrap.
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
    // Set again before drawing because a size query may have left the document at another width,
    // or unwrapped.
    doc_.setTextWidth(area.width());
    painter.translate(area.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document layout draws with the Text role, whereas a label's colour is its WindowText;
    // the copy also picks the disabled colour when the label is disabled.
    context.palette.setColor(QPalette::Text, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                               QPalette::WindowText));
    context.clip = QRectF(0, 0, area.width(), area.height());
    painter.setClipRect(context.clip);
    doc_.documentLayout()->draw(&painter, context);
  }

 private:
  bool selectable() const { return textInteractionFlags() & Qt::TextSelectableByMouse; }

  int documentHeight(int width) const {
    // A negative width would mean no wrapping at all, so a label whose margins use up its width is
    // measured at 1 pixel instead.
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

  // Mutable because the const size queries lay it out again. Its text width is whatever the last
  // user left, so code that measures or draws must set the width first.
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
    // Plain text gets 4 pixels above and below unless the node says otherwise; selectable text
    // keeps 0 and ignores `marginY`.
    if (!selectable_) p.marginY = numberOr(nodeOrStyle(d.node, "marginY"), 4);
    d.stamp = text;
    appendStyleStamp(d.stamp, p.style);
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* label = new TextNodeLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Has to come before update, because setContent uses these flags to choose between the label's
    // own control and doc_.
    if (selectable_) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    update(label, d, c);
    return label;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    const auto& p = std::any_cast<const TextParams&>(d.extra);
    static_cast<TextNodeLabel*>(control)->setContent(p.text, p.style, px(p.marginY));
  }

 private:
  bool selectable_;
};

// ---- image ----

class ImageBox : public QWidget {
 public:
  // ImageBuilder::update writes these fields directly and then calls update() on the box, as
  // changing them does not repaint it.
  QPixmap pixmap;
  // Tells an asset that failed to load, drawn as a warning icon, from an empty asset name, for
  // which nothing is drawn.
  bool broken = false;
  ImageFit fit = ImageFit::contain;
  double radius = 14;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (broken) {
      const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
      // The icon is 24 pixels, or less if the box is smaller, but at least 1.
      const int side = std::max(1, std::min({24, width(), height()}));
      icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
      return;
    }
    if (pixmap.isNull() || box.isEmpty()) return;
    QPainterPath clip;
    // The corners are those of the box, not of the picture: a `contain` picture that leaves bars
    // at the sides can keep square corners. The same clip cuts off what `cover` draws beyond the
    // box.
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    const QSizeF source = pixmap.size();
    const QRectF target = fittedImageRect(fit, source, box);
    painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), source));
  }
};

struct ImageParams {
  QString asset;
  std::optional<double> width, height;
  ImageFit fit = ImageFit::contain;
  double radius = 14;
  QString semanticLabel;
};

// Names are Qt resource paths: "images/a.png" becomes ":/images/a.png", and a name that already
// starts with a colon is left alone.
QString assetPath(const QString& asset) { return asset.startsWith(QLatin1Char(':')) ? asset : QStringLiteral(":/") + asset; }

class ImageBuilder : public NodeBuilder {
 public:
  void describe(RenderPass&, NodeDescription& d) const override {
    ImageParams p;
    p.asset = QString::fromStdString(textOf(d.node, "asset"));
    p.width = numberOf(d.node, "width");
    p.height = numberOf(d.node, "height");
    p.fit = imageFitOf(textOf(d.node, "fit"));
    p.radius = numberOf(d.node, "radius").value_or(14);
    const Json* label = find(d.node, "semanticLabel");
    p.semanticLabel = label && !label->is_null() ? QString::fromStdString(textForm(*label)) : QStringLiteral("Illustration");
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new ImageBox;
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* box = static_cast<ImageBox*>(control);
    const auto& p = std::any_cast<const ImageParams&>(d.extra);
    if (p.asset.isEmpty()) {
      box->pixmap = QPixmap();
      box->broken = false;
      // An empty asset takes no space. The size is fixed at zero, which the next update with an
      // asset has to release.
      box->setFixedSize(0, 0);
      return;
    }
    box->pixmap = QPixmap(assetPath(p.asset));
    box->broken = box->pixmap.isNull();
    box->fit = p.fit;
    box->radius = p.radius;
    box->setAccessibleName(p.semanticLabel);
    box->setAccessibleDescription(QStringLiteral("image"));
    // A broken image counts as 24 by 24, so with a width of 100 its derived height is also 100.
    const QSize natural = box->broken ? QSize(24, 24) : box->pixmap.size();
    // setFixedSize and its relatives set both minimum and maximum. Resetting both here releases
    // the limits of an earlier update before the new ones are applied.
    box->setMinimumSize(0, 0);
    box->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (p.width) box->setFixedWidth(std::max(0, px(*p.width)));
    if (p.height) box->setFixedHeight(std::max(0, px(*p.height)));
    if (!p.height) {
      const double w = p.width ? *p.width : natural.width();
      // Keeps the picture's proportions: 400 by 300 shown at width 200 gets height 300 * 200 / 400
      // = 150. The test avoids dividing by a zero width.
      const double h = natural.width() > 0 ? natural.height() * w / natural.width() : natural.height();
      box->setFixedHeight(std::max(0, px(h)));
    }
    if (!p.width && p.height) box->setMinimumWidth(0);
    box->update();
  }
};

// ---- divider and spacer ----

class DividerBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription&, BuildContext&) const override {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
  }
  // The line takes nothing from its node, so there is nothing to bring up to date.
  void update(QWidget*, const NodeDescription&, BuildContext&) const override {}
};

class SpacerBuilder : public NodeBuilder {
 public:
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new QWidget;
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // 12 pixels when the node gives no height; negative heights count as 0.
    control->setFixedHeight(std::max(0, px(numberOf(d.node, "height").value_or(12))));
    control->setMinimumWidth(0);
    control->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
};

// ---- button ----

struct ButtonParams {
  QString label;
  bool compact = false;
  bool enabled = true;
  double marginX = 4, marginY = 2;
  double padding = 8;
  double minHeight = 28;
  std::optional<double> width;
  double translateY = 0;
  double fontSize = 12;
  std::optional<QColor> background, foreground, border;
  double radius = 10;
};

// A view without a store counts as not sending, so its buttons stay usable.
bool storeSending(const StudioViewState& view) { return view.store() && view.store()->loading; }

// The first number of node-or-style keys in order.
std::optional<double> firstNumber(const Json& node, std::initializer_list<const char*> keys) {
  // The order of the keys is their priority: the first that yields a number wins and the later
  // ones are not looked at.
  for (const char* key : keys)
    if (auto v = nodeOrStyleNumber(node, key)) return v;
  return std::nullopt;
}

ButtonParams buttonParamsOf(RenderPass& pass, const Json& node) {
  ButtonParams p;
  for (const char* key : {"text", "label", "value"})
    if (const Json* v = find(node, key); v && !v->is_null()) {
      p.label = QString::fromStdString(textForm(*v));
      break;
    }
  // Tests for null rather than empty, so a label the node gives as an empty text stays empty and
  // "Button" stands in just when no key had a value.
  if (p.label.isNull()) p.label = QStringLiteral("Button");
  const std::optional<double> height = nodeOrStyleNumber(node, "height");
  // Compact needs an explicit height of at most 28. A node without a height gets the same minimum
  // height of 28 but keeps the wider margins and padding.
  p.compact = height && *height <= 28;
  p.minHeight = height.value_or(28);
  p.marginY = firstNumber(node, {"paddingVertical", "marginY"}).value_or(p.compact ? 1 : 2);
  p.marginX = firstNumber(node, {"paddingHorizontal", "marginX"}).value_or(p.compact ? 1 : 4);
  p.padding = nodeOrStyleNumber(node, "padding").value_or(p.compact ? 4 : 8);
  p.width = nodeOrStyleNumber(node, "width");
  p.translateY = numberOf(node, "translateY").value_or(0);
  p.fontSize = nodeOrStyleNumber(node, "fontSize").value_or(12);
  p.background = parseNodeColour(nodeOrStyle(node, "background"));
  p.foreground = parseNodeColour(nodeOrStyle(node, "foreground"));
  p.border = parseNodeColour(nodeOrStyle(node, "borderColor"));
  p.radius = radiusValueFor(node, pass.viewRoot(), "buttonRadius");
  const bool disabled = isTrue(find(node, "disabled")) || isTrue(find(mapOf(node, "style"), "disabled"));
  // While the store is loading every button counts as disabled, whatever its node says.
  p.enabled = !disabled && !storeSending(pass.view());
  return p;
}

// The button inside its outer margin; `translateY` moves it without changing the space it takes.
class ButtonBox : public QWidget {
 public:
  ButtonBox() {
    button = new QPushButton(this);
    // The caption is a label inside the button because a QPushButton cannot wrap its own text.
    label = new QLabel(button);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // Lets clicks on the caption reach the button underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(label);
  }
  QPushButton* button;
  QLabel* label;
  ButtonParams params;
  // The node of the latest update, which the click handler sends.
  Json node;
  QString fullText;

  QSize sizeHint() const override {
    const QSize text = label->sizeHint();
    // For a caption 60 by 15 with the defaults, the width is 60 + 16 + 2 = 78 and the height
    // max(28, 19) = 28; adding the margins gives 86 by 32.
    const int w = params.width ? px(*params.width) : text.width() + 2 * px(params.padding) + 2;
    const int h = std::max(px(params.minHeight), text.height() + 4);
    return QSize(w + 2 * px(params.marginX), h + 2 * px(params.marginY));
  }
  // The width may shrink to the margins, but the height may not shrink at all.
  QSize minimumSizeHint() const override { return QSize(2 * px(params.marginX), sizeHint().height()); }
  bool hasHeightForWidth() const override { return false; }

  void place() {
    const int mx = px(params.marginX), my = px(params.marginY);
    // A width from the node is kept even if the box is wider or narrower; otherwise the button
    // fills the box between its margins.
    const int w = params.width ? px(*params.width) : std::max(0, width() - 2 * mx);
    const int h = std::max(0, height() - 2 * my);
    button->setGeometry(mx, my + px(params.translateY), w, h);
    if (params.compact) {
      const int room = std::max(0, w - 2 * px(params.padding));
      // Shortened from fullText and not from the label's current text, so that letters come back
      // when the button grows again.
      label->setText(label->fontMetrics().elidedText(fullText, Qt::ElideRight, room));
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
};

class ButtonBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    ButtonParams p = buttonParamsOf(pass, d.node);
    d.stamp = p.enabled ? "1" : "0";
    d.stamp += std::to_string(p.radius);  // the view root's theme may change it
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new ButtonBox;
    // The handler can outlive the view, so it holds a QPointer and tests it at each click.
    QPointer<StudioViewState> view(&c.view);
    // The box is the connection's context, which ends the connection with the box. The handler
    // reads node and state at click time, so update can replace them without connecting again.
    QObject::connect(box->button, &QPushButton::clicked, box, [box, view] {
      if (!view || !box->params.enabled) return;
      view->nodeEvents().buttonPressed(*view, box->node);
    });
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* box = static_cast<ButtonBox*>(control);
    const auto& p = std::any_cast<const ButtonParams&>(d.extra);
    box->params = p;
    box->node = d.node;
    box->fullText = p.label;
    box->label->setText(p.label);
    box->label->setWordWrap(!p.compact);
    QFont font = box->label->font();
    font.setPixelSize(std::max(1, px(p.fontSize)));
    font.setWeight(QFont::Medium);
    box->label->setFont(font);
    // Without colours of its own the button keeps the palette's button look.
    QString sheet = QStringLiteral("QPushButton { padding: 0px %1px; min-height: 0px; min-width: 0px; border-radius: %2px;")
                        .arg(px(p.padding))
                        .arg(p.radius);
    sheet += QStringLiteral(" background: %1;")
                 .arg(p.background ? p.background->name(QColor::HexArgb) : QStringLiteral("palette(button)"));
    sheet += QStringLiteral(" border: 1px solid %1; }")
                 .arg(p.border ? p.border->name(QColor::HexArgb) : QStringLiteral("palette(mid)"));
    sheet += QStringLiteral(" QPushButton:disabled { background: palette(window); }");
    box->button->setStyleSheet(sheet);
    // The node's foreground applies only while the button is enabled; a disabled caption falls
    // back to the palette's muted colour.
    box->label->setStyleSheet(
        p.foreground && p.enabled
            ? QStringLiteral("QLabel { background: transparent; color: %1; }").arg(p.foreground->name(QColor::HexArgb))
            : QStringLiteral("QLabel { background: transparent; } QLabel:disabled { color: palette(mid); }"));
    box->button->setEnabled(p.enabled);
    box->label->setEnabled(p.enabled);
    if (p.width)
      box->setFixedWidth(px(*p.width) + 2 * px(p.marginX));
    else {
      // Releases the fixed width an earlier update may have set.
      box->setMinimumWidth(0);
      box->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Has to follow the text, font and parameters above, since sizeHint measures all of them.
    box->setFixedHeight(box->sizeHint().height());
    // Called directly because a resize event comes only when the size changes, while padding,
    // offset or caption can change without that.
    box->place();
    box->updateGeometry();
  }
};

// ---- iconButton ----

struct IconButtonParams {
  QString icon;
  QString tooltip;
  std::optional<double> width, height, iconSize;
  bool enabled = true;
};

class NodeToolButton : public QToolButton {
 public:
  // Replaced by each update and read by the click handler, so the handler need not be connected
  // again.
  Json node;
};

class IconButtonBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    IconButtonParams p;
    p.icon = QString::fromStdString(textOf(d.node, "icon"));
    const Json* tip = find(d.node, "tooltip");
    if (tip && !tip->is_null()) p.tooltip = QString::fromStdString(textForm(*tip));
    p.width = numberOf(d.node, "width");
    p.height = numberOf(d.node, "height");
    p.iconSize = nodeOrStyleNumber(d.node, "iconSize");
    // Like the text buttons, icon buttons are disabled while the store is loading; the stamp
    // records it because the node itself does not change.
    p.enabled = !storeSending(pass.view());
    d.stamp = p.enabled ? "1" : "0";
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* button = new NodeToolButton;
    button->setAutoRaise(true);
    QPointer<StudioViewState> view(&c.view);
    QObject::connect(button, &QToolButton::clicked, button, [button, view] {
      if (!view || !button->isEnabled()) return;
      view->nodeEvents().iconButtonPressed(*view, button->node);
    });
    update(button, d, c);
    return button;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* button = static_cast<NodeToolButton*>(control);
    const auto& p = std::any_cast<const IconButtonParams&>(d.extra);
    button->node = d.node;
    const QIcon icon = QIcon::fromTheme(p.icon);
    button->setIcon(icon);
    // A name the icon theme does not know gives a null icon, and the button then shows the name
    // itself as text.
    button->setText(icon.isNull() ? p.icon : QString());
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    if (p.iconSize) button->setIconSize(QSize(px(*p.iconSize), px(*p.iconSize)));
    button->setToolTip(p.tooltip);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; margin: 0px; min-width: 0px; min-height: 0px; }"));
    button->setEnabled(p.enabled);
    if (p.width) button->setFixedWidth(std::max(0, px(*p.width)));
    if (p.height) button->setFixedHeight(std::max(0, px(*p.height)));
  }
};

// ---- textarea ----

struct PreviewParams {
  QString text;
  int lines = 18;
  double fontSize = 13;
  std::optional<double> height;
  double marginY = 8;
  QColor divider;
};

int clampedWhole(const Json& node, const char* first, const char* second, int low, int high, int fallback) {
  for (const char* key : {first, second}) {
    const Json* v = find(node, key);
    // The fraction is cut off before clamping, so 12.9 counts as 12. A value that is not a number
    // is passed over in favour of the second key, and the fallback is returned as it is, without
    // clamping.
    if (v && v->is_number()) return std::clamp(static_cast<int>(std::trunc(v->get<double>())), low, high);
  }
  return fallback;
}

class PreviewBox : public QPlainTextEdit {
 public:
  PreviewBox() {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
};

class TextareaBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    const std::string content = ownNodeText(d.node);
    if (isEditableTextarea(d.node)) {
      // The input description reads the node, so the resolved content and the default of 8 lines
      // are written into it before the call.
      d.node["value"] = content;
      if (!has(d.node, "maxLines") || d.node["maxLines"].is_null()) d.node["maxLines"] = 8;
      describeInput(pass, d);
      return;
    }
    PreviewParams p;
    // The text is cut by characters here; the limit on lines is applied later, in update.
    p.text = QString::fromStdString(textareaPreviewText(content, d.node));
    p.lines = textareaPreviewLines(d.node);
    p.fontSize = nodeOrStyleNumber(d.node, "fontSize").value_or(13);
    p.height = nodeOrStyleNumber(d.node, "height");
    p.marginY = nodeOrStyleNumber(d.node, "marginY").value_or(8);
    p.divider = pass.theme().text;
    p.divider.setAlphaF(0.12);
    d.stamp = colourText(p.divider);
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new PreviewBox;
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* box = static_cast<PreviewBox*>(control);
    const auto& p = std::any_cast<const PreviewParams&>(d.extra);
    QStringList lines = p.text.split(QLatin1Char('\n'));
    if (lines.size() > p.lines) lines = lines.mid(0, p.lines);
    const QString shown = lines.join(QLatin1Char('\n'));
    // Setting the text again would drop the reader's selection and scroll position, so it is done
    // only when the text differs.
    if (box->toPlainText() != shown) box->setPlainText(shown);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { font-family: monospace; font-size: %1px; border: 1px solid %2; "
                                      "border-radius: 8px; padding: 12px; margin: %3px 0px; }")
                           .arg(std::max(1, px(p.fontSize)))
                           .arg(p.divider.name(QColor::HexArgb))
                           .arg(px(p.marginY)));
    // The style sheet's margin lies inside the widget, so it is added to the height: 200 with a
    // marginY of 8 makes the widget 216 high.
    const int margin = 2 * px(p.marginY);
    if (p.height) {
      box->setFixedHeight(std::max(0, px(*p.height)) + margin);
    } else {
      box->setMinimumHeight(120 + margin);
      // Lifts the upper limit left by an earlier update that had a fixed height.
      box->setMaximumHeight(QWIDGETSIZE_MAX);
    }
  }
};

}  // namespace

ImageFit imageFitOf(const std::string& fit) {
  // Letter case does not matter, and an unknown or empty name means `contain`.
  const QString lower = QString::fromStdString(fit).toLower();
  if (lower == "cover") return ImageFit::cover;
  if (lower == "fill") return ImageFit::fill;
  if (lower == "fitwidth") return ImageFit::fitWidth;
  return ImageFit::contain;
}

// Works out the drawn size, then centres it on the box. A 400 by 200 source in a 100 by 100 box is
// drawn 100 by 50 from y = 25 with `contain`, and 200 by 100 from x = -50 with `cover`, so the
// result can reach outside the box.
QRectF fittedImageRect(ImageFit fit, const QSizeF& source, const QRectF& box) {
  QSizeF drawn = source;
  switch (fit) {
    case ImageFit::fill: drawn = box.size(); break;
    case ImageFit::cover: drawn = source.scaled(box.size(), Qt::KeepAspectRatioByExpanding); break;
    case ImageFit::fitWidth:
      // Fills the width and lets the height follow, even past the box; the max avoids dividing by
      // a zero width.
      drawn = QSizeF(box.width(), source.height() * box.width() / std::max(1.0, source.width()));
      break;
    case ImageFit::contain: drawn = source.scaled(box.size(), Qt::KeepAspectRatio); break;
  }
  return QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                drawn.height());
}

// `previewLimit` takes priority over `maxPreviewChars`. A value of 100 is raised to 240 and 9000
// is lowered to 6000; without either number the limit is 1600.
int textareaPreviewLimit(const Json& node) { return clampedWhole(node, "previewLimit", "maxPreviewChars", 240, 6000, 1600); }

int textareaPreviewLines(const Json& node) { return clampedWhole(node, "previewMaxLines", "maxLines", 4, 80, 18); }

std::string textareaPreviewText(const std::string& content, const Json& node) {
  const QString text = QString::fromStdString(content);
  const int limit = textareaPreviewLimit(node);
  if (text.size() <= limit) return content;
  // Lengths are in UTF-16 units: 2000 units at a limit of 1600 keep the first 1600, and the notice
  // reports 400. The notice comes on top of the limit.
  return (text.left(limit) + QStringLiteral("\n... truncated %1 chars ...").arg(text.size() - limit)).toStdString();
}

// A text area is editable unless something speaks against it: either spelling of the read-only key
// being true, or an id containing "response" in any letter case, such as "lastResponse".
bool isEditableTextarea(const Json& node) {
  if (isTrue(find(node, "readonly")) || isTrue(find(node, "readOnly"))) return false;
  const Json* id = find(node, "id");
  if (!id || id->is_null()) return true;
  return !QString::fromStdString(textForm(*id)).toLower().contains(QStringLiteral("response"));
}

void registerContentNodeBuilders() {
  // The two text types share one class but need separate instances, because the selectable flag is
  // fixed when the builder is made.
  registerNodeBuilder("text", std::make_shared<TextBuilder>(false));
  registerNodeBuilder("selectableText", std::make_shared<TextBuilder>(true));
  registerNodeBuilder("image", std::make_shared<ImageBuilder>());
  registerNodeBuilder("divider", std::make_shared<DividerBuilder>());
  registerNodeBuilder("spacer", std::make_shared<SpacerBuilder>());
  registerNodeBuilder("button", std::make_shared<ButtonBuilder>());
  registerNodeBuilder("iconButton", std::make_shared<IconButtonBuilder>());
  registerNodeBuilder("textarea", std::make_shared<TextareaBuilder>());
}

}  // namespace korvane
