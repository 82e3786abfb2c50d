/*
 * Turns a definition's theme map into a ThemeSetup, and that into the Qt palette and font of the
 * application. Reading is tolerant: colours pass through parseHexColour and sizes through a
 * finite-number test, and whatever fails gets a fallback, so the set is complete. buildThemeData
 * then uses relative luminance to pick black or white text for the two accent colours and to set
 * the dark flag. Nothing here keeps state between calls.
 */
#include "renderer/theme.h"

#include <cmath>
#include <cstdint>

namespace korvane {
namespace {

constexpr auto kDefaultTitle = "Korvane";

// The fallback is dereferenced unchecked, so it must be a literal that parseHexColour accepts.
QColor colourOr(const Json& colours, std::string_view key, std::string_view fallback) {
  const Json* v = find(colours, key);
  if (v && v->is_string()) {
    if (auto c = parseHexColour(v->get<std::string>())) return *c;
  }
  return *parseHexColour(fallback);
}

// Rejects infinities and NaN but sets no range: a negative or zero size in the map comes through
// as given.
double sizeOr(const Json& map, std::string_view key, double fallback) {
  auto v = numberOf(map, key);
  return v && std::isfinite(*v) ? *v : fallback;
}

// Undoes the sRGB gamma of one 0..1 component, since luminance is a weighted sum of linear light.
double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

QColor withOpacity(const QColor& c, double opacity) {
  QColor t = c;
  t.setAlphaF(c.alphaF() * opacity);
  return t;
}

}  // namespace

ThemeSetup defaultThemeSetup() {
  return ThemeSetup{QColor(0x3F, 0x51, 0xB5), QColor(0x53, 0x6D, 0xFE), QColor(0xF4, 0xF5, 0xF7),
                   QColor(0xFF, 0xFF, 0xFF), QColor(0x11, 0x18, 0x27), QColor(0xF4, 0x43, 0x36),
                   10,  14, 20, QStringLiteral("Roboto")};
}

ThemeSetup themeSetupFromMap(const Json& theme) {
  // An empty map takes the launch palette as a whole, whose primary is #3F51B5; a map with some
  // keys but no primary gets #4f46e5 instead.
  if (!theme.is_object() || theme.empty()) return defaultThemeSetup();
  const Json colours = mapOf(theme, "colors");
  const Json typography = mapOf(theme, "typography");
  const Json shape = mapOf(theme, "shape");
  ThemeSetup desc;
  desc.primary = colourOr(colours, "primary", "#4f46e5");
  // The secondary colour falls back to the primary one, then to the default.
  desc.secondary = find(colours, "secondary") && find(colours, "secondary")->is_string() &&
                           parseHexColour(find(colours, "secondary")->get<std::string>())
                       ? colourOr(colours, "secondary", "#4f46e5")
                       : desc.primary;
  desc.background = colourOr(colours, "background", "#f4f5f7");
  desc.surface = colourOr(colours, "surface", "#ffffff");
  desc.text = colourOr(colours, "text", "#111827");
  desc.danger = colourOr(colours, "danger", "#ef4444");
  desc.radius = sizeOr(shape, "radius", 10);
  desc.bodySize = sizeOr(typography, "bodySize", 14);
  desc.headingSize = sizeOr(typography, "headingSize", 20);
  desc.fontFamily = QString::fromStdString(textOf(typography, "fontFamily", "Roboto"));
  return desc;
}

std::optional<QColor> parseHexColour(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != '#') digits += c;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t start = 0, end = digits.size();
  while (start < end && isBlank(digits[start])) ++start;
  while (end > start && isBlank(digits[end - 1])) --end;
  digits = digits.substr(start, end - start);
  // Puts full alpha in front: "#4f46e5" becomes FF4f46e5, while "#804f46e5" already has eight
  // digits and keeps alpha 0x80.
  if (digits.size() == 6) digits = "FF" + digits;
  // Sixteen digits fill the 64-bit accumulator exactly, so the shifts below lose no bits.
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  const auto argb = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
  return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

double relativeLuminance(const QColor& colour) {
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

ThemeData buildThemeData(const ThemeSetup& desc) {
  ThemeData data;
  // At a luminance near 0.179 black and white text contrast equally, since (L + 0.05) / 0.05
  // equals 1.05 / (L + 0.05) there. The default primary #3F51B5 lies at about 0.10 and gets white.
  data.onPrimary = relativeLuminance(desc.primary) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
  data.onSecondary = relativeLuminance(desc.secondary) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
  data.dark = relativeLuminance(desc.background) < 0.5;

  QPalette& p = data.palette;
  // Disabled is set as well, so Qt's own greyed shades do not show up for these roles.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, desc.background);
    p.setColor(group, QPalette::WindowText, desc.text);
    p.setColor(group, QPalette::Base, desc.surface);
    p.setColor(group, QPalette::AlternateBase, desc.background);
    p.setColor(group, QPalette::Text, desc.text);
    p.setColor(group, QPalette::Button, desc.primary);
    p.setColor(group, QPalette::ButtonText, data.onPrimary);
    p.setColor(group, QPalette::Highlight, desc.secondary);
    p.setColor(group, QPalette::HighlightedText, data.onSecondary);
    p.setColor(group, QPalette::PlaceholderText, withOpacity(desc.text, 0.55));
    p.setColor(group, QPalette::ToolTipBase, desc.surface);
    p.setColor(group, QPalette::ToolTipText, desc.text);
    p.setColor(group, QPalette::Link, desc.primary);
  }

  data.font = QFont(desc.fontFamily);
  // The base font size is fixed; bodySize and headingSize are not used here.
  data.font.setPixelSize(13);

  return data;
}

QString appTitleOf(const Json& definition) {
  const Json* title = find(definition, "title");
  if (title && title->is_string()) return QString::fromStdString(title->get<std::string>());
  return QString::fromUtf8(kDefaultTitle);
}

}  // namespace korvane
