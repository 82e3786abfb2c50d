#pragma once
// The one vocabulary of action names the host accepts: every name, its aliases, its keys and which
// of the studio's three dispatchers carries it out. Dispatchers, the router's post-processing and the
// hook appliers read names and aliases from here, never from literals of their own.

#include "core/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

namespace action {
inline constexpr const char* kMulti = "multi";
inline constexpr const char* kShowMessage = "showMessage";
inline constexpr const char* kShowModal = "showModal";
inline constexpr const char* kShowForm = "showForm";
inline constexpr const char* kSaveTextFile = "saveTextFile";
inline constexpr const char* kPickTextFile = "pickTextFile";
inline constexpr const char* kSetPluginData = "setPluginData";
inline constexpr const char* kEditPluginData = "editPluginData";
inline constexpr const char* kSetFields = "setFields";
inline constexpr const char* kBusOutput = "pluginBus.output";
inline constexpr const char* kBusSetVariable = "pluginBus.setVariable";
inline constexpr const char* kBusPublish = "pluginBus.publish";
inline constexpr const char* kBusClearTrace = "pluginBus.clearTrace";
inline constexpr const char* kTriggerTarget = "triggerTarget";
inline constexpr const char* kRunCommand = "runCommand";
inline constexpr const char* kSendRequest = "sendRequest";
inline constexpr const char* kSendRequestById = "sendRequestById";
inline constexpr const char* kAddCollection = "addCollection";
inline constexpr const char* kSetRequest = "setRequest";
inline constexpr const char* kRefresh = "refresh";
inline constexpr const char* kSaveActiveRequestToCollection = "saveActiveRequestToCollection";
inline constexpr const char* kClose = "close";
inline constexpr const char* kDebugLog = "debug.log";
inline constexpr const char* kOwnershipInspect = "ui.ownership.inspect";
inline constexpr const char* kScanDirectoryPicker = "scanDirectoryPicker";
inline constexpr const char* kBluetoothRun = "bluetooth.run";
inline constexpr const char* kPlatformRun = "platform.run";
inline constexpr const char* kMcpRun = "mcp.run";
}  // namespace action

// Which dispatcher does what with a name: applies it, hands it on, or nothing (empty).
struct ActionVocabularyEntry {
  std::vector<std::string> names;          // the canonical name(s) the entry covers
  std::vector<std::string> aliases;        // accepted wherever the name is
  std::vector<std::string> routerAliases;  // rewritten only in plugin command results (and hooks)
  std::vector<std::string> keys;
  std::string runtime;  // runtime action dispatcher: "yes", "to P", "refused" or ""
  std::string plugin;   // plugin action dispatcher
  std::string node;     // node action handler
};

// The whole table, in the order the names are documented.
const std::vector<ActionVocabularyEntry>& actionVocabulary();

// The name a map carries: `__action` only (runtime dispatcher, router, button press); `__action`
// then `action` (plugin dispatcher); `action` then `__action` (node handler; a map under `action` is
// an inner action, not a name). Empty text when there is none or it is no text.
std::string actionNameOf(const Json& action);
std::string pluginActionNameOf(const Json& action);
std::string nodeActionNameOf(const Json& action);

// A dispatcher alias to its canonical name ("exportTextFile" -> "saveTextFile", "ble" ->
// "bluetooth.run"); router-only aliases are not applied here. Unknown names come back unchanged.
std::string canonicalActionName(std::string_view name);

// The router's renaming of a plugin command result's own name: the 21 alias pairs, then
// "action.multi" -> "multi". Other names come back unchanged.
std::string routerCanonicalActionName(std::string_view name);

// Runtime UI command ids answered by the router itself, compared in lower case: "ui.settext" ->
// "ui.setText". Besides the seventeen ids of the router's table this holds "ui.disable",
// "ui.enable", "ui.focus" and "ui.requestFocus", which would otherwise end as "Command not found"
// whenever a path runs them as commands. std::nullopt for any other id.
std::optional<std::string> runtimeUiActionForCommand(std::string_view trimmedId);

// Names of the post-processing's studio branch: runtime UI changes and dialogs.
bool isUiOnlyAction(const Json& value);
// Microphone, camera and Bluetooth names (canonical and aliases).
bool isDeviceActionName(std::string_view name);
// "pluginBus." names (after renaming).
bool isPluginBusActionName(std::string_view name);
// "uiRobot." and "robot." names and "test.runUiRobot": refused in release builds.
bool isRobotActionName(std::string_view name);
// Names the router hands back to the studio untouched.
bool isHandedBackActionName(std::string_view name);

}  // namespace korvane
