/*
 * Keeps the table of action names and answers lookups about them: which name a map carries, what
 * an alias stands for and which group a name belongs to. Two renamings live side by side:
 * canonicalActionName uses a map derived from the table's aliases, while routerCanonicalActionName
 * uses a map written out by hand. The group tests compare exact spelling and rename nothing
 * themselves, so whether a name has been renamed first can change their answer. The table and maps
 * are built on first use and only read afterwards.
 */
#include "commands/action_vocabulary.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace korvane {

namespace {

using S = std::vector<std::string>;

// A row with several names gives them the same keys and the same three dispatcher columns. Aliases
// resolve to the first name of their row, so an alias meant for a later name needs a row of its
// own; the rows that hold several names have no aliases for that reason to matter.
std::vector<ActionVocabularyEntry> buildVocabulary() {
  const S targetKeys{"targetId"};
  const S nodeKeys{"targetId", "node"};
  const S afterSend{"afterSendCommand", "postSendCommand", "responseCommand"};
  const S deviceKeys{"pluginId", "resultKey"};
  const S runKeys{"operation", "method", "name", "command", "pluginId", "resultKey"};
  // Takes the base list by value, so extending it for one row leaves shared lists such as
  // afterSend and deviceKeys as they were for the next.
  auto with = [](S base, const S& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  return {
      {{"multi"}, {"action.multi"}, {}, {"actions", "steps"}, "yes", "yes", ""},
      {{"showMessage"}, {}, {"ui.showMessage"}, {"title", "message", "kind", "forceLatestResponse"}, "yes", "yes", "yes"},
      {{"showModal"},
       {},
       {"ui.showModal"},
       {"title", "content", "children", "message", "body", "text", "data", "value", "width", "height", "kind",
        "forceLatestResponse"},
       "yes",
       "yes",
       ""},
      {{"showForm"}, {}, {"ui.showForm"}, {"title", "fields", "value", "submitCommand", "submitText", "width", "height"},
       "yes", "yes", ""},
      {{"saveTextFile"},
       {"exportTextFile", "downloadTextFile"},
       {"system.saveFile", "system.saveTextFile"},
       {"fileName", "name", "text", "content", "data", "allowedExtensions", "dialogTitle"},
       "yes",
       "yes",
       ""},
      {{"pickTextFile"}, {}, {"system.pickFile", "system.pickTextFile"}, {"nextCommand"}, "", "", ""},
      {{"setPluginData"}, {}, {"storage.set", "storage.setPluginData"}, {"key", "value", "data", "preserveInputs"},
       "yes", "yes", "yes"},
      {{"editPluginData"}, {}, {"storage.edit", "storage.editPluginData"}, {"key", "value"}, "to P", "yes", "yes"},
      {{"setFields"}, {}, {}, {"fields", "send", "sendAfterSetFields"}, "yes", "to N", "yes"},
      {{"pluginBus.output"}, {"bus.output"}, {}, {"name", "key", "channel", "value", "data"}, "yes", "yes", "yes"},
      {{"pluginBus.setVariable"}, {"bus.setVariable"}, {}, {"name", "key", "channel", "value", "data"}, "yes", "yes",
       "yes"},
      {{"pluginBus.publish"}, {"bus.publish"}, {}, {"channel", "name", "data", "value"}, "yes", "yes", "yes"},
      {{"pluginBus.clearTrace"}, {"bus.clearTrace"}, {}, {}, "yes", "yes", "yes"},
      {{"ui.remove", "ui.hide", "ui.show"}, {}, {}, targetKeys, "yes", "to N", "to R"},
      {{"ui.setText", "ui.setValue"}, {}, {}, {"targetId", "value"}, "yes", "to N", "yes"},
      {{"ui.setProps"}, {}, {}, {"targetId", "props"}, "yes", "to N", "to R"},
      {{"ui.addClass", "ui.removeClass"}, {}, {}, {"targetId", "className"}, "yes", "to N", "to R"},
      {{"ui.append", "ui.prepend", "ui.replaceWith"}, {}, {}, nodeKeys, "yes", "to N", "to R"},
      {{"ui.empty"}, {}, {}, targetKeys, "yes", "to N", "to R"},
      {{"ui.resetRuntimeUi"}, {"ui.resetRuntimeMutations", "ui.clearRuntimeUi"}, {}, {}, "yes", "to N", "to R"},
      {{"ui.showAll"}, {"ui.resetHidden"}, {}, {}, "yes", "to N", "to R"},
      {{"ui.disable", "ui.enable"}, {}, {}, targetKeys, "yes", "to N", ""},
      {{"ui.focus"}, {"ui.requestFocus", "focus"}, {}, {"targetId", "id", "selector"}, "yes", "to N", ""},
      {{"triggerTarget"}, {"ui.triggerTarget"}, {}, with({"targetId", "query", "description", "payload"}, afterSend),
       "yes", "to N", "to R"},
      {{"runCommand"}, {}, {"command"}, with({"command", "commandId", "id", "payload"}, afterSend), "yes", "", ""},
      {{"sendRequest"}, {}, {"request.send"}, with({"payload", "request", "name", "resultKey"}, afterSend), "", "",
       "yes"},
      {{"sendRequestById"}, {}, {"request.sendById"}, {"requestId", "resultKey"}, "", "", ""},
      {{"addCollection"}, {}, {"collection.add"}, {"collection"}, "", "", ""},
      {{"setRequest"}, {"request.set"}, {}, {"request"}, "", "", ""},
      {{"refresh"}, {"ui.refresh"}, {}, {}, "", "", ""},
      {{"saveActiveRequestToCollection"}, {}, {}, {}, "yes", "", ""},
      {{"close"}, {}, {}, {}, "", "", "yes"},
      {{"debug.log"}, {}, {}, {"message", "pluginId", "level"}, "to P", "yes", "yes"},
      {{"ui.ownership.inspect"}, {}, {}, {"resultKey"}, "to P", "yes", "yes"},
      {{"scanDirectoryPicker"}, {}, {}, {}, "to P", "yes", ""},
      {{"core.plugin.scanDirectoryPicker"}, {}, {}, {}, "", "", "yes"},
      {{"scanPluginDirectory"}, {}, {}, {}, "", "", "yes"},
      {{"collection.create", "collection.addRequest", "collection.rename", "collection.delete"}, {}, {}, {}, "to P",
       "yes", "yes"},
      {{"workflow.startRecording"}, {"workflow.createRecording"}, {}, {}, "to P", "yes", ""},
      {{"workflow.stopRecording"}, {}, {}, {}, "to P", "yes", ""},
      {{"nativeVoice.startRecording", "nativeVoice.stopAndTranscribe"}, {}, {}, {"resultKey", "transcribe"}, "yes", "",
       "yes"},
      {{"media.requestMicrophone"}, {"microphone.request"}, {}, deviceKeys, "yes", "", "yes"},
      {{"media.requestCamera"}, {"camera.request"}, {}, deviceKeys, "yes", "", "yes"},
      {{"media.startAudioRecording"}, {"microphone.startRecording"}, {}, deviceKeys, "yes", "", "yes"},
      {{"media.stopAudioRecording"}, {"microphone.stopRecording"}, {}, with(deviceKeys, {"transcribe"}), "yes", "",
       "yes"},
      {{"bluetooth.run"}, {"bluetooth", "ble", "ble.run"}, {"bluetooth.request", "bluetooth.runAction", "ble.request"},
       runKeys, "yes", "", "yes"},
      {{"mcp.run"}, {}, {}, {}, "yes", "yes", "yes"},
      {{"platform.run"},
       {"platform", "system", "system.run", "device.run", "network.run", "clipboard.run", "secureStorage.run"},
       {},
       runKeys,
       "yes",
       "yes",
       "yes"},
      {{"openai.transcribeAudio"}, {}, {}, {"audioBase64", "mimeType", "filename", "pluginId"}, "yes", "", "yes"},
      {{"runAction"}, {}, {}, {"action"}, "", "", ""},
      {{"setPluginDataAfterResponse", "setFieldsAfterResponse"}, {}, {}, {}, "", "", ""},
      {{"test.runUiRobot"}, {}, {}, {}, "refused", "", ""},
  };
}

// Dispatcher aliases (not router-only ones) to their canonical name.
const std::unordered_map<std::string, std::string>& aliasMap() {
  // Built on the first call, which also builds the table if nobody has asked for it yet, so no
  // order of static initialization between source files matters.
  static const auto map = [] {
    std::unordered_map<std::string, std::string> m;
    // emplace keeps the first entry for a key: if two rows listed the same alias, the earlier row
    // would win without any error. For "ble", the stored pair is "ble" -> "bluetooth.run".
    for (const auto& entry : actionVocabulary())
      for (const auto& alias : entry.aliases) m.emplace(alias, entry.names.front());
    return m;
  }();
  return map;
}

// The router's rename table for a plugin command result's own name.
const std::unordered_map<std::string, std::string>& routerAliasMap() {
  // Not derived from the table, so a change to a row's routerAliases has no effect here until the
  // pair is written in as well. It also differs from aliasMap: "ble.run" is in both, but plain
  // "ble" is only in aliasMap and passes through the router's renaming unchanged.
  static const std::unordered_map<std::string, std::string> map{
      {"ui.showMessage", "showMessage"},
      {"ui.showModal", "showModal"},
      {"ui.showForm", "showForm"},
      {"storage.set", "setPluginData"},
      {"storage.setPluginData", "setPluginData"},
      {"storage.edit", "editPluginData"},
      {"storage.editPluginData", "editPluginData"},
      {"system.pickFile", "pickTextFile"},
      {"system.pickTextFile", "pickTextFile"},
      {"system.saveFile", "saveTextFile"},
      {"system.saveTextFile", "saveTextFile"},
      {"request.sendById", "sendRequestById"},
      {"collection.add", "addCollection"},
      {"bus.output", "pluginBus.output"},
      {"bus.publish", "pluginBus.publish"},
      {"bus.setVariable", "pluginBus.setVariable"},
      {"bus.clearTrace", "pluginBus.clearTrace"},
      {"bluetooth.request", "bluetooth.run"},
      {"bluetooth.runAction", "bluetooth.run"},
      {"ble.request", "bluetooth.run"},
      {"ble.run", "bluetooth.run"},
  };
  return map;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold for a byte outside ASCII.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The array length is deduced, so a name list can grow without a count to update. The match is
// exact and case-sensitive.
template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

const std::vector<ActionVocabularyEntry>& actionVocabulary() {
  // The static local is created once, even when several threads make the first call together, and
  // lives until the program ends, so callers may keep the reference.
  static const std::vector<ActionVocabularyEntry> table = buildVocabulary();
  return table;
}

std::string actionNameOf(const Json& action) { return textOf(action, "__action"); }

std::string pluginActionNameOf(const Json& action) {
  const Json* name = find(action, "__action");
  // A `__action` that is present and not null settles the matter even when it is no text:
  // {"__action": 5, "action": "close"} gives empty text, not "close". Only a missing or null
  // `__action` lets `action` be read.
  if (name && !name->is_null()) return name->is_string() ? name->get<std::string>() : std::string();
  return textOf(action, "action");
}

std::string nodeActionNameOf(const Json& action) {
  const Json* name = find(action, "action");
  // Text under `action` wins over `__action`, the reverse of pluginActionNameOf: {"action":
  // "close", "__action": "multi"} gives "close" here and "multi" there. A number or list under
  // `action` ends the search just as a map does; null counts as missing.
  if (name && name->is_string()) return name->get<std::string>();
  if (name && !name->is_null()) return {};  // a map under `action` is an inner action
  return textOf(action, "__action");
}

std::string canonicalActionName(std::string_view name) {
  // One exact, case-sensitive lookup: "Ble" comes back as "Ble". The view is copied into a string
  // because this map's find takes its key type.
  auto it = aliasMap().find(std::string(name));
  return it == aliasMap().end() ? std::string(name) : it->second;
}

std::string routerCanonicalActionName(std::string_view name) {
  auto it = routerAliasMap().find(std::string(name));
  // The map is applied once and its results are not looked up again, so a new pair must point
  // straight at the final name. "action.multi" is absent from the map and changes only in the last
  // step; "ble.request" becomes "bluetooth.run" in the first.
  std::string renamed = it == routerAliasMap().end() ? std::string(name) : it->second;
  return renamed == "action.multi" ? std::string(action::kMulti) : renamed;
}

// The caller must have trimmed the id, since surrounding spaces would make the lookup fail. The
// result restores the listed spelling but does not resolve aliases: "UI.CLEARRUNTIMEUI" gives
// "ui.clearRuntimeUi", not "ui.resetRuntimeUi".
std::optional<std::string> runtimeUiActionForCommand(std::string_view trimmedId) {
  static const std::unordered_map<std::string, std::string> ids = [] {
    std::unordered_map<std::string, std::string> m;
    for (const char* name :
         {"ui.remove", "ui.hide", "ui.show", "ui.setText", "ui.setValue", "ui.setProps", "ui.addClass",
          "ui.removeClass", "ui.append", "ui.prepend", "ui.replaceWith", "ui.empty", "ui.resetRuntimeUi",
          "ui.resetRuntimeMutations", "ui.clearRuntimeUi", "ui.showAll", "ui.resetHidden",
          // Answered as actions too, so that they take effect wherever they are run as commands.
          "ui.disable", "ui.enable", "ui.focus", "ui.requestFocus"})
      m.emplace(lowerAscii(name), name);
    return m;
  }();
  auto it = ids.find(lowerAscii(trimmedId));
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

// Reads the name from `__action` alone and compares it as it stands, so "ui.showModal" answers
// false until the router's renaming has made it "showModal". A value that is no object answers
// false before any name is read.
bool isUiOnlyAction(const Json& value) {
  static constexpr std::string_view names[] = {
      "ui.remove",      "ui.hide",          "ui.show",
      "ui.setText",     "ui.setValue",      "ui.setProps",
      "ui.addClass",    "ui.removeClass",   "ui.resetRuntimeUi",
      "ui.resetRuntimeMutations", "ui.clearRuntimeUi", "showModal",
      "showForm",       "showMessage"};
  if (!value.is_object()) return false;
  return among(actionNameOf(value), names);
}

// Dispatcher aliases are listed beside the canonical names, so "camera.request" matches without
// renaming. The router-only "ble.request" does not; it has to become "bluetooth.run" first.
bool isDeviceActionName(std::string_view name) {
  static constexpr std::string_view names[] = {
      "media.requestMicrophone",   "microphone.request",        "media.requestCamera", "camera.request",
      "media.startAudioRecording", "microphone.startRecording", "media.stopAudioRecording",
      "microphone.stopRecording",  "bluetooth.run",             "bluetooth",           "ble.run",
      "ble"};
  return among(name, names);
}

// "bus.output" answers false here; it matches only once it has become "pluginBus.output".
bool isPluginBusActionName(std::string_view name) {
  static constexpr std::string_view names[] = {"pluginBus.output", "pluginBus.publish", "pluginBus.setVariable",
                                               "pluginBus.clearTrace"};
  return among(name, names);
}

// The dot is part of each prefix, so "robot.click" matches and "robotics" does not. The test name
// has neither prefix and is compared whole.
bool isRobotActionName(std::string_view name) {
  return name.starts_with("uiRobot.") || name.starts_with("robot.") || name == "test.runUiRobot";
}

// Robot names are matched one by one here, not by prefix: "robot.run" is handed back, while
// "robot.click" is not, although isRobotActionName accepts both. Device names come in through
// isDeviceActionName, so a name added there is handed back too.
bool isHandedBackActionName(std::string_view name) {
  static constexpr std::string_view names[] = {
      "editPluginData",  "showForm",         "showModal",        "saveTextFile",
      "exportTextFile",  "downloadTextFile", "showMessage",      "runCommand",
      "command",         "setFields",        "triggerTarget",    "ui.triggerTarget",
      "uiRobot.run",     "robot.run",        "test.runUiRobot",  "workflow.startRecording",
      "workflow.createRecording", "workflow.stopRecording"};
  return among(name, names) || isDeviceActionName(name);
}

}  // namespace korvane
