/*
 * Turns a `button` node into a push button widget. The builder's describe step reads the node and
 * the view into one parameter set and hands it on in the description; create makes the widget and
 * connects its click, then goes through update, so first build and later changes share one path.
 * Update restyles the button, fixes its height and places it inside its margins. A click reads the
 * node and parameters stored by the latest update, and the enabled state also follows the store's
 * loading flag.
 */
#include "renderer/button_node.h"

#include "workspace/workspace_store.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace korvane {
namespace {

// Filled by buttonParamsOf and carried in the description's `extra`, so update takes its sizes and
// colours from here and not from the node.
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

// The first number of node-or-style keys in order.
std::optional<double> firstNumber(const Json& node, std::initializer_list<const char*> keys) {
  // Order is priority: a later key counts only when the earlier ones give no number.
  for (const char* key : keys)
    if (auto v = nodeOrStyleNumber(node, key)) return v;
  return std::nullopt;
}

ButtonParams buttonParamsOf(RenderPass& pass, const Json& node) {
  ButtonParams p;
  // The first key that is present and not null wins, even if its text is empty.
  for (const char* key : {"text", "label", "value"})
    if (const Json* v = find(node, key); v && !v->is_null()) {
      p.label = QString::fromStdString(textForm(*v));
      break;
    }
  // Tests for null, not empty: the default name appears only when no key gave a label, so an empty
  // text stays empty.
  if (p.label.isNull()) p.label = QStringLiteral("Button");
  const std::optional<double> height = nodeOrStyleNumber(node, "height");
  // A node without a height is not compact, although its minimum height is 28 too. Height 28 gives
  // margins of 1 and padding 4; height 29 gives margins of 4 and 2 and padding 8.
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
  p.enabled = !disabled && !storeSending(pass.view());
  return p;
}

// The button inside its outer margin; `translateY` moves it without changing the space it takes.
class ButtonBox : public QWidget {
 public:
  ButtonBox() {
    button = new QPushButton(this);
    label = new QLabel(button);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // The label covers the button, so it must let mouse events through for the button to be
    // clicked.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(label);
  }
  QPushButton* button;
  QLabel* label;
  ButtonParams params;
  Json node;
  // The uncut label. In compact form place() overwrites the label's text with a cut one and needs
  // the whole text to cut again at another width.
  QString fullText;

  // Measures the label's current text. With default parameters and a text of 40 by 15, the button
  // is 40 + 16 + 2 = 58 wide and max(28, 19) = 28 high, and the margins make the box 66 by 32.
  QSize sizeHint() const override {
    const QSize text = label->sizeHint();
    const int w = params.width ? roundPx(*params.width) : text.width() + 2 * roundPx(params.padding) + 2;
    const int h = std::max(roundPx(params.minHeight), text.height() + 4);
    return QSize(w + 2 * roundPx(params.marginX), h + 2 * roundPx(params.marginY));
  }
  QSize minimumSizeHint() const override { return QSize(2 * roundPx(params.marginX), sizeHint().height()); }
  bool hasHeightForWidth() const override { return false; }

  // Only the button is shifted by `translateY`; the box keeps its size. A compact box 60 wide with
  // margin 1 and padding 4 has a 58 wide button and 50 left for the text.
  void place() {
    const int mx = roundPx(params.marginX), my = roundPx(params.marginY);
    const int w = params.width ? roundPx(*params.width) : std::max(0, width() - 2 * mx);
    const int h = std::max(0, height() - 2 * my);
    button->setGeometry(mx, my + roundPx(params.translateY), w, h);
    if (params.compact) {
      const int room = std::max(0, w - 2 * roundPx(params.padding));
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
    // Enabled state and radius depend on more than the node, namely on the store and the view
    // root, so both go into the stamp. An enabled button with radius 10 gives "110.000000".
    d.stamp = p.enabled ? "1" : "0";
    d.stamp += std::to_string(p.radius);  // the view root's theme may change it
    d.extra = p;
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* box = new ButtonBox;
    QPointer<StudioViewState> view(&c.view);
    // The box is the connection's context, so the connection ends with it. The view is held weakly
    // and may be gone by the time of a click.
    QObject::connect(box->button, &QPushButton::clicked, box, [box, view] {
      if (!view || !box->params.enabled) return;
      view->nodeEvents().buttonPressed(*view, box->node);
    });
    update(box, d, c);
    return box;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    auto* box = static_cast<ButtonBox*>(control);
    // Throws std::bad_any_cast unless `extra` holds the ButtonParams that describe stored.
    const auto& p = std::any_cast<const ButtonParams&>(d.extra);
    box->params = p;
    box->node = d.node;
    box->fullText = p.label;
    box->label->setText(p.label);
    box->label->setWordWrap(!p.compact);
    QFont font = box->label->font();
    // Qt needs a pixel size above zero, hence the lower bound of 1.
    font.setPixelSize(std::max(1, roundPx(p.fontSize)));
    font.setWeight(QFont::Medium);
    box->label->setFont(font);
    // Without colours of its own the button keeps the palette's button look.
    QString sheet = QStringLiteral("QPushButton { padding: 0px %1px; min-height: 0px; min-width: 0px; border-radius: %2px;")
                        .arg(roundPx(p.padding))
                        .arg(p.radius);
    sheet += QStringLiteral(" background: %1;")
                 .arg(p.background ? p.background->name(QColor::HexArgb) : QStringLiteral("palette(button)"));
    sheet += QStringLiteral(" border: 1px solid %1; }")
                 .arg(p.border ? p.border->name(QColor::HexArgb) : QStringLiteral("palette(mid)"));
    // The `:disabled` rule is more specific than the one before it, so a disabled button loses
    // even a background set by the node.
    sheet += QStringLiteral(" QPushButton:disabled { background: palette(window); }");
    box->button->setStyleSheet(sheet);
    box->label->setStyleSheet(
        p.foreground && p.enabled
            ? QStringLiteral("QLabel { background: transparent; color: %1; }").arg(p.foreground->name(QColor::HexArgb))
            : QStringLiteral("QLabel { background: transparent; } QLabel:disabled { color: palette(mid); }"));
    // A label disabled by its own call would stay so if only the button were enabled again, so
    // both are set each time.
    box->button->setEnabled(p.enabled);
    box->label->setEnabled(p.enabled);
    if (p.width)
      box->setFixedWidth(roundPx(*p.width) + 2 * roundPx(p.marginX));
    else {
      // Undoes an earlier setFixedWidth when the node no longer has a width.
      box->setMinimumWidth(0);
      box->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Must follow the text, wrap and font changes, because the size hint is measured from the
    // label.
    box->setFixedHeight(box->sizeHint().height());
    // Called directly because changed margins, padding or text need not resize the box, and then
    // no resize event would place the button.
    box->place();
    box->updateGeometry();
  }
};

}  // namespace

// A view without a store counts as not sending.
bool storeSending(const StudioViewState& view) { return view.store() && view.store()->loading; }

void registerButtonNodeBuilder() { registerNodeBuilder("button", std::make_shared<ButtonBuilder>()); }

}  // namespace korvane
