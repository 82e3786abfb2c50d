#pragma once
// The request as a cURL command line, as the cURL editor shows it: one option per line, every value in
// single quotes, so that curl (and the built-in cURL import) reads back the same method, URL, headers
// and body.

#include "core/json.h"

#include <string>

namespace korvane {

// `request` is a request map with `method`, `url`, `headers` (a map of names to values) and `body`.
std::string requestToCurl(const Json& request);

// A text in single quotes, each quote inside written as '\''.
std::string shellQuote(const std::string& text);

}  // namespace korvane
