/*
 * Turns a recorded list of interface steps into replay actions, readable sentences, script
 * snippets and a prompt that joins them all. stepToAction converts one step; buildDriverScenario
 * gathers the usable actions, replayCommandBody wraps those as a command, and recordingToPrompt
 * puts that body before a section for each step. Masking is a separate pass, redactStepsForOutput,
 * which the other functions do not call. It has to see the steps in recorded order, because a key
 * typed in one step can decide whether a later value is secret.
 */
#include "commands/recorded_workflow_outputs.h"

#include "core/clock.h"
#include "core/redaction.h"
#include "renderer/ui_state_snapshot.h"

#include <QString>

#include <climits>

namespace korvane {
namespace {

// A step field as text: its text form when present and not null, else the fallback.
std::string fieldText(const Json& step, std::string_view key, const std::string& fallback = {}) {
  // Null counts as missing, but an empty string is present and so keeps the fallback out.
  const Json* value = find(step, key);
  return value && !value->is_null() ? textForm(*value) : fallback;
}

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Unlike fieldText, this returns a null that is present; only a missing key gives the fallback.
Json fieldOr(const Json& step, std::string_view key, Json fallback) {
  const Json* value = find(step, key);
  return value ? *value : fallback;
}

// The selector a step names: its own, else "#" + its target id, else empty.
std::string selectorOf(const Json& step) {
  if (const Json* selector = find(step, "selector"); selector && !selector->is_null()) return textForm(*selector);
  const std::string target = fieldText(step, "targetId");
  return target.empty() ? std::string() : "#" + target;
}

// Snippets rely on this escaping: a selector such as [name="q"] keeps its quotes inside the script
// string.
std::string quoted(const std::string& text) { return jsonStringLiteral(text); }

bool isOneOf(const std::string& kind, std::initializer_list<const char*> kinds) {
  for (const char* k : kinds)
    if (kind == k) return true;
  return false;
}

std::string joinLines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) {
    // A break goes in only once something has been written, so an empty first line vanishes while
    // an empty middle line stays.
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// ---- redaction ----

QString redactedText(const std::string& text) { return redactSecrets(QString::fromStdString(text), INT_MAX); }

// Masks credentials inside a value: texts through the log redaction, members named like a credential
// header whole.
Json redactedValue(const Json& value) {
  if (value.is_string()) return redactedText(value.get<std::string>()).toStdString();
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(redactedValue(item));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    // The member name is judged before its value, so a credential name masks even a nested object
    // whole instead of descending into it. Null stays null, which keeps an unset credential
    // distinct from a masked one.
    for (auto it = value.begin(); it != value.end(); ++it)
      out[it.key()] =
          isSecretHeaderName(it.key()) && !it.value().is_null() ? Json(kRedactedStepValue) : redactedValue(it.value());
    return out;
  }
  return value;
}

// The entry key a key/value cell id names ("kvTable.<table and key>.value"), or empty.
std::string cellPartOf(const std::string& targetId) {
  static const std::string prefix = "kvTable.";
  static const std::string suffix = ".value";
  // Something must lie between the 8 characters of the prefix and the 6 of the suffix, so the
  // length must exceed 14; this also keeps the subtraction below from wrapping round.
  // "kvTable.headers.X.value" gives "headers.X".
  if (targetId.rfind(prefix, 0) != 0 || targetId.size() <= prefix.size() + suffix.size()) return {};
  if (targetId.compare(targetId.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
  return targetId.substr(prefix.size(), targetId.size() - prefix.size() - suffix.size());
}

bool isAddKeyCell(const std::string& targetId) {
  return targetId.rfind("kvTable.", 0) == 0 && targetId.size() > 8 &&
         targetId.compare(targetId.size() - 8, 8, ".add.key") == 0;
}

// Whether the step's whole value is a secret: a secret input, a header bound by a credential name, the
// value cell of a credential entry, or the add row's value after a credential name was typed as key.
bool holdsSecretValue(const Json& step, const std::string& pendingSecretKeyCell) {
  const std::string target = trimmedText(fieldText(step, "targetId"));
  const std::string bind = trimmedText(fieldText(step, "bind"));
  if (!target.empty() && isSecretInput(target, bind)) return true;
  // A step without a target is judged by its bind, used as both arguments.
  if (target.empty() && !bind.empty() && isSecretInput(bind, bind)) return true;
  static const std::string headerBind = "activeRequest.headers.";
  if (bind.rfind(headerBind, 0) == 0 && isSecretHeaderName(bind.substr(headerBind.size()))) return true;
  if (const std::string part = cellPartOf(target); !part.empty()) {
    // An add row's cell id does not hold the typed key, so the table is remembered from the key
    // step. "kvTable.headers.add.value" gives the part "headers.add"; without ".add" that is
    // "headers", which must equal the remembered table.
    if (part.size() > 4 && part.compare(part.size() - 4, 4, ".add") == 0)
      return !pendingSecretKeyCell.empty() && pendingSecretKeyCell == part.substr(0, part.size() - 4);
    return isSecretHeaderName(part);
  }
  return false;
}

}  // namespace

// Maps the several ways a send can be recorded to one target id. The label " Send " matches
// because it is trimmed and lowercased; command and target are trimmed too, but must match in
// case.
std::string canonicalStepTarget(const Json& step) {
  const std::string command = trimmedText(fieldText(step, "command"));
  const std::string target = trimmedText(fieldText(step, "targetId"));
  const std::string label = QString::fromStdString(fieldText(step, "label")).trimmed().toLower().toStdString();
  if (command == "core.request.send" || command == kReplaySendTargetId || target == "sendButton" ||
      target == kReplaySendTargetId || label == "send")
    return kReplaySendTargetId;
  return target;
}

Json stepToAction(const Json& step) {
  const std::string kind = fieldText(step, "kind");
  const std::string target = canonicalStepTarget(step);
  const std::string value = fieldText(step, "value");
  if (kind == "click") return Json{{"__action", "triggerTarget"}, {"targetId", target}};
  if (kind == "setValue") return Json{{"__action", "ui.setValue"}, {"targetId", target}, {"value", value}};
  if (kind == "setText") return Json{{"__action", "ui.setText"}, {"targetId", target}, {"value", value}};
  // An empty action has neither target nor command, which is how buildDriverScenario comes to drop
  // it.
  if (kind == "readValue") return Json::object();
  if (kind == "setProps")
    return Json{{"__action", "ui.setProps"}, {"targetId", target}, {"props", fieldOr(step, "props", Json::object())}};
  if (isOneOf(kind, {"remove", "hide", "show", "empty"})) return Json{{"__action", "ui." + kind}, {"targetId", target}};
  if (isOneOf(kind, {"append", "prepend", "replaceWith"}))
    return Json{{"__action", "ui." + kind}, {"targetId", target}, {"node", fieldOr(step, "node", Json::object())}};
  if (kind == "command") {
    Json action{{"__action", "runCommand"}, {"command", fieldText(step, "command")}};
    if (const Json* payload = find(step, "payload")) action["payload"] = *payload;
    return action;
  }
  // Kinds not handled above become a property change: property "title" with value "Hi" sets title
  // to "Hi", and a step without a property sets "label".
  const std::string property = fieldText(step, "property", "label");
  return Json{{"__action", "ui.setProps"}, {"targetId", target}, {"props", Json{{property, value}}}};
}

Json buildDriverScenario(const Json& steps, std::optional<std::string> runId) {
  Json actions = Json::array();
  if (steps.is_array())
    for (const Json& step : steps) {
      Json action = stepToAction(step);
      // Steps that name nothing to act on are left out: a click, a readValue and a named command
      // give two actions, so positions here may differ from those in the recording.
      if (!fieldText(action, "targetId").empty() || !fieldText(action, "command").empty())
        actions.push_back(std::move(action));
    }
  // A run id that is passed in is used as it is; the clock is read only without one.
  return Json{{"runId", runId ? *runId : "recorded-workflow-" + std::to_string(nowMillis())},
              {"record", true},
              {"captureEveryStep", true},
              {"steps", std::move(actions)}};
}

// For setValue the bind is preferred to the selector. Kinds without their own wording reach the
// last line, so a readValue on target "status" reads "readValue #status".
std::string describeStep(const Json& step) {
  const std::string kind = fieldText(step, "kind", "action");
  const std::string selector = selectorOf(step);
  const std::string label = fieldText(step, "label");
  const std::string bind = fieldText(step, "bind");
  const std::string value = fieldText(step, "value");
  if (kind == "click") return "Click " + selector + (label.empty() ? "" : " (" + label + ")");
  if (kind == "setValue") return "Set " + (bind.empty() ? selector : bind) + " to " + value;
  if (kind == "setText") return "Set label/text on " + selector + " to " + value;
  if (kind == "setProps") return "Update properties on " + selector;
  if (kind == "remove") return "Remove " + selector;
  if (kind == "hide") return "Hide " + selector;
  if (kind == "show") return "Show " + selector;
  if (kind == "append") return "Append a child into " + selector;
  if (kind == "command") return "Run command " + fieldText(step, "command") + " from " + selector;
  return kind + " " + selector;
}

// Uses the selector or target id as recorded, whereas stepToAction uses the canonical target, so a
// send recorded under another id keeps that id here.
std::string stepToSnippet(const Json& step) {
  const std::string kind = fieldText(step, "kind");
  const std::string s = quoted(selectorOf(step));
  const std::string value = quoted(fieldText(step, "value"));
  const std::string back = "return ctx.dollar(" + s + ");";
  if (kind == "click") return joinLines({"ctx.dollar(" + s + ").click();", back});
  if (kind == "setValue") return joinLines({"ctx.dollar(" + s + ").val(" + value + ");", back});
  if (kind == "setText") return joinLines({"ctx.dollar(" + s + ").text(" + value + ");", back});
  if (kind == "setProps")
    return joinLines({"return {", "  __action: \"ui.setProps\",",
                      "  targetId: " + quoted(fieldText(step, "targetId")) + ",",
                      "  props: " + dumpCompact(fieldOr(step, "props", Json::object())), "};"});
  if (isOneOf(kind, {"remove", "hide", "show", "empty"}))
    return joinLines({"ctx.dollar(" + s + ")." + kind + "();", back});
  if (isOneOf(kind, {"append", "prepend", "replaceWith"}))
    return joinLines(
        {"ctx.dollar(" + s + ")." + kind + "(" + dumpCompact(fieldOr(step, "node", Json::object())) + ");", back});
  if (kind == "command")
    return joinLines({"return {", "  __action: \"runCommand\",",
                      "  command: " + quoted(fieldText(step, "command")) + ",",
                      "  payload: " + dumpCompact(fieldOr(step, "payload", Json::object())), "};"});
  // fieldText falls back to "label" only for a missing or null property, so an empty name has to
  // be caught before it reaches attr.
  const Json* property = find(step, "property");
  if (property && property->is_string() && property->get<std::string>().empty())
    return "// Recorded step could not be converted automatically.";
  const std::string name = fieldText(step, "property", "label");
  return joinLines({"ctx.dollar(" + s + ").attr(" + quoted(name) + ", " + value + ");", back});
}

// Passing a run id leaves the clock unread, and the id is then discarded with the rest of the
// scenario, so equal steps give equal text.
std::string replayCommandBody(const Json& steps) {
  const Json actions = buildDriverScenario(steps, "").at("steps");
  return "return {\n  __action: \"multi\",\n  actions: " + dumpIndented(actions) + "\n};";
}

// Writes the steps as handed in, so a caller that wants masked values runs redactStepsForOutput
// first. Anything but an array is treated as a recording without steps.
std::string recordingToPrompt(const Json& steps) {
  const Json list = steps.is_array() ? steps : Json::array();
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  line("Build me a plugin that repeats the app workflow I recorded below.");
  line("");
  line("Create a visible button named \"Replay recorded workflow\".");
  line("When clicked, run these steps in this exact order.");
  line("Use the recommended replay command body below. Do not copy the per-step examples as separate early returns.");
  line(
      "If the recording includes readValue steps, read those selectors at runtime with ctx.dollar(selector).val(); use "
      "the value in the popup, comparison, or later update the user asks for.");
  line(
      "For response text, prefer recorded line selectors such as #response.body.line.1 when present; use "
      "#response.body only when the whole response body was inspected.");
  line("");
  line("Recommended replay command body:");
  line(replayCommandBody(list));
  line("");
  line("Recorded steps:");
  int number = 1;
  // Numbering counts every recorded step, while the command body above omits those without an
  // action, so the two can differ in length.
  for (const Json& step : list) {
    line("");
    line(std::to_string(number++) + ". " + describeStep(step));
    line("Metadata:");
    line(dumpIndented(step));
    line("Reference snippet for this single step only:");
    line(stepToSnippet(step));
  }
  line("");
  line("Full raw recording JSON:");
  line(dumpIndented(list));
  return out;
}

Json redactStepsForOutput(const Json& steps) {
  Json out = Json::array();
  if (!steps.is_array()) return out;
  std::string pendingSecretKeyCell;  // the table part of an add row whose key names a credential
  for (const Json& step : steps) {
    // Entries that are not objects have no fields to judge and are kept, so the output has as many
    // entries as the input.
    if (!step.is_object()) {
      out.push_back(step);
      continue;
    }
    // Only the copy is masked; the tests read the original step, so the key name examined below is
    // the one recorded.
    Json copy = step;
    const std::string target = trimmedText(fieldText(step, "targetId"));
    const bool secret = holdsSecretValue(step, pendingSecretKeyCell);
    if (Json* value = copy.contains("value") ? &copy["value"] : nullptr; value && !value->is_null())
      *value = secret ? Json(kRedactedStepValue) : redactedValue(*value);
    for (const char* key : {"payload", "props", "node"})
      if (copy.contains(key)) copy[key] = redactedValue(copy[key]);
    // "kvTable.headers.add.key" has 23 characters; less 8 in front and 8 behind, 7 remain:
    // "headers". Each add-key step overwrites the memory, so a later ordinary key clears it.
    if (isAddKeyCell(target))
      pendingSecretKeyCell =
          isSecretHeaderName(fieldText(step, "value")) ? target.substr(8, target.size() - 8 - 8) : std::string();
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace korvane
