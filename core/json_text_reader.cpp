#include "core/json_text_reader.h"

#include "core/json_nesting.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int utf8SequenceLength(const unsigned char* s, const unsigned char* end) {
  const auto in = [&](int i, unsigned lo, unsigned hi) { return s + i < end && s[i] >= lo && s[i] <= hi; };
  const unsigned c = s[0];
  if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (c == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (c == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

namespace {

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class TextReader {
 public:
  explicit TextReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Json> read() {
    if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) return std::nullopt;  // a byte order mark
    Json root;
    std::vector<Json*> open;  // the containers being filled, innermost last
    Json* slot = &root;       // where the next value goes
    skipSpace();
    for (;;) {
      // A value into the slot; an opened container takes its first member or element next.
      if (p_ == end_) return std::nullopt;
      const char c = *p_;
      if (c == '{' || c == '[') {
        if (open.size() >= kMaxJsonNesting) return std::nullopt;
        ++p_;
        *slot = c == '{' ? Json::object() : Json::array();
        open.push_back(slot);
        skipSpace();
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          open.pop_back();
        } else {
          slot = nextSlot(*open.back());
          if (!slot) return std::nullopt;
          continue;
        }
      } else if (c == '"') {
        std::string text;
        if (!readString(text)) return std::nullopt;
        *slot = std::move(text);
      } else if (c == '-' || isDigit(c)) {
        if (!readNumber(*slot)) return std::nullopt;
      } else if (!readLiteral(*slot)) {
        return std::nullopt;
      }
      // After a value: close what ends here, then on to the next member or element.
      for (;;) {
        skipSpace();
        if (open.empty()) {
          if (p_ != end_) return std::nullopt;
          return root;
        }
        if (p_ == end_) return std::nullopt;
        Json& container = *open.back();
        if (*p_ == ',') {
          ++p_;
          skipSpace();
          slot = nextSlot(container);
          if (!slot) return std::nullopt;
          break;
        }
        if (*p_ != (container.is_object() ? '}' : ']')) return std::nullopt;
        ++p_;
        open.pop_back();
      }
    }
  }

 private:
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // The place of the container's next element, or of its next member after reading the key and the
  // colon. A repeated key gives its first place again, as the full parser does.
  Json* nextSlot(Json& container) {
    if (container.is_array()) {
      container.push_back(Json());
      return &container.back();
    }
    if (p_ == end_ || *p_ != '"') return nullptr;
    std::string key;
    if (!readString(key)) return nullptr;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return nullptr;
    ++p_;
    skipSpace();
    return &container[key];
  }

  // A string whose opening quote is at p_. The text is put together in a buffer kept from string to
  // string and then copied out at its own size: a long text grown piece by piece would keep up to
  // twice its size in spare room, and the records that take it over keep it as long as the workspace.
  bool readString(std::string& out) {
    ++p_;
    const char* run = p_;
    while (p_ < end_ && isPlainJsonStringByte(static_cast<unsigned char>(*p_))) ++p_;
    if (p_ < end_ && *p_ == '"') {  // nothing to decode
      out.assign(run, p_);
      ++p_;
      return true;
    }
    std::string& text = scratch_;
    text.assign(run, p_);
    for (;;) {
      run = p_;
      while (p_ < end_ && isPlainJsonStringByte(static_cast<unsigned char>(*p_))) ++p_;
      text.append(run, p_);
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        out.assign(text);
        return true;
      }
      if (c == '\\') {
        if (!readEscape(text)) return false;
      } else if (c < 0x20) {
        return false;
      } else {
        const auto* bytes = reinterpret_cast<const unsigned char*>(p_);
        const int length = utf8SequenceLength(bytes, reinterpret_cast<const unsigned char*>(end_));
        if (length == 0) return false;
        text.append(p_, static_cast<std::size_t>(length));
        p_ += length;
      }
    }
  }

  bool readHex4(std::uint32_t& value) {
    if (end_ - p_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(p_[i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    p_ += 4;
    return true;
  }

  // An escape whose backslash is at p_.
  bool readEscape(std::string& out) {
    if (end_ - p_ < 2) return false;
    const char e = p_[1];
    p_ += 2;
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t cp = 0;
    if (!readHex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, cp);
    return true;
  }

  // A number as the full parser reads it: a whole number is unsigned, or signed when negative; any
  // other is a double. Numbers out of those ranges are left to the full parser.
  bool readNumber(Json& out) {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    if (*p_ == '0') ++p_;
    else
      while (p_ < end_ && isDigit(*p_)) ++p_;
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    if (whole && *start == '-') {
      std::int64_t value = 0;
      if (std::from_chars(start, p_, value).ec != std::errc()) return false;
      out = Json(static_cast<Json::number_integer_t>(value));
    } else if (whole) {
      std::uint64_t value = 0;
      if (std::from_chars(start, p_, value).ec != std::errc()) return false;
      out = Json(static_cast<Json::number_unsigned_t>(value));
    } else {
      double value = 0;
      if (std::from_chars(start, p_, value).ec != std::errc()) return false;
      out = Json(static_cast<Json::number_float_t>(value));
    }
    return true;
  }

  bool readLiteral(Json& out) {
    const auto rest = static_cast<std::size_t>(end_ - p_);
    const auto is = [&](std::string_view word) { return rest >= word.size() && std::string_view(p_, word.size()) == word; };
    if (is("true")) {
      out = true;
      p_ += 4;
    } else if (is("false")) {
      out = false;
      p_ += 5;
    } else if (is("null")) {
      out = nullptr;
      p_ += 4;
    } else {
      return false;
    }
    return true;
  }

  const char* p_;
  const char* end_;
  std::string scratch_;
};

}  // namespace

std::optional<Json> readJsonText(std::string_view text) { return TextReader(text).read(); }

}  // namespace korvane
