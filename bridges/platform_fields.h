#pragma once
// How the platform operations read their fields from a `platform.run` action map: texts, flags,
// integers and comma-or-list fields, each with the defaults the operations give them.

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The operation a `platform.run` action names: the first present, non-null of `operation`, `method`,
// `name`, `command`, as text; "capabilities" when none is.
std::string platformOperationName(const Json& action);

// The text form of a field: absent or null gives the fallback; a number its decimal text, a boolean
// "true" or "false", a text itself.
std::string fieldText(const Json& action, std::string_view key, const std::string& fallback = {});
// The same, or nothing when the field is absent or null.
std::optional<std::string> fieldTextIfGiven(const Json& action, std::string_view key);
QString trimmedField(const Json& action, std::string_view key);
// True only for the boolean true.
bool fieldFlag(const Json& action, std::string_view key);
// A number's integer part (cut toward zero); any other present value parsed from its text form;
// absent, null or unparsable gives the fallback.
long long intOrDefault(const Json* value, long long fallback);
// A list gives each item's trimmed text, a null or empty item dropped; any other value its trimmed
// text split at commas, empty parts dropped; absent or null an empty list.
QStringList listOrCsv(const Json* value);

}  // namespace korvane
