#include "commands/action_caller.h"

#include <QString>

#include <vector>

namespace korvane {

namespace {

// The names under which an action reaches the platform, Bluetooth and media bridges, which write
// results into a plugin's slot.
// A node action also reaches them through its `command`.
bool namesBridge(const Json* name);

// A command whose consent question names the plugin that asks.
bool namesAskingCommand(const Json* name) {
  if (!name || !name->is_string()) return false;
  const std::string text = name->get<std::string>();
  return text == kInstallFromSourceCommandId || text == kInstallFromPathCommandId;
}

// A runtime action that inserts nodes or overrides a node's props, which then belong to the plugin
// that asks.
bool namesOwnedUiChange(const Json* name) {
  if (!name || !name->is_string()) return false;
  const QString text = QString::fromStdString(name->get<std::string>()).trimmed();
  for (const char* inserting : {"ui.append", "ui.prepend", "ui.replaceWith", "ui.setProps"})
    if (text.compare(QLatin1String(inserting), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool isPlatformAction(const Json& action) {
  const Json* name = find(action, "__action");
  if (!name || !name->is_string()) name = find(action, "action");
  const Json* command = find(action, "command");
  return namesBridge(name) || namesBridge(command) || namesAskingCommand(name) || namesAskingCommand(command) ||
         namesOwnedUiChange(name) || namesOwnedUiChange(command);
}

bool namesBridge(const Json* name) {
  if (!name || !name->is_string()) return false;
  const std::string text = name->get<std::string>();
  for (const char* bridged :
       {"platform", "platform.run", "system", "system.run", "device.run", "network.run", "clipboard.run",
        "secureStorage.run", "bluetooth.run", "bluetooth", "ble", "ble.run", "bluetooth.request", "bluetooth.runAction",
        "ble.request", "media.requestMicrophone", "microphone.request", "media.requestCamera", "camera.request",
        "media.startAudioRecording", "microphone.startRecording", "media.stopAudioRecording",
        "microphone.stopRecording", "nativeVoice.startRecording", "nativeVoice.stopAndTranscribe"})
    if (text == bridged) return true;
  return false;
}

// Every map anywhere in the value loses the mark a plugin may have written, and the platform action
// maps among them carry the plugin id instead. The walk keeps its own list of places rather than
// recursing, so no nesting depth leaves a mark behind.
void mark(Json& value, const std::string& pluginId) {
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json* place = pending.back();
    pending.pop_back();
    if (place->is_array()) {
      for (Json& item : *place) pending.push_back(&item);
      continue;
    }
    if (!place->is_object()) continue;
    place->erase(kCallerPluginKey);
    if (!pluginId.empty() && isPlatformAction(*place)) (*place)[kCallerPluginKey] = pluginId;
    for (auto it = place->begin(); it != place->end(); ++it)
      if (it.value().is_structured()) pending.push_back(&it.value());
  }
}

}  // namespace

Json withCallerPlugin(Json result, const std::string& pluginId) {
  mark(result, pluginId);
  return result;
}

Json withAskingPlugin(Json args, const Json& action) {
  if (!args.is_object()) return args;
  args.erase(kCallerPluginKey);
  if (auto caller = callerPluginOf(action)) args[kCallerPluginKey] = *caller;
  return args;
}

std::optional<std::string> callerPluginOf(const Json& action) {
  const Json* caller = find(action, kCallerPluginKey);
  if (!caller || !caller->is_string() || caller->get<std::string>().empty()) return std::nullopt;
  return caller->get<std::string>();
}

}  // namespace korvane
