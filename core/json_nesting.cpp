/*
 * Measures nesting with a counter over text and with a list of pending pointers over values, and
 * both stop at the first container beyond the limit.
 */
#include "core/json_nesting.h"

#include <cstring>
#include <utility>
#include <vector>

namespace korvane {

namespace {

// The first byte after the string whose opening quote is just before p, or end.
const char* skipString(const char* p, const char* end) {
  while (p < end) {
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!quote) return end;
    // An odd run of backslashes before the quote escapes it.
    std::size_t backslashes = 0;
    // One backslash before the quote means the string goes on; two are an escaped backslash, so
    // the quote closes it.
    for (const char* b = quote; b > p && b[-1] == '\\'; --b) ++backslashes;
    p = quote + 1;
    if (backslashes % 2 == 0) return p;
  }
  return end;
}

}  // namespace

bool jsonTextNestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    switch (*p++) {
      case '"':
        p = skipString(p, end);
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not take the unsigned count below zero, where it would wrap
        // to a huge depth.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

bool jsonValueNestsDeeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    // The depth counts the containers around this one. With a limit of 1, the inner list of [[]]
    // has depth 1 and is refused.
    if (depth + 1 > limit) return true;
    for (const Json& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace korvane
