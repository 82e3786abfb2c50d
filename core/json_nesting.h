#pragma once
// How deep arrays and objects nest, measured without recursion. nlohmann copies, compares and
// converts values recursively, so a value nested tens of thousands of levels deep overflows the
// stack; text deeper than kMaxJsonNesting is refused before it becomes a value.

#include "core/json.h"

#include <cstddef>
#include <string_view>

namespace korvane {

// Deeper than any real workspace (10,000 folder levels fit, at two levels each) and about half of
// what nlohmann's recursive copy survives on an 8 MB stack.
inline constexpr std::size_t kMaxJsonNesting = 21000;

// True when the text's brackets nest deeper than limit. Brackets inside strings do not count; a
// malformed text is measured as far as it goes.
bool jsonTextNestsDeeperThan(std::string_view text, std::size_t limit = kMaxJsonNesting);
// The same test for a value, walked with a heap stack.
bool jsonValueNestsDeeperThan(const Json& value, std::size_t limit = kMaxJsonNesting);

}  // namespace korvane
