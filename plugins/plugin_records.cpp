/*
 * Converts plugin records to and from JSON and puts them in order. Reading starts from the struct
 * defaults and overwrites a field only when its key holds a value, throwing on the first value of
 * a wrong type, so a caller gets a complete record or an exception. Reading a stored plugin reads
 * its manifest through the same function as a manifest on its own.
 */
#include "plugins/plugin_records.h"

#include "core/clock.h"
#include "core/error.h"

#include <QString>

#include <algorithm>
#include <climits>

namespace korvane {

namespace {

// Absent and null both mean "take the default".
const Json* present(const Json& map, std::string_view key) {
  const Json* value = find(map, key);
  return value && !value->is_null() ? value : nullptr;
}

// Goes through QString so that letters outside ASCII are lowered too: "É" becomes "é", which a
// byte-wise conversion would miss.
std::string lowerName(const std::string& name) { return QString::fromStdString(name).toLower().toStdString(); }

}  // namespace

std::string wrongManifestFieldText(const std::string& key) {
  return "Plugin manifest field \"" + key + "\" has the wrong type.";
}

std::string wrongPluginFieldText(const std::string& key) {
  return "Stored plugin field \"" + key + "\" has the wrong type.";
}

PluginManifest manifestFromJson(const Json& map) {
  if (!map.is_object()) throw AppException(std::string(kManifestNotObject));
  PluginManifest manifest;
  auto text = [&](const char* key, std::string& out) {
    if (const Json* v = present(map, key)) {
      if (!v->is_string()) throw AppException(wrongManifestFieldText(key));
      out = v->get<std::string>();
    }
  };
  // Must come before the read of "id", which leaves the clock value in place when the key is
  // absent or null. An empty text is a value and replaces it.
  manifest.id = std::to_string(nowMillis());
  text("id", manifest.id);
  text("name", manifest.name);
  text("version", manifest.version);
  if (const Json* v = present(map, "priority")) {
    // An integer is a number written without a fraction or an exponent.
    if (!v->is_number_integer()) throw AppException(wrongManifestFieldText("priority"));
    // JSON integers above LLONG_MAX still count as integers: 9223372036854775808 passes the check
    // above and would turn negative in the conversion below.
    if (v->is_number_unsigned() && v->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
      throw AppException(wrongManifestFieldText("priority"));
    manifest.priority = v->get<long long>();
  }
  if (const Json* v = present(map, "permissions")) {
    if (!v->is_array()) throw AppException(wrongManifestFieldText("permissions"));
    for (const auto& member : *v) {
      // One member that is not a text rejects the whole manifest; the list is never taken in part.
      if (!member.is_string()) throw AppException(wrongManifestFieldText("permissions"));
      manifest.permissions.push_back(member.get<std::string>());
    }
  }
  return manifest;
}

InstalledPlugin installedPluginFromJson(const Json& map) {
  if (!map.is_object()) throw AppException(std::string(kPluginEntryNotObject));
  const Json* manifest = find(map, "manifest");
  // The one required field: unlike the others, an absent or null manifest is an error and takes no
  // default.
  if (!manifest || !manifest->is_object()) throw AppException(wrongPluginFieldText("manifest"));
  InstalledPlugin plugin;
  plugin.manifest = manifestFromJson(*manifest);
  if (const Json* v = present(map, "mainJs")) {
    if (!v->is_string()) throw AppException(wrongPluginFieldText("mainJs"));
    plugin.mainJs = v->get<std::string>();
  }
  if (const Json* v = present(map, "enabled")) {
    if (!v->is_boolean()) throw AppException(wrongPluginFieldText("enabled"));
    plugin.enabled = v->get<bool>();
  }
  return plugin;
}

// Writes each field even when it equals its default. The id matters most, since reading a record
// without one would give it a new id from the clock.
Json manifestToJson(const PluginManifest& manifest) {
  Json json = Json::object();
  json["id"] = manifest.id;
  json["name"] = manifest.name;
  json["version"] = manifest.version;
  json["priority"] = manifest.priority;
  json["permissions"] = manifest.permissions;
  return json;
}

Json installedPluginToJson(const InstalledPlugin& plugin) {
  Json json = Json::object();
  json["manifest"] = manifestToJson(plugin.manifest);
  json["mainJs"] = plugin.mainJs;
  json["enabled"] = plugin.enabled;
  return json;
}

// Two plugins equal in all three keys compare false both ways, as a sort needs. An enabled plugin
// of priority 500 comes before a disabled one of priority 100, because priority decides only
// within the same enabled state.
bool comesBefore(const InstalledPlugin& a, const InstalledPlugin& b) {
  if (a.enabled != b.enabled) return a.enabled;
  if (a.manifest.priority != b.manifest.priority) return a.manifest.priority < b.manifest.priority;
  // QString comparison is by UTF-16 code unit.
  return QString::fromStdString(lowerName(a.manifest.name)) < QString::fromStdString(lowerName(b.manifest.name));
}

std::vector<InstalledPluginPtr> sortPlugins(std::vector<InstalledPluginPtr> plugins) {
  // The stable sort keeps plugins that tie in their incoming order. Only the pointers move, the
  // records stay shared, and none of the pointers may be null.
  std::stable_sort(plugins.begin(), plugins.end(),
                   [](const InstalledPluginPtr& a, const InstalledPluginPtr& b) { return comesBefore(*a, *b); });
  return plugins;
}

std::string canonicalPluginId(const std::string& id) { return QString::fromStdString(id).trimmed().toStdString(); }

}  // namespace korvane
