#pragma once
// The records of installed plugins and registered commands, their strict JSON forms, and plugin
// order. Every part of the plugin host reads and writes plugins only through these records.

#include "core/json.h"

#include <memory>
#include <string>
#include <vector>

namespace korvane {

// The plugin's identity and metadata; replaced as a whole, never edited in place.
struct PluginManifest {
  std::string id;
  std::string name = "Plugin";
  std::string version = "1.0.0";
  long long priority = 100;
  std::vector<std::string> permissions;
};

// One installed plugin. Only `enabled` changes in place; every other change replaces the record.
struct InstalledPlugin {
  PluginManifest manifest;
  std::string mainJs;
  bool enabled = true;
};

// Records are shared by reference between the installed list and the sorted lists handed out.
using InstalledPluginPtr = std::shared_ptr<InstalledPlugin>;

// One entry of the command registry: a command id and the manifest id of the plugin exporting it.
struct PluginCommandEntry {
  std::string commandId;
  std::string pluginId;
};

// Read failures of the strict readers.
inline constexpr const char* kManifestNotObject = "Plugin manifest must be a JSON object.";
inline constexpr const char* kPluginEntryNotObject = "Stored plugin entry must be a JSON object.";
std::string wrongManifestFieldText(const std::string& key);  // "Plugin manifest field \"<key>\" has the wrong type."
std::string wrongPluginFieldText(const std::string& key);    // "Stored plugin field \"<key>\" has the wrong type."

// Key by key; absent or null takes the default (id: the current epoch milliseconds in decimal).
// A value of another type throws AppException; nothing is trimmed or converted.
PluginManifest manifestFromJson(const Json& map);
InstalledPlugin installedPluginFromJson(const Json& map);
Json manifestToJson(const PluginManifest& manifest);
Json installedPluginToJson(const InstalledPlugin& plugin);

// Plugin order: enabled first, then priority ascending, then the lower-cased name (code unit order).
bool comesBefore(const InstalledPlugin& a, const InstalledPlugin& b);
std::vector<InstalledPluginPtr> sortPlugins(std::vector<InstalledPluginPtr> plugins);

// The one form of a plugin id used for lookups, cache keys and registry entries: trimmed.
std::string canonicalPluginId(const std::string& id);

}  // namespace korvane
