/*
 * Paints push buttons, text fields, editors, checked boxes and lines from the current ThemeSetup,
 * and leaves other drawing to QProxyStyle. When Qt polishes a button or text field, polish records
 * it in controls_, gives it palette colours and watches it for style changes. setSetup and
 * eventFilter later recolour the recorded controls through applyControlPalette, which compares
 * against colours handed out earlier so that a control's own ones survive. The painting methods
 * read setup_ directly and need no record.
 */
#include "renderer/theme_style.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>

#include <algorithm>
#include <span>

namespace korvane {
namespace {

QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(colour.alphaF() * opacity);
  return colour;
}

// A rounded box inside rect: filled, with an optional one-pixel border drawn on its inner edge.
void paintBox(QPainter* painter, const QRect& rect, double radius, const QColor& fill, const QColor& border) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Limits the corners to half the shorter side: a box 100 by 26 with radius 14 gets 13. A
  // negative radius becomes 0.
  const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2.0));
  if (border.isValid()) {
    // A pen is centred on its path, so the half-pixel inset puts the one-pixel border on whole
    // pixels inside rect, and the radius shrinks by the same half.
    const QRectF edge = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(border, 1));
    painter->setBrush(fill.isValid() ? QBrush(fill) : QBrush());
    painter->drawRoundedRect(edge, std::max(0.0, r - 0.5), std::max(0.0, r - 0.5));
  } else if (fill.isValid()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(rect), r, r);
  }
  painter->restore();
}

bool isTextEditor(const QWidget* widget) {
  return widget && (widget->inherits("QPlainTextEdit") || widget->inherits("QTextEdit"));
}

bool isTextField(const QWidget* widget) { return isTextEditor(widget) || qobject_cast<const QLineEdit*>(widget); }

}  // namespace

ThemeStyle::ControlColours ThemeStyle::controlColoursOf(const ThemeSetup& setup) {
  ControlColours c;
  c.buttonText = buildThemeData(setup).onPrimary;
  c.flatButtonText = setup.primary;
  c.base = setup.surface;
  c.text = setup.text;
  // The half-transparent placeholder that a style sheet's `color` gives along with the text.
  c.placeholder = setup.text;
  // Rounds half up: an opaque text colour of alpha 255 gives 128.
  c.placeholder.setAlpha((setup.text.alpha() + 1) / 2);
  return c;
}

ThemeStyle::ThemeStyle(const ThemeSetup& setup) : setup_(setup), colours_(controlColoursOf(setup)) {}

// The old colours are copied before colours_ is replaced, because applyControlPalette uses them to
// tell theme colours from a control's own.
void ThemeStyle::setSetup(const ThemeSetup& setup) {
  const ControlColours previous = colours_;
  setup_ = setup;
  colours_ = controlColoursOf(setup);
  std::erase_if(controls_, [](const Control& c) { return !c.widget; });
  for (const Control& c : controls_) applyControlPalette(c.widget, &previous);
}

// Picks the roles by control kind, with fields as the default, then writes each role in all three
// groups. With previous null every role is set. Otherwise a role is skipped when its colour
// differs from the previous one: if buttonText was white and the control now shows red, red stays.
void ThemeStyle::applyControlPalette(QWidget* widget, const ControlColours* previous) const {
  struct Role {
    QPalette::ColorRole role;
    QColor ControlColours::*colour;
  };
  static const Role buttonRoles[] = {{QPalette::ButtonText, &ControlColours::buttonText}};
  static const Role flatButtonRoles[] = {{QPalette::ButtonText, &ControlColours::flatButtonText}};
  static const Role fieldRoles[] = {{QPalette::Base, &ControlColours::base},
                                    {QPalette::Text, &ControlColours::text},
                                    {QPalette::WindowText, &ControlColours::text},
                                    {QPalette::ButtonText, &ControlColours::text},
                                    {QPalette::PlaceholderText, &ControlColours::placeholder}};
  std::span<const Role> roles = fieldRoles;
  if (auto* button = qobject_cast<QPushButton*>(widget))
    roles = button->isFlat() ? std::span<const Role>(flatButtonRoles) : std::span<const Role>(buttonRoles);
  QPalette palette = widget->palette();
  bool changed = false;
  for (const Role& r : roles) {
    // A colour the control's own style sheet or builder gave it stays.
    if (previous && palette.color(r.role) != (*previous).*r.colour) continue;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, r.role, colours_.*r.colour);
    changed = true;
  }
  // The roles were edited in a copy, so the control gets at most one palette change, and none when
  // every role was skipped.
  if (changed) widget->setPalette(palette);
}

// Registers a button or text field the first time it is seen; other widgets get only the base
// treatment.
void ThemeStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (!qobject_cast<QPushButton*>(widget) && !isTextField(widget)) return;
  // The QPointer of a deleted control is null, so a new widget at the same address is not mistaken
  // for it.
  const auto known = std::find_if(controls_.begin(), controls_.end(), [widget](const Control& c) { return c.widget == widget; });
  if (known != controls_.end()) return;  // polished again: see eventFilter
  // Controls come and go with every build: the gone ones are dropped before the list doubles.
  if (controls_.size() >= pruneAt_) {
    std::erase_if(controls_, [](const Control& c) { return !c.widget; });
    // With 50 controls left the next pruning waits for 100; with 10 left it waits for 64, so the
    // scan stays rare.
    pruneAt_ = std::max<std::size_t>(64, 2 * controls_.size());
  }
  // The colours are stored per control since later themes change colours_, while a repeated polish
  // can bring back these first ones.
  controls_.push_back({widget, colours_});
  widget->installEventFilter(this);
  applyControlPalette(widget, nullptr);
}

bool ThemeStyle::eventFilter(QObject* watched, QEvent* event) {
  // A control polished again (its own style sheet changed) has the palette of its first polish put
  // back by the sheet: the colours of that theme become the current ones.
  if (event->type() == QEvent::StyleChange) {
    for (const Control& c : controls_)
      if (c.widget == watched) {
        applyControlPalette(c.widget, &c.firstColours);
        break;
      }
  }
  return QProxyStyle::eventFilter(watched, event);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  switch (element) {
    case PE_PanelLineEdit: {
      const bool focused = option->state & State_HasFocus;
      paintBox(painter, option->rect, setup_.radius, setup_.surface,
               focused ? setup_.secondary : withOpacity(setup_.text, 0.3));
      return;
    }
    case PE_FrameLineEdit:
      return;  // the panel carries the border
    case PE_Frame:
      if (isTextEditor(widget)) {
        paintBox(painter, option->rect, setup_.radius, setup_.surface,
                 widget->hasFocus() ? setup_.secondary : withOpacity(setup_.text, 0.3));
        return;
      }
      break;
    case PE_IndicatorCheckBox:
      if (option->state & State_On) {
        painter->fillRect(option->rect, setup_.secondary);
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  // Editors have a one-pixel border, which the style draws.
  if (metric == PM_DefaultFrameWidth && isTextEditor(widget)) return 1;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  switch (element) {
    case CE_PushButtonBevel:
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        // A flat button returns with nothing painted, which leaves only its label; breaking out
        // instead would hand the bevel to the base style.
        if (!(button->features & QStyleOptionButton::Flat))
          paintBox(painter, button->rect, setup_.radius, setup_.primary, QColor());
        return;
      }
      break;
    case CE_ShapedFrame:
      if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
        if (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine) {
          // The option is const, so the line colour goes into a copy. Three roles are set, so the
          // line takes the colour whichever of them the base style draws with.
          QStyleOptionFrame line(*frame);
          const QColor colour = withOpacity(setup_.secondary, 0.32);
          for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            line.palette.setColor(role, colour);
          QProxyStyle::drawControl(element, &line, painter, widget);
          return;
        }
        if (isTextEditor(widget)) {
          const bool focused = widget->hasFocus();
          // The whole control: the frame's rectangle leaves out the edge the page's sheet fills.
          paintBox(painter, widget->rect(), setup_.radius, setup_.surface,
                   focused ? setup_.secondary : withOpacity(setup_.text, 0.3));
          return;
        }
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

// The returned style deletes itself after the page is destroyed, so the caller must neither delete
// it nor use the pointer after that. QWidget::setStyle takes no ownership, which is why the
// connection is needed.
ThemeStyle* installThemeStyle(QWidget* page, const ThemeSetup& setup) {
  auto* style = new ThemeStyle(setup);
  // Not a child of the page: its widgets still use the style while the page deletes them.
  QObject::connect(page, &QObject::destroyed, style, &QObject::deleteLater);
  page->setStyle(style);
  page->setStyleSheet(themedPageStyleSheet());
  return style;
}

// Names no colour except a transparent editor background, which keeps the sheet from covering the
// box that ThemeStyle paints there.
QString themedPageStyleSheet() {
  return QStringLiteral(
      "QPushButton { min-height: 26px; font-size: 12px; font-weight: 500; padding: 0 11px; }\n"
      "QToolButton { min-width: 28px; min-height: 28px; qproperty-iconSize: 16px; }\n"
      "QLineEdit { border: 1px native; padding: 4px 6px; }\n"
      "QPlainTextEdit, QTextEdit { padding: 4px 6px; background: transparent; }\n"
      "QCheckBox::indicator { margin: 0px; }\n");
}

}  // namespace korvane
