/*
 * Builds the slug in one pass, remembering a separator until the next kept character.
 */
#include "core/slug.h"

namespace korvane {

std::string asciiSlug(std::string_view text, char separator) {
  std::string slug;
  slug.reserve(text.size());
  bool pendingSeparator = false;
  for (char raw : text) {
    const char c = raw >= 'A' && raw <= 'Z' ? static_cast<char>(raw - 'A' + 'a') : raw;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // Adding it only here drops separators at the ends: "--a!!b-" gives "a-b".
      if (pendingSeparator && !slug.empty()) slug += separator;
      pendingSeparator = false;
      slug += c;
    } else {
      pendingSeparator = true;
    }
  }
  return slug;
}

}  // namespace korvane
