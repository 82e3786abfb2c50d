#include "commands/action_caller.h"

namespace korvane {

namespace {

// The names under which an action reaches the platform, Bluetooth and media bridges, which write
// results into a plugin's slot.
bool isPlatformAction(const Json& action) {
  const Json* name = find(action, "__action");
  if (!name || !name->is_string()) name = find(action, "action");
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

void mark(Json& value, const std::string& pluginId, int depth) {
  if (depth > 8) return;
  if (value.is_array()) {
    for (Json& item : value) mark(item, pluginId, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  if (isPlatformAction(value)) {
    if (pluginId.empty())
      value.erase(kCallerPluginKey);
    else
      value[kCallerPluginKey] = pluginId;
  }
  for (const char* nested : {"actions", "steps"})
    if (Json* items = value.contains(nested) ? &value[nested] : nullptr; items && items->is_array())
      mark(*items, pluginId, depth + 1);
}

}  // namespace

Json withCallerPlugin(Json result, const std::string& pluginId) {
  mark(result, pluginId, 0);
  return result;
}

std::optional<std::string> callerPluginOf(const Json& action) {
  const Json* caller = find(action, kCallerPluginKey);
  if (!caller || !caller->is_string() || caller->get<std::string>().empty()) return std::nullopt;
  return caller->get<std::string>();
}

}  // namespace korvane
