#pragma once
// The one JSON value type of the application, with safe readers and the project's own writers.
// nlohmann's ordered_json keeps key order, which the stored file formats rely on.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

using Json = nlohmann::ordered_json;

// Safe readers: a missing key or a value of the wrong kind gives the fallback.
std::string textOf(const Json& map, std::string_view key, const std::string& fallback = {});
Json mapOf(const Json& map, std::string_view key);   // an empty object when absent or not an object
Json listOf(const Json& map, std::string_view key);  // an empty array when absent or not an array
std::optional<long long> intOf(const Json& map, std::string_view key);
std::optional<double> numberOf(const Json& map, std::string_view key);
std::optional<bool> boolOf(const Json& map, std::string_view key);
const Json* find(const Json& map, std::string_view key);  // nullptr when absent or map is not an object
bool has(const Json& map, std::string_view key);

// The number-to-text rule used everywhere a number becomes text: integers as integers, reals as the
// shortest decimal that reads back the same, whole reals with ".0", exponent form only below 1e-6 or
// from 1e21 up.
std::string formatNumber(double value);

// The text form of a value as shown in text fields: texts without quotes, null as "", maps as
// "{key: value, ...}", lists as "[a, b]".
std::string textForm(const Json& value);

// Compact JSON and JSON indented by two spaces, with the number rule above. Invalid UTF-8 in texts is
// replaced, never thrown.
std::string dumpCompact(const Json& value);
std::string dumpIndented(const Json& value);

// Parses text; returns std::nullopt instead of throwing on malformed input or on nesting deeper than
// kMaxJsonNesting (app/json_nesting.h).
std::optional<Json> parseJson(std::string_view text);

// Escapes a text as a JSON string literal (with quotes), safe to paste into JavaScript source.
std::string jsonStringLiteral(std::string_view text);

}  // namespace korvane
