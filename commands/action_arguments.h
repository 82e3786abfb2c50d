#pragma once
// Reading an action's arguments the way every dispatcher does: a member's text form, with a missing
// or null member counted as absent.

#include "core/json.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The text form of the member; nothing when it is missing or null.
std::optional<std::string> argumentText(const Json& action, std::string_view key);
// The same, trimmed; empty text when absent.
std::string trimmedArgument(const Json& action, std::string_view key);
// The first member of the list that is present and not null, trimmed; empty text when none is.
std::string firstTrimmedArgument(const Json& action, std::initializer_list<std::string_view> keys);
std::string trimmedText(const std::string& text);

}  // namespace korvane
