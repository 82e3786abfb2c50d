#include "ai/answer_normalisation.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/slug.h"

#include <QString>

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace korvane {

namespace {

constexpr std::string_view kModuleExports = "module.exports";
constexpr const char* kDefaultDisplayName = "Generated Plugin";

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// A run of the source: code, or text the rewrites must not touch (a string, template text, a regular
// expression literal or a comment).
struct Run {
  std::string text;
  bool code;
};

// Splits JavaScript source into code and protected runs. Template literals protect their text but
// not the expressions inside "${...}". A "/" starts a regular expression literal where an operand is
// expected, so that quotes inside one do not start a string.
class SourceScanner {
 public:
  explicit SourceScanner(const std::string& source) : s_(source) {}

  std::vector<Run> runs() {
    scanCode(false);
    flush(true);
    return std::move(runs_);
  }

 private:
  // Scans code up to the end, or (inside a template expression) up to its closing brace.
  void scanCode(bool insideTemplateExpression) {
    int depth = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
      if (c == '\'' || c == '"') {
        protect([&] { skipQuoted(c); });
      } else if (c == '`') {
        scanTemplate();
      } else if (c == '/' && next == '/') {
        protect([&] { skipUntil("\n", false); });
      } else if (c == '/' && next == '*') {
        protect([&] { i_ += 2; skipUntil("*/", true); });
      } else if (c == '/' && operandExpected()) {
        protect([&] { skipRegex(); });
      } else {
        if (c == '{') ++depth;
        if (c == '}') {
          if (insideTemplateExpression && depth == 0) return;
          --depth;
        }
        if (!isSpace(c)) lastSignificant_ = i_;
        ++i_;
      }
    }
  }

  void scanTemplate() {
    flush(true);
    ++i_;  // the opening backquote
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\\') {
        i_ += 2;
      } else if (c == '`') {
        ++i_;
        break;
      } else if (c == '$' && i_ + 1 < s_.size() && s_[i_ + 1] == '{') {
        i_ += 2;
        flush(false);
        lastSignificant_ = i_ - 1;
        scanCode(true);
        flush(true);
        if (i_ < s_.size()) ++i_;  // the closing brace
      } else {
        ++i_;
      }
    }
    if (i_ > s_.size()) i_ = s_.size();
    flush(false);
    lastSignificant_ = i_ - 1;
  }

  template <typename Skip>
  void protect(Skip skip) {
    flush(true);
    skip();
    if (i_ > s_.size()) i_ = s_.size();
    flush(false);
    lastSignificant_ = i_ - 1;
  }

  void skipQuoted(char quote) {
    ++i_;
    while (i_ < s_.size() && s_[i_] != quote && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
    if (i_ < s_.size() && s_[i_] == quote) ++i_;
  }

  void skipUntil(std::string_view end, bool consume) {
    const size_t at = s_.find(end, i_);
    i_ = at == std::string::npos ? s_.size() : at + (consume ? end.size() : 0);
  }

  void skipRegex() {
    ++i_;
    bool inClass = false;
    while (i_ < s_.size() && s_[i_] != '\n') {
      const char c = s_[i_];
      if (c == '\\') {
        i_ += 2;
        continue;
      }
      ++i_;
      if (c == '[') inClass = true;
      else if (c == ']') inClass = false;
      else if (c == '/' && !inClass) break;
    }
    while (i_ < s_.size() && isIdentifierChar(s_[i_])) ++i_;  // flags
  }

  // True where a "/" can only begin a regular expression: at the start, after an operator or an
  // opening bracket, or after a keyword such as return.
  bool operandExpected() const {
    if (lastSignificant_ == std::string::npos) return true;
    const char p = s_[lastSignificant_];
    if (std::string_view("(,=:[!&|?{};+-*%<>~^").find(p) != std::string_view::npos) return true;
    if (!isIdentifierChar(p)) return false;
    size_t start = lastSignificant_;
    while (start > 0 && isIdentifierChar(s_[start - 1])) --start;
    const std::string_view word(s_.data() + start, lastSignificant_ + 1 - start);
    return word == "return" || word == "typeof" || word == "case" || word == "in" || word == "of" ||
           word == "delete" || word == "void" || word == "throw" || word == "new" || word == "else";
  }

  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Closes the run that ends here; `code` tells what the closed run was.
  void flush(bool code) {
    if (i_ > start_) runs_.push_back({s_.substr(start_, i_ - start_), code});
    start_ = i_;
  }

  const std::string& s_;
  size_t i_ = 0;
  size_t start_ = 0;
  size_t lastSignificant_ = std::string::npos;
  std::vector<Run> runs_;
};

// Replaces every occurrence that starts a name: one right after a letter, digit, "_", "$" or "."
// belongs to a longer name or member chain (myapp.placementId, action.payload.placementId,
// buttonlabel:), which the replacement would break or rename, so it stays.
std::string replaceName(std::string text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    if (at > 0 && (isIdentifierChar(text[at - 1]) || text[at - 1] == '.')) {
      at += from.size();
      continue;
    }
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The patterns below are scanned by hand rather than with <regex>: its matcher recurses once per
// character of a repeat, so a long run of white space in an answer (models do emit those) would
// overflow the stack. "Word" and "space" follow the ECMAScript classes \w and \s in ASCII.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
size_t skipSpaces(const std::string& text, size_t at) {
  while (at < text.size() && isSpaceChar(text[at])) ++at;
  return at;
}
// `word` stands at `at` and a word boundary comes before it.
bool wordAt(const std::string& text, size_t at, std::string_view word) {
  return text.compare(at, word.size(), word) == 0 && (at == 0 || !isWordChar(text[at - 1]));
}

// The next match, at or after `from`, of "\b<word>\s+" (end is past the white space), or of
// "\b<word>\s+<then>\b" when `then` is given; {npos, npos} when there is none.
std::pair<size_t, size_t> nextKeyword(const std::string& text, size_t from, std::string_view word,
                                      std::string_view then = {}) {
  for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1)) {
    if (!wordAt(text, at, word)) continue;
    const size_t end = skipSpaces(text, at + word.size());
    if (end == at + word.size()) continue;
    if (then.empty()) return {at, end};
    const size_t thenEnd = end + then.size();
    if (text.compare(end, then.size(), then) == 0 && (thenEnd >= text.size() || !isWordChar(text[thenEnd])))
      return {at, thenEnd};
  }
  return {std::string::npos, std::string::npos};
}

// Replaces every "async <white space> function" by "function".
std::string plainFunctions(const std::string& code) {
  std::string out;
  size_t copied = 0;
  for (auto [at, end] = nextKeyword(code, 0, "async", "function"); at != std::string::npos;
       std::tie(at, end) = nextKeyword(code, end, "async", "function")) {
    out.append(code, copied, at - copied);
    out += "function";
    copied = end;
  }
  out.append(code, copied, std::string::npos);
  return out;
}

// Removes the keyword matches of `word` (the word and the white space after it), but not a word
// that is a property (options.async) or a variable being named, assigned or compared (async = 1,
// async => x): removing those would break the code.
std::string dropKeyword(const std::string& code, std::string_view word) {
  std::string out;
  size_t copied = 0;
  for (auto [at, end] = nextKeyword(code, 0, word); at != std::string::npos; std::tie(at, end) = nextKeyword(code, end, word)) {
    const bool property = at > 0 && code[at - 1] == '.';
    const bool operand = end >= code.size() || std::string_view("=:,;)]}").find(code[end]) != std::string_view::npos;
    if (property || operand) continue;
    out.append(code, copied, at - copied);
    copied = end;
  }
  out.append(code, copied, std::string::npos);
  return out;
}

// Applies a rewrite to the code runs only and joins the runs again.
template <typename Rewrite>
std::string rewriteCode(const std::string& source, Rewrite rewrite) {
  std::string out;
  out.reserve(source.size());
  for (Run& run : SourceScanner(source).runs()) out += run.code ? rewrite(run.text) : run.text;
  return out;
}

// The source with every protected run blanked out character for character, so positions found in
// it are positions in the source, and no match starts inside a string or comment.
std::string codeOnly(const std::string& source) {
  std::string out;
  out.reserve(source.size());
  for (const Run& run : SourceScanner(source).runs()) out += run.code ? run.text : std::string(run.text.size(), ' ');
  return out;
}

std::string slugOf(const std::string& name) { return asciiSlug(name); }

// An answer wrapped in a JSON object: the embedded source when one of the usual keys holds it.
std::string unwrapJsonAnswer(const std::string& text) {
  if (text.empty() || (text.front() != '{' && text.front() != '[')) return text;
  const std::optional<Json> parsed = parseJson(text);
  if (!parsed || !parsed->is_object()) return text;
  for (const char* key : {"pluginSource", "source", "code", "javascript"}) {
    const Json* value = find(*parsed, key);
    if (!value || value->is_null()) continue;
    if (value->is_string() && value->get<std::string>().find(kModuleExports) != std::string::npos)
      return trimmed(value->get<std::string>());
    return text;
  }
  return text;
}

// A Markdown code fence: its mark (a backquote or a tilde) and how many of them; none has length 0.
struct Fence {
  char mark = 0;
  size_t length = 0;
  explicit operator bool() const { return length >= 3; }
};

// The line that starts at `at`, without its line break.
std::string_view lineAt(const std::string& text, size_t at) {
  const size_t end = text.find('\n', at);
  return std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The run of fence marks a line starts with (after at most three blanks), as Markdown reads fences.
Fence fenceOf(std::string_view line, size_t* after = nullptr) {
  size_t at = 0;
  while (at < line.size() && at < 3 && line[at] == ' ') ++at;
  if (at >= line.size() || (line[at] != '`' && line[at] != '~')) return {};
  Fence fence{line[at], 0};
  while (at < line.size() && line[at] == fence.mark) ++at, ++fence.length;
  if (after) *after = at;
  return fence;
}

// A line that opens a fence: the marks and an info word that, after backquotes, holds none.
Fence openingFence(std::string_view line) {
  size_t after = 0;
  const Fence fence = fenceOf(line, &after);
  if (!fence || (fence.mark == '`' && line.find('`', after) != std::string_view::npos)) return {};
  return fence;
}

// A line that closes `open`: at least as many of its marks and nothing but blanks after them.
bool closesFence(std::string_view line, const Fence& open) {
  size_t after = 0;
  const Fence fence = fenceOf(line, &after);
  if (fence.mark != open.mark || fence.length < open.length) return false;
  for (; after < line.size(); ++after)
    if (!isSpaceChar(line[after])) return false;
  return true;
}

// The fence still open where `at` lies: the fences of the lines before it, opened and closed in turn.
Fence fenceOpenAt(const std::string& text, size_t at) {
  Fence open;
  for (size_t line = 0; line < at;) {
    const size_t next = text.find('\n', line);
    if (next == std::string::npos || next >= at) break;  // the line that holds `at` is not a fence line
    const std::string_view content = lineAt(text, line);
    if (!open) open = openingFence(content);
    else if (closesFence(content, open)) open = {};
    line = next + 1;
  }
  return open;
}

// The start of the line that closes `open` in a source that starts inside it, or npos. A line inside
// a string, a template or a comment of the source is part of the code, not the fence's end.
size_t closingFenceLine(const std::string& source, const Fence& open) {
  for (size_t line = source.find('\n'); line != std::string::npos; line = source.find('\n', line)) {
    ++line;
    if (!closesFence(lineAt(source, line), open)) continue;
    const std::vector<Run> before = SourceScanner(source.substr(0, line)).runs();
    if (before.empty() || before.back().code) return line;
  }
  return std::string::npos;
}

}  // namespace

std::string stripCodeFences(const std::string& text) {
  std::string out = trimmed(text);
  if (!out.starts_with("```")) return out;
  // The fence, its language word and the white space after it.
  const Fence open = fenceOf(out);
  size_t start = open.length;
  while (start < out.size() && (isWordChar(out[start]) || out[start] == '-')) ++start;
  out.erase(0, skipSpaces(out, start));
  // The closing fence line, and whatever prose follows it.
  if (const size_t close = closingFenceLine(out, open); close != std::string::npos) {
    out.erase(close);
  } else if (out.ends_with("```")) {
    // The closing fence and the white space before it.
    size_t end = out.size() - 3;
    while (end > 0 && isSpaceChar(out[end - 1])) --end;
    out.erase(end);
  }
  return trimmed(out);
}

std::string normalizeGeneratedSource(const std::string& answer, const std::string& placementId,
                                     const std::string& pluginName) {
  const std::string placementLiteral = jsonStringLiteral(placementId);
  std::string source = unwrapJsonAnswer(trimmed(answer));

  // Leading prose goes; the module starts the source. A module that a fence opened before ends at
  // the fence's closing line: what follows it is prose again.
  const size_t start = source.find(kModuleExports);
  if (start != std::string::npos && start > 0) {
    const Fence open = fenceOpenAt(source, start);
    source.erase(0, start);
    if (open) {
      if (const size_t close = closingFenceLine(source, open); close != std::string::npos) source.erase(close);
    }
    source = trimmed(source);
  }

  // Known wrong forms, rewritten in code only and only where they start a name.
  source = rewriteCode(source, [&](std::string code) {
    code = replaceName(std::move(code), "app.payload.placementId", placementLiteral);
    code = replaceName(std::move(code), "app.placementId", placementLiteral);
    code = replaceName(std::move(code), "ctx.payload.placementId", placementLiteral);
    code = replaceName(std::move(code), "payload.placementId", placementLiteral);
    code = replaceName(std::move(code), "commandPayload:", "payload:");
    return replaceName(std::move(code), "label:", "text:");
  });

  // The runtime runs commands synchronously: asynchronous syntax goes.
  source = rewriteCode(source, [](std::string code) {
    code = plainFunctions(code);
    code = dropKeyword(code, "async");
    return dropKeyword(code, "await");
  });

  return ensureGeneratedManifest(source, pluginName);
}

std::string ensureGeneratedManifest(const std::string& source, const std::string& pluginName) {
  const std::string code = codeOnly(source);
  for (size_t at = code.find("manifest"); at != std::string::npos; at = code.find("manifest", at + 1)) {
    const size_t colon = skipSpaces(code, at + 8);
    if (wordAt(code, at, "manifest") && colon < code.size() && code[colon] == ':') return source;
  }

  const std::string slug = slugOf(pluginName);
  const std::string millis = std::to_string(nowMillis());
  const std::string id = slug.empty() ? "generated-plugin-" + millis : "generated-" + slug + "-" + millis;
  std::string displayName = trimmed(pluginName);
  if (displayName.empty()) displayName = kDefaultDisplayName;

  // Just after the brace of the first "module.exports = {".
  size_t insertAt = std::string::npos;
  for (size_t at = code.find(kModuleExports); at != std::string::npos && insertAt == std::string::npos;
       at = code.find(kModuleExports, at + 1)) {
    const size_t equals = skipSpaces(code, at + kModuleExports.size());
    if (equals >= code.size() || code[equals] != '=') continue;
    const size_t brace = skipSpaces(code, equals + 1);
    if (brace < code.size() && code[brace] == '{') insertAt = brace + 1;
  }
  if (insertAt == std::string::npos) return source;

  std::string block = "\n  manifest: {\n";
  block += "    id: " + jsonStringLiteral(id) + ",\n";
  block += "    name: " + jsonStringLiteral(displayName) + ",\n";
  block += "    version: \"1.0.0\",\n";
  block += "    priority: 500,\n";
  block += "    permissions: [\"ui.transform\", \"plugin.storage\", \"requests.send\"],\n";
  block += "  },\n  ";
  std::string out = source;
  out.insert(insertAt, block);
  return out;
}

}  // namespace korvane
