#pragma once
// A quick reader of well-formed JSON text. nlohmann's parser reads one character at a time through
// its input adapter, which makes a large state file (tens of megabytes, mostly long texts) take about
// a second; this reader copies texts in runs and builds the same value in a fraction of that.
//
// It gives exactly what Json::parse gives (numbers of the same kind, a repeated key keeping its first
// place and its last value) for the text it accepts, and refuses everything else: malformed text,
// invalid UTF-8, numbers out of range, a leading byte order mark and nesting deeper than
// kMaxJsonNesting. A refusal is not a verdict: the caller hands refused text to the full parser,
// which decides and reports as before.

#include "core/json.h"

#include <optional>
#include <string_view>

namespace korvane {

std::optional<Json> readJsonText(std::string_view text);

// What reading and writing JSON strings share. A plain byte is printable ASCII other than the quote
// and the backslash: a string holds it as it is.
inline bool isPlainJsonStringByte(unsigned char byte) {
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}
// The length of the well-formed UTF-8 sequence at s (its first byte 0x80 or above, end past its last
// readable byte), or 0: no overlong forms, surrogates or code points past U+10FFFF.
int utf8SequenceLength(const unsigned char* s, const unsigned char* end);

}  // namespace korvane
