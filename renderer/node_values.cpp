/*
 * Turns loosely typed JSON keys into the numbers, colours, texts and text styles that nodes are
 * drawn with. Values are looked up with find, tested for null and then converted, lengths mainly
 * by numberOrText and colours by parseNodeColour. Where a setting has several sources, such as the
 * node, its style map, the theme and a constant, the order of the tests decides which one wins.
 * Nothing is kept between calls.
 */
#include "renderer/node_values.h"

#include "renderer/theme_scope.h"
#include "renderer/bind_paths.h"
#include "renderer/studio_view_state.h"

#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace korvane {

// The walk starts at the control itself, so a ThemeScope passed in gives its own setup; a null
// context goes straight to the default.
ThemeSetup themeSetupOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget())
    if (auto* scope = qobject_cast<const ThemeScope*>(w)) return scope->desc();
  return defaultThemeSetup();
}

const Json* nodeOrStyle(const Json& node, std::string_view key) {
  const Json* v = find(node, key);
  if (v && !v->is_null()) return v;
  const Json* style = find(node, "style");
  if (style && style->is_object()) {
    const Json* s = find(*style, key);
    if (s && !s->is_null()) return s;
  }
  // Neither place has a usable value. The result is then a null pointer for an absent key or a
  // pointer to a JSON null, so callers test for both.
  return v;
}

std::optional<double> nodeOrStyleNumber(const Json& node, std::string_view key) {
  const Json* v = nodeOrStyle(node, key);
  if (v && v->is_number()) return v->get<double>();
  return std::nullopt;
}

std::string textFormOf(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  return v && !v->is_null() ? textForm(*v) : std::string();
}

std::string ownNodeText(const Json& node) {
  for (const char* key : {"value", "text"})
    if (const Json* v = find(node, key); v && !v->is_null()) return textForm(*v);
  return {};
}

std::optional<double> numberOrText(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) {
    double d = value->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  if (a == b) return std::nullopt;
  std::string t = text.substr(a, b - a);
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  // The whole trimmed text has to be consumed: " 12 " gives 12, while "12px" stops at the p and
  // gives none.
  if (end != t.c_str() + t.size() || !std::isfinite(d)) return std::nullopt;
  // strtod also reads hexadecimal and "inf"; only plain decimal numbers count.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  return d;
}

double numberOr(const Json* value, double fallback) { return numberOrText(value).value_or(fallback); }

std::optional<QColor> parseNodeColour(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_string()) return parseHexColour(value->get_ref<const std::string&>());
  // A colour written without quotes can arrive as a number, so it is turned back into its digits:
  // 112233 is parsed as the text "112233".
  if (value->is_number_integer() || value->is_number_unsigned()) return parseHexColour(dumpCompact(*value));
  if (value->is_number_float()) return parseHexColour(formatNumber(value->get<double>()));
  return parseHexColour(textForm(*value));
}

std::string nodeText(const StudioViewState& view, const Json& node) {
  const Json* bind = find(node, "bind");
  if (bind && !bind->is_null()) {
    if (bind->is_string()) return resolveBindPath(view, bind->get_ref<const std::string&>());
    // A bind that is neither null nor text gives empty text; `value` is not consulted as a
    // substitute.
    return {};
  }
  const Json* value = find(node, "value");
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  return textForm(*value);
}

// A style map and a style name take separate paths. With a map, its own colours come before the
// node's, and the weight is always set, to 400 unless the map asks for bold. With a name or no
// style, the node's colour comes before the theme's, and the weight is left unset except for
// headings.
NodeTextStyle nodeTextStyle(const Json& node, const ThemeSetup& theme) {
  std::optional<QColor> nodeColour = parseNodeColour(find(node, "foreground"));
  if (!nodeColour) nodeColour = parseNodeColour(find(node, "color"));
  NodeTextStyle out;
  const Json* style = find(node, "style");
  if (style && style->is_object()) {
    std::optional<QColor> c = parseNodeColour(find(*style, "foreground"));
    if (!c) c = parseNodeColour(find(*style, "color"));
    out.colour = c ? *c : (nodeColour ? *nodeColour : theme.text);
    const Json* size = find(*style, "fontSize");
    out.fontSize = size && size->is_number() ? size->get<double>() : theme.bodySize;
    const Json* weight = find(*style, "fontWeight");
    const std::string w = weight ? (weight->is_string() ? weight->get<std::string>() : dumpCompact(*weight)) : "";
    out.fontWeight = (w == "700" || w == "bold" || w == "w700") ? 700 : 400;
    out.lineHeight = 1.25;
    return out;
  }
  const std::string styleText = style && style->is_string() ? style->get<std::string>() : "";
  if (styleText == "heading") {
    out.colour = nodeColour ? *nodeColour : theme.text;
    out.fontSize = theme.headingSize;
    out.fontWeight = 700;
    out.lineHeight = 1.2;
  } else if (styleText == "muted") {
    out.fontSize = theme.bodySize;
    if (nodeColour) {
      out.colour = *nodeColour;
    } else {
      // Only the theme's colour is faded to 65 percent; a colour given on the node keeps its own
      // opacity.
      out.colour = theme.text;
      out.colour.setAlphaF(0.65);
    }
  } else {
    out.fontSize = theme.bodySize;
    out.colour = nodeColour ? *nodeColour : theme.text;
  }
  return out;
}

bool isWholeNumber(const Json* value) {
  if (!value) return false;
  if (value->is_number_integer() || value->is_number_unsigned()) return true;
  // A real such as 2.0 counts as whole, 2.5 does not. The finite test comes first because infinity
  // equals its own floor.
  if (value->is_number_float()) {
    double d = value->get<double>();
    return std::isfinite(d) && std::floor(d) == d;
  }
  return false;
}

std::optional<double> constrainedPanelWidth(const Json& node) {
  if (isWholeNumber(find(node, "flex"))) return std::nullopt;
  std::optional<double> width = numberOrText(find(node, "width"));
  const double minimum = std::clamp(numberOr(find(node, "minWidth"), 180), 80.0, 1000.0);
  // The minimum is the lower bound here, since std::clamp needs its low bound not to exceed its
  // high one. With minWidth 1200 and maxWidth 500 both limits become 1000, so a width of 700 gives
  // 1000.
  const double maximum = std::clamp(numberOr(find(node, "maxWidth"), 900), minimum, 1600.0);
  if (!width) return std::nullopt;
  return std::clamp(*width, minimum, maximum);
}

double radiusValueFor(const Json& node, const Json& viewRoot, std::string_view shapeKey) {
  const Json* v = find(node, "radius");
  // `borderRadius` is read only when `radius` is absent or null. A `radius` that is present but
  // not numeric skips it and goes on to the theme.
  if (!v || v->is_null()) v = find(node, "borderRadius");
  if (auto r = numberOrText(v)) return *r;
  const Json* theme = find(viewRoot, "theme");
  if (!theme || !theme->is_object()) return 10;
  const Json* shape = find(*theme, "shape");
  if (!shape || !shape->is_object()) return 10;
  if (auto r = numberOrText(find(*shape, shapeKey))) return *r;
  if (auto r = numberOrText(find(*shape, "radius"))) return *r;
  return 10;
}

}  // namespace korvane
