#pragma once
// The shared readers of presentation keys that every node builder uses: text and text style, panel
// width limits, corner radii, colours and numbers. Pure functions; no value can make them fail.

#include "core/json.h"
#include "renderer/theme.h"

#include <QColor>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace korvane {

class StudioViewState;

struct NodeTextStyle {
  QColor colour;
  double fontSize = 14;
  std::optional<int> fontWeight;  // 400 or 700; none inherits
  double lineHeight = 1.25;
};

// The ThemeSetup of the nearest theme scope above a control; the default palette without one.
ThemeSetup themeSetupOf(const QWidget* context);

// The value of a key read from the node first and, when absent or null there, from its `style` map.
const Json* nodeOrStyle(const Json& node, std::string_view key);
// The number nodeOrStyle finds; none when that value is not a number (texts do not count). A number
// given on the node alone is numberOf (core/json.h).
std::optional<double> nodeOrStyleNumber(const Json& node, std::string_view key);

// A flag: true only for the JSON value true (absent, null, texts and numbers are false).
inline bool isTrue(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

// The text form of a key's value (any kind of value); "" when absent or null. textOf reads texts only.
std::string textFormOf(const Json& map, std::string_view key);
// The node's own text: `value`, else `text`, in its text form; "" when neither is given.
std::string ownNodeText(const Json& node);

// A number; a text that reads as a decimal number (blanks allowed) as that number; else the default.
double numberOr(const Json* value, double fallback);
std::optional<double> numberOrText(const Json* value);

// Null or absent: none. Otherwise the value's text form read as a hexadecimal colour.
std::optional<QColor> parseNodeColour(const Json* value);

// The text content of text-like nodes: the resolved bind, else `value`, else "". Values that are not
// text are shown in their text form.
std::string nodeText(const StudioViewState& view, const Json& node);
NodeTextStyle nodeTextStyle(const Json& node, const ThemeSetup& theme);

// The fixed width a panel gets (clamped to its minimum and maximum), or none when it takes the width
// its parent gives it (no width, or a whole-number `flex`).
std::optional<double> constrainedPanelWidth(const Json& node);

// The corner radius of a node: its own `radius` or `borderRadius`, else the view root's theme shape
// (the given key, else `radius`), else 10.
double radiusValueFor(const Json& node, const Json& viewRoot, std::string_view shapeKey);

// A length in whole pixels, rounded to the nearest.
inline int roundPx(double value) { return static_cast<int>(std::lround(value)); }

// Whether a JSON value is a whole number (an integer, or a real without a fraction).
bool isWholeNumber(const Json* value);

}  // namespace korvane
