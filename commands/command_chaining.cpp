/*
 * Turns action maps and command arguments into the pieces a chained command needs, and its answer
 * into a short text. The after-send lookups share one search, and the argument builders copy
 * members into a fresh object, so their input stays unchanged. No state is kept between calls.
 */
#include "commands/command_chaining.h"

#include <QString>

namespace korvane {

namespace {

// The order is the precedence in firstAfterSendIn; followUpArgs copies by the same list, so a key
// added here is both looked up and passed on.
constexpr const char* kAfterSendKeys[] = {"afterSendCommand", "postSendCommand", "responseCommand"};

// Only the first non-null member of the map counts, even when its text is blank.
std::optional<std::string> firstAfterSendIn(const Json& map) {
  for (const char* key : kAfterSendKeys) {
    const Json* value = find(map, key);
    if (!value || value->is_null()) continue;
    QString text = QString::fromStdString(textForm(*value)).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
  }
  return std::nullopt;
}

// A blank text in the map hides its later keys but not the payload: {"afterSendCommand": " ",
// "postSendCommand": "b", "payload": {"responseCommand": "c"}} gives "c". A payload nested inside
// the payload is not searched.
std::optional<std::string> afterSendInMapOrPayload(const Json& map) {
  if (auto command = firstAfterSendIn(map)) return command;
  const Json* payload = find(map, "payload");
  if (payload && payload->is_object()) return firstAfterSendIn(*payload);
  return std::nullopt;
}

// describeActionResult handles arrays and objects before calling this, so from there "unknown" is
// left for binary and discarded values.
std::string typeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::string: return "String";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "double";
    default: return "unknown";
  }
}

// A null under the first key falls through to the second.
std::string textOrNull(const Json& map, const char* first, const char* second) {
  for (const char* key : {first, second}) {
    const Json* value = find(map, key);
    if (value && !value->is_null()) return textForm(*value);
  }
  return "null";
}

}  // namespace

std::string commandChainTooDeepSentence(const std::string& command) {
  return "Command chain is too deep: " + command;
}

// Keeps the shape afterSendCommandOf reads, so it finds the same command in the result as
// afterSendCommandInAction does in the action.
Json followUpArgs(const Json& action) {
  Json args = Json::object();
  const Json* payload = find(action, "payload");
  if (payload && !payload->is_null()) args["payload"] = *payload;
  for (const char* key : kAfterSendKeys)
    if (const Json* value = find(action, key)) args[key] = *value;
  return args;
}

std::optional<std::string> afterSendCommandInAction(const Json& action) { return afterSendInMapOrPayload(action); }

std::optional<std::string> afterSendCommandOf(const Json& commandArgs) { return afterSendInMapOrPayload(commandArgs); }

Json targetCommandArgs(const Json& node, const std::function<void()>& flushBoundInputs) {
  if (flushBoundInputs) flushBoundInputs();
  Json args = Json::object();
  // Read after the flush, so changes the flush makes to the node are copied; unlike in
  // followUpArgs, a null payload is kept.
  if (const Json* payload = find(node, "payload")) args["payload"] = *payload;
  return args;
}

Json targetActionCommandArgs(const Json& actionMap, const std::function<void()>& flushBoundInputs) {
  if (flushBoundInputs) flushBoundInputs();
  return followUpArgs(actionMap);
}

std::string describeActionResult(const Json& value) {
  if (value.is_array()) return "List(" + std::to_string(value.size()) + ")";
  if (!value.is_object()) return typeName(value);
  std::string keys;
  int count = 0;
  // Stops after eight keys to keep the line short; a map of ten shows eight, with no mark for the
  // rest.
  for (auto it = value.begin(); it != value.end() && count < 8; ++it, ++count) {
    if (count) keys += ",";
    keys += it.key();
  }
  return "Map(action=" + textOrNull(value, "__action", "action") + " command=" +
         textOrNull(value, "command", "commandId") + " keys=[" + keys + "])";
}

}  // namespace korvane
