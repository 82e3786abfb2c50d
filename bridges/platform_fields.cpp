/*
 * Turns loosely typed JSON fields into texts, flags, integers and lists, with a fallback or an
 * empty result where a field is absent or null. One text conversion underlies the text, integer
 * and list readers, so the text "5" and the number 5 read alike.
 */
#include "bridges/platform_fields.h"

#include <cmath>
#include <limits>

namespace korvane {

namespace {

std::string textOfValue(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return textForm(value);
}

}  // namespace

std::string platformOperationName(const Json& action) {
  // A null is passed over but an empty text is not: {"operation": null, "name": "x"} gives "x",
  // while {"operation": ""} gives "".
  for (const char* key : {"operation", "method", "name", "command"})
    if (const Json* value = find(action, key); value && !value->is_null()) return textOfValue(*value);
  return "capabilities";
}

std::optional<std::string> fieldTextIfGiven(const Json& action, std::string_view key) {
  const Json* value = find(action, key);
  if (!value || value->is_null()) return std::nullopt;
  return textOfValue(*value);
}

std::string fieldText(const Json& action, std::string_view key, const std::string& fallback) {
  return fieldTextIfGiven(action, key).value_or(fallback);
}

QString trimmedField(const Json& action, std::string_view key) {
  return QString::fromStdString(fieldText(action, key)).trimmed();
}

bool fieldFlag(const Json& action, std::string_view key) {
  const Json* value = find(action, key);
  return value && value->is_boolean() && value->get<bool>();
}

long long intOrDefault(const Json* value, long long fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_number_integer()) return value->get<long long>();
  if (value->is_number_float()) {
    const double number = std::trunc(value->get<double>());
    // Casting a double beyond the range of long long is undefined, so such values, infinities and
    // NaN give the fallback; -2.7 passes and gives -2.
    if (!std::isfinite(number) || std::abs(number) > 9.0e18) return fallback;
    return static_cast<long long>(number);
  }
  bool ok = false;
  // " 12 " gives 12, but the text "12.5" does not parse as an integer and gives the fallback.
  const long long parsed = QString::fromStdString(textOfValue(*value)).trimmed().toLongLong(&ok);
  return ok ? parsed : fallback;
}

QStringList listOrCsv(const Json* value) {
  QStringList out;
  if (!value || value->is_null()) return out;
  if (value->is_array()) {
    for (const Json& item : *value) {
      if (item.is_null()) continue;
      // List items are not split at commas: ["a,b"] stays one entry, while the text "a,b" gives
      // two.
      const QString text = QString::fromStdString(textOfValue(item)).trimmed();
      if (!text.isEmpty()) out.push_back(text);
    }
    return out;
  }
  for (const QString& part : QString::fromStdString(textOfValue(*value)).trimmed().split(u',')) {
    const QString text = part.trimmed();
    if (!text.isEmpty()) out.push_back(text);
  }
  return out;
}

}  // namespace korvane
