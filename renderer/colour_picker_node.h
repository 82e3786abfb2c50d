#pragma once
// The colour picker node ("colourPicker", "colorPicker", "colourSlider", "colorSlider"): a card that
// edits an RGB colour kept as text ("#" and six hexadecimal digits) at a bind path, with a swatch, the
// colour's text and one slider per channel. Every slider movement writes the new colour at once.

#include <string>
#include <string_view>

namespace korvane {

// 0x2196F3, shown for any bound text that is not a colour.
constexpr int kDefaultColourValue = 2201331;

enum class ColourChannel { red, green, blue };

// The 24-bit value of a colour text: every "#" removed, blanks trimmed, three digits doubled; the
// default colour for anything that is not then six hexadecimal digits.
int parseColourValue(std::string_view text);
// "#" and six lower-case hexadecimal digits.
std::string formatColourValue(int value);
// The colour text after one channel of `colour` moved to a slider position (rounded to the nearest
// whole number, kept within 0..255).
std::string colourWithChannel(int colour, ColourChannel channel, double position);

// Registers the builder under all four node types.
void registerColourPickerNodeBuilder();

}  // namespace korvane
