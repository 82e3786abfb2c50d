#pragma once
// The application's theme: the small palette that the app definition's `theme` map describes
// (ThemeSetup), how it is read, and the Qt palette and font built from it (the controls' theme colours
// are drawn by ThemeStyle).

#include "core/json.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

namespace korvane {

// An immutable palette with a radius, two text sizes and a font family.
struct ThemeSetup {
  QColor primary;
  QColor secondary;
  QColor background;
  QColor surface;
  QColor text;
  QColor danger;
  double radius = 10;
  double bodySize = 14;
  double headingSize = 20;
  QString fontFamily;

  bool operator==(const ThemeSetup&) const = default;
};

// The palette of the launch screen and of an empty `theme` map; the renderer's fallback.
ThemeSetup defaultThemeSetup();

// The theme values of a definition's `theme` map. Values of the wrong kind count as absent, so any map (or
// any other value) gives a complete set.
ThemeSetup themeSetupFromMap(const Json& theme);

// The colour for a hexadecimal colour text: every "#" removed, blanks trimmed, six digits made opaque;
// the number's bits 24-31, 16-23, 8-15 and 0-7 are alpha, red, green and blue. None when the text is
// not hexadecimal.
std::optional<QColor> parseHexColour(std::string_view text);

// Relative luminance (sRGB, 0..1), used for the text colour on primary and the brightness.
double relativeLuminance(const QColor& colour);

// What the Qt side of the application is themed with.
struct ThemeData {
  QPalette palette;
  QFont font;
  bool dark = false;          // brightness: dark when the background's luminance is below 0.5
  QColor onPrimary;
  QColor onSecondary;
};

ThemeData buildThemeData(const ThemeSetup& desc);

// The window title of a definition: its `title` when that is text, else "Korvane".
QString appTitleOf(const Json& definition);

}  // namespace korvane
