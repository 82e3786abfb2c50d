#include "renderer/theme_style.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>

#include <algorithm>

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
  const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2.0));
  if (border.isValid()) {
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

ThemeStyle::ThemeStyle(const ThemeSetup& setup) : setup_(setup) {}

void ThemeStyle::setSetup(const ThemeSetup& setup) {
  const ThemeSetup previous = setup_;
  setup_ = setup;
  std::erase_if(paletteControls_, [](const auto& w) { return !w; });
  for (const auto& widget : paletteControls_) applyControlPalette(widget, &previous);
}

void ThemeStyle::applyControlPalette(QWidget* widget, const ThemeSetup* previous) const {
  struct Role {
    QPalette::ColorRole role;
    QColor now;
    QColor before;
  };
  // The text colours a style sheet's `color` gives, and the half-transparent placeholder it derives.
  auto placeholder = [](QColor c) {
    c.setAlpha((c.alpha() + 1) / 2);
    return c;
  };
  std::vector<Role> roles;
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    const bool flat = button->isFlat();
    auto textOn = [flat](const ThemeSetup& s) { return flat ? s.primary : buildThemeData(s).onPrimary; };
    roles.push_back({QPalette::ButtonText, textOn(setup_), previous ? textOn(*previous) : QColor()});
  } else {
    roles.push_back({QPalette::Base, setup_.surface, previous ? previous->surface : QColor()});
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
      roles.push_back({role, setup_.text, previous ? previous->text : QColor()});
    roles.push_back({QPalette::PlaceholderText, placeholder(setup_.text), previous ? placeholder(previous->text) : QColor()});
  }
  QPalette palette = widget->palette();
  bool changed = false;
  for (const auto& r : roles) {
    // A colour the control's own style sheet or builder gave it stays.
    if (previous && palette.color(r.role) != r.before) continue;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) palette.setColor(group, r.role, r.now);
    changed = true;
  }
  if (changed) widget->setPalette(palette);
}

void ThemeStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (!qobject_cast<QPushButton*>(widget) && !isTextField(widget)) return;
  if (std::find(paletteControls_.begin(), paletteControls_.end(), widget) == paletteControls_.end()) {
    paletteControls_.emplace_back(widget);
    applyControlPalette(widget, nullptr);
  }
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
        if (!(button->features & QStyleOptionButton::Flat))
          paintBox(painter, button->rect, setup_.radius, setup_.primary, QColor());
        return;
      }
      break;
    case CE_ShapedFrame:
      if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
        if (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine) {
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

ThemeStyle* installThemeStyle(QWidget* page, const ThemeSetup& setup) {
  auto* style = new ThemeStyle(setup);
  // Not a child of the page: its widgets still use the style while the page deletes them.
  QObject::connect(page, &QObject::destroyed, style, &QObject::deleteLater);
  page->setStyle(style);
  page->setStyleSheet(themedPageStyleSheet());
  return style;
}

QString themedPageStyleSheet() {
  return QStringLiteral(
      "QPushButton { min-height: 26px; font-size: 12px; font-weight: 500; padding: 0 11px; }\n"
      "QToolButton { min-width: 28px; min-height: 28px; qproperty-iconSize: 16px; }\n"
      "QLineEdit { border: 1px native; padding: 4px 6px; }\n"
      "QPlainTextEdit, QTextEdit { padding: 4px 6px; background: transparent; }\n"
      "QCheckBox::indicator { margin: 0px; }\n");
}

}  // namespace korvane
