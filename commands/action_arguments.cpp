/*
 * Reads action arguments as text: argumentText treats a missing key and null alike, and the
 * helpers after it add trimming, with empty text for nothing found.
 */
#include "commands/action_arguments.h"

#include <QString>

namespace korvane {

std::optional<std::string> argumentText(const Json& action, std::string_view key) {
  const Json* value = find(action, key);
  if (!value || value->is_null()) return std::nullopt;
  return textForm(*value);
}

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

std::string trimmedArgument(const Json& action, std::string_view key) {
  return trimmedText(argumentText(action, key).value_or(""));
}

// The first key that is present and not null decides, even if its text trims to nothing; later
// keys are then not tried.
std::string firstTrimmedArgument(const Json& action, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (auto text = argumentText(action, key)) return trimmedText(*text);
  return {};
}

}  // namespace korvane
