/*
 * Reads members of JSON maps without throwing on a wrong kind, writes values as JSON or as display
 * text, and parses text back. The typed readers all rest on one lookup. Two recursive writers, one
 * for JSON and one for display, append to a single output string and share the number rule but
 * differ on quoting, null and non-finite reals. Parsing tries a quick reader first and turns to
 * nlohmann's parser when that gives up.
 */
#include "core/json.h"

#include "core/json_nesting.h"
#include "core/json_text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace korvane {

// The pointer leads into the map itself, so it holds only while the map lives and is not
// restructured. ordered_json keeps its members in a vector, so a lookup scans them in turn.
const Json* find(const Json& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

bool has(const Json& map, std::string_view key) { return find(map, key) != nullptr; }

std::string textOf(const Json& map, std::string_view key, const std::string& fallback) {
  const Json* v = find(map, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

// Returns a deep copy, so changes to it don't reach the map; find avoids the copy for large
// members.
Json mapOf(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  return v && v->is_object() ? *v : Json::object();
}

Json listOf(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  return v && v->is_array() ? *v : Json::array();
}

std::optional<long long> intOf(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_float()) {
    double d = v->get<double>();
    // NaN and the infinities have no integer form and count as absent.
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<long long>(d);
  }
  return v->get<long long>();
}

std::optional<double> numberOf(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<bool> boolOf(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Zero is below the 1e-6 limit further down and would otherwise come out in exponent form.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back the same. 1234.5 becomes
  // 1.2345e+03, which the code below splits into the digits 12345 and the exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci = [-]d[.ddd]e(+|-)XX
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  auto ePos = sci.find('e');
  std::string mantissa = sci.substr(0, ePos);
  int exponent = std::atoi(sci.c_str() + ePos + 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string out = negative ? "-" : "";
  double magnitude = std::fabs(value);
  // The exponent is rewritten without padding: 1.5e-07 becomes 1.5e-7, and 1e21 becomes 1e+21.
  if (magnitude < 1e-6 || magnitude >= 1e21) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
    return out;
  }
  // 0.00125 has the digits 125 and the exponent -3, so two zeros go between the point and the
  // digits.
  if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
    // 1500 has the digits 15 and the exponent 3; padding to four places and adding the ending
    // gives 1500.0.
    out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0') + ".0";
  } else {
    // The point falls inside the digits: 12345 with the exponent 3 splits after four digits into
    // 1234.5.
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return out;
}

namespace {

// Runs of plain ASCII are copied whole and the few characters JSON escapes are escaped here, as
// nlohmann writes them; a text with invalid UTF-8 goes through nlohmann's escaping, which replaces it.
void appendStringLiteral(std::string& out, std::string_view text) {
  // Remembered so that a text found invalid halfway can be undone without touching what the caller
  // had already written.
  const std::size_t start = out.size();
  out += '"';
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (p < end && isPlainJsonStringByte(static_cast<unsigned char>(*p))) ++p;
    out.append(run, p);
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      const int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p),
                                            reinterpret_cast<const unsigned char*>(end));
      if (length == 0) {
        // Drops the opening quote and all that was copied since, because dump writes the whole
        // literal with its own quotes.
        out.resize(start);
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
      }
      out.append(p, static_cast<std::size_t>(length));
      p += length;
      continue;
    }
    ++p;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        constexpr char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      }
    }
  }
  out += '"';
}

}  // namespace

std::string jsonStringLiteral(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may still make it grow.
  out.reserve(text.size() + 2);
  appendStringLiteral(out, text);
  return out;
}

namespace {

void writeNumber(std::string& out, const Json& v) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    // JSON has no way to write NaN or infinity, so they become null here, while the display form
    // spells them out.
    out += std::isfinite(d) ? formatNumber(d) : "null";
  } else {
    // The longest integers, the largest unsigned and the smallest signed 64-bit values, take 20
    // characters.
    char buf[24];
    // Unsigned values are read as such because those above the signed 64-bit maximum would turn
    // negative.
    auto res = v.is_number_unsigned() ? std::to_chars(buf, buf + sizeof buf, v.get<std::uint64_t>())
                                      : std::to_chars(buf, buf + sizeof buf, v.get<std::int64_t>());
    out.append(buf, res.ptr);
  }
}

// A negative indent means compact output. The depth is the level of the value being written: its
// members go one level deeper and its closing bracket returns to its own. Each nesting level costs
// a stack frame, so callers must keep values within the nesting limit.
void write(std::string& out, const Json& v, int indent, int depth) {
  auto newline = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(level * indent), ' ');
  };
  switch (v.type()) {
    case Json::value_t::object: {
      // Returning early keeps an empty container on one line when indenting.
      if (v.empty()) { out += "{}"; return; }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        appendStringLiteral(out, it.key());
        out += indent < 0 ? ":" : ": ";
        write(out, it.value(), indent, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) { out += "[]"; return; }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write(out, item, indent, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::number_float:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      writeNumber(out, v);
      return;
    case Json::value_t::string:
      appendStringLiteral(out, v.get_ref<const std::string&>());
      return;
    default:
      out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

// The result is for display and can't be parsed back, since texts are neither quoted nor escaped.
// A null adds nothing but its separator stays: a list of null and a is shown as [, a].
void writeTextForm(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return;
    case Json::value_t::string: out += v.get_ref<const std::string&>(); return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_float: out += formatNumber(v.get<double>()); return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: out += v.dump(); return;
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        out += it.key();
        out += ": ";
        writeTextForm(out, it.value());
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        writeTextForm(out, item);
      }
      out += ']';
      return;
    }
    default: out += v.dump(-1, ' ', false, Json::error_handler_t::replace); return;
  }
}

}  // namespace

std::string textForm(const Json& value) {
  std::string out;
  writeTextForm(out, value);
  return out;
}

std::string dumpCompact(const Json& value) {
  std::string out;
  write(out, value, -1, 0);
  return out;
}

std::string dumpIndented(const Json& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}

std::optional<Json> parseJson(std::string_view text) {
  // An empty result is not yet a failure: the quick reader also gives up on valid input it leaves
  // to the full parser, such as a leading byte order mark or an integer beyond 64 bits.
  if (std::optional<Json> quick = readJsonText(text)) return quick;
  // A value nested deep enough to overflow the stack when copied counts as malformed.
  if (jsonTextNestsDeeperThan(text)) return std::nullopt;
  // The last argument turns exceptions off, so malformed text yields a discarded value, which must
  // be caught before anyone uses it.
  Json result = Json::parse(text.begin(), text.end(), nullptr, false);
  if (result.is_discarded()) return std::nullopt;
  return result;
}

}  // namespace korvane
