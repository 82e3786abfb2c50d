#include "requests/request_to_curl.h"

#include <vector>

namespace korvane {
namespace {

constexpr const char* kLineJoin = " \\\n  ";

// The text form of a value: texts as they stand, null as nothing, anything else as compact JSON.
std::string textForm(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  return dumpCompact(*value);
}

constexpr const char* kContentType = "Content-Type";

bool hasHeader(const Json& request, const std::string& name) {
  const Json* headers = find(request, "headers");
  if (!headers || !headers->is_object()) return false;
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& [key, value] : headers->items())
    if (lower(key) == lower(name)) return true;
  return false;
}

}  // namespace

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::string requestToCurl(const Json& request) {
  std::vector<std::string> lines;
  const Json* method = find(request, "method");
  const std::string methodText = method && !method->is_null() ? textForm(method) : std::string("GET");
  lines.push_back("curl --request " + shellQuote(methodText) + " " + shellQuote(textForm(find(request, "url"))));
  if (const Json* headers = find(request, "headers"); headers && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      const std::string text = textForm(&value);
      // curl drops a header written "Name:" (it only removes one curl would add) but sends "Name;"
      // with an empty value, which is what an empty value in the editor means.
      lines.push_back("--header " + shellQuote(text.empty() ? name + ";" : name + ": " + text));
    }
  }
  if (const std::string body = textForm(find(request, "body")); !body.empty()) {
    // With a body curl adds a form Content-Type of its own; the request sends none unless it has one.
    if (!hasHeader(request, kContentType)) lines.push_back("--header " + shellQuote(std::string(kContentType) + ":"));
    lines.push_back("--data-raw " + shellQuote(body));
  }
  std::string curl;
  for (size_t i = 0; i < lines.size(); ++i) curl += (i ? kLineJoin : "") + lines[i];
  return curl;
}

}  // namespace korvane
