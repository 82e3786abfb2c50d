#pragma once
// The widget style of a themed page: it draws the theme's colours and corner radius on the controls
// that the page's style sheet leaves to the style (push buttons, text fields and editors, checked
// check boxes, lines). The sheet itself only sizes those controls and never changes with the theme,
// so a new theme is a new palette and a repaint, not a restyle of every widget on screen.

#include "renderer/theme.h"

#include <QPointer>
#include <QProxyStyle>

#include <vector>


namespace korvane {

class ThemeStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit ThemeStyle(const ThemeSetup& setup = defaultThemeSetup());
  const ThemeSetup& setup() const { return setup_; }
  // Takes new theme values; the caller repaints (a new palette does).
  void setSetup(const ThemeSetup& setup);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;

 private:
  // The theme colours a control takes from its palette: button text, and the base and text of fields.
  // The page's palette does not reach controls below a style sheet, so the style gives them these.
  struct ControlColours {
    QColor buttonText, flatButtonText, base, text, placeholder;
  };
  static ControlColours controlColoursOf(const ThemeSetup& setup);
  // Gives the control the current colours; with the previous ones, only where it still shows those.
  void applyControlPalette(QWidget* widget, const ControlColours* previous) const;

  struct Control {
    QPointer<QWidget> widget;
    ControlColours firstColours;  // what it was given when first polished
  };

  ThemeSetup setup_;
  ControlColours colours_;
  std::vector<Control> controls_;
  std::size_t pruneAt_ = 64;
};

// The style sheet of a themed page: sizes and paddings only, the same for every theme.
QString themedPageStyleSheet();

// Themes page and everything below it with a ThemeStyle and the themed page's style sheet. The style
// lives as long as the page; later themes go to the returned style (and to the page's palette).
ThemeStyle* installThemeStyle(QWidget* page, const ThemeSetup& setup);

}  // namespace korvane
