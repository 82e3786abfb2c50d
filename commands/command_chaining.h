#pragma once
// Small shared rules around command calls: the arguments of a command chained from an action, the
// command to run after a send, the one-line summary of a command's answer, and the depth limit that
// stops chains which would otherwise never end.

#include "core/json.h"

#include <functional>
#include <optional>
#include <string>

namespace korvane {

// Nested commands (after-send commands, runCommand chains, triggered targets, commands run from a
// result) stop at this depth with kCommandChainTooDeep.
inline constexpr int kMaxCommandChainDepth = 16;
// "Command chain is too deep: <command>" (as an AppException sentence).
std::string commandChainTooDeepSentence(const std::string& command);

// The commandArgs of a command chained from an action map: "payload" when non-null, and each
// after-send key the action holds (null included).
Json followUpArgs(const Json& action);

// The first non-null of afterSendCommand, postSendCommand, responseCommand in the action, trimmed,
// when not empty; else the same test on the action's "payload" map; else nothing.
std::optional<std::string> afterSendCommandInAction(const Json& action);
// The same rules applied to a command's arguments (the router's send).
std::optional<std::string> afterSendCommandOf(const Json& commandArgs);

// Payload builders for a triggered target: flush bound inputs first, then {"payload": node payload}
// when the node has the key, else {} / followUpArgs of the node's action map.
Json targetCommandArgs(const Json& node, const std::function<void()>& flushBoundInputs);
Json targetActionCommandArgs(const Json& actionMap, const std::function<void()>& flushBoundInputs);

// "List(n)", "Map(action=.. command=.. keys=[..])", or the value's type name.
std::string describeActionResult(const Json& value);

}  // namespace korvane
