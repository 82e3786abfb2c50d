/*
 * Builds the arguments for a node's command from its payload and the text now in the view's
 * inputs. Payload entries are resolved one by one first, then blank `key` and `value` entries are
 * filled from inputs whose ids suggest them, and the result is joined with the UI state and target
 * records. Text from secret inputs is left out in both passes.
 */
#include "commands/payload_resolution.h"

#include "core/debug_log.h"

#include <QString>
#include <QStringList>

namespace korvane {

namespace {

const LiveInput* inputById(const std::vector<LiveInput>& inputs, const std::string& id) {
  for (const auto& input : inputs)
    if (input.id == id) return &input;
  return nullptr;
}

// The text an input lends to a payload: a secret input lends nothing.
std::string lentText(const LiveInput& input) { return input.secret ? std::string() : input.text; }

bool isBlankEntry(const Json& payload, const char* key) {
  const Json* value = find(payload, key);
  if (!value || value->is_null()) return true;
  return QString::fromStdString(textForm(*value)).trimmed().isEmpty();
}

Json resolveEntry(const Json& value, const std::vector<LiveInput>& inputs) {
  if (value.is_string()) {
    // A plain string that equals an input's id is taken as a reference to that input; other
    // strings stay as written.
    if (const LiveInput* input = inputById(inputs, value.get<std::string>())) return lentText(*input);
    return value;
  }
  const Json* ref = find(value, "__fromInput");
  if (ref && !ref->is_null()) {
    const LiveInput* input = inputById(inputs, textForm(*ref));
    // A reference to an unknown input becomes empty text, so the reference map itself does not
    // reach the command.
    return input ? lentText(*input) : std::string();
  }
  return value;
}

}  // namespace

Json resolvePayload(const Json& node, const std::vector<LiveInput>& inputs) {
  Json result = Json::object();
  const Json* payload = find(node, "payload");
  if (payload && payload->is_object())
    for (auto it = payload->begin(); it != payload->end(); ++it) result[it.key()] = resolveEntry(it.value(), inputs);

  for (const auto& input : inputs) {
    if (input.secret) continue;
    const QString lid = QString::fromStdString(input.id).toLower();
    // Input order decides, and an entry stays open while its text is blank. With an empty payload,
    // inputs `keyA` = ``, `keyB` = `token` and `valueA` = `42` give key `token` and value `42`.
    if (isBlankEntry(result, "key") && lid.contains(QStringLiteral("key"))) result["key"] = input.text;
    if (isBlankEntry(result, "value") && lid.contains(QStringLiteral("value"))) result["value"] = input.text;
  }

  // Only the names are logged, so typed text stays out of the log.
  QStringList keys;
  for (auto it = result.begin(); it != result.end(); ++it) keys << QString::fromStdString(it.key());
  logLine(QStringLiteral("PLUGIN RESOLVED PAYLOAD keys=") + keys.join(QLatin1Char(',')));
  return result;
}

Json nodeCommandArgs(const Json& node, const std::vector<LiveInput>& inputs, const Json& clickContextTargets,
                     const std::function<Json(const std::set<std::string>&)>& uiStateFor) {
  std::set<std::string> ids;
  // The keys of the target map are the ids that limit the UI state snapshot.
  if (clickContextTargets.is_object())
    for (auto it = clickContextTargets.begin(); it != clickContextTargets.end(); ++it) ids.insert(it.key());
  Json args = Json::object();
  args["payload"] = resolvePayload(node, inputs);
  args["uiState"] = uiStateFor ? uiStateFor(ids) : Json::object();
  args["uiTargetRegistry"] = clickContextTargets.is_object() ? clickContextTargets : Json::object();
  return args;
}

}  // namespace korvane
