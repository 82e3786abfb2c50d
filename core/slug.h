#pragma once
// The one slug rule of the program: ids, file names and selectors made from display names.

#include <string>
#include <string_view>

namespace korvane {

// The ASCII letters and digits of `text`, letters lower-cased, every run of other characters turned
// into one `separator` and none kept at either end ("  Send Button!" -> "send-button"). Only A to Z are
// lowered here: callers that want Unicode lowering lower the text first.
std::string asciiSlug(std::string_view text, char separator = '-');

}  // namespace korvane
