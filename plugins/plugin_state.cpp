#include "plugins/plugin_state.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace korvane {

namespace {

bool isHiddenKey(const std::string& key) {
  return std::any_of(std::begin(kHiddenPluginDataKeys), std::end(kHiddenPluginDataKeys),
                     [&](const char* hidden) { return key == hidden; });
}

const char* typeNameOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: return "Map";
    case Json::value_t::array: return "List";
    case Json::value_t::string: return "String";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "double";
    default: return "Null";
  }
}

}  // namespace

Json pluginDataForPlugins(const Json& pluginData) {
  Json view = Json::object();
  if (!pluginData.is_object()) return view;
  for (const auto& [key, value] : pluginData.items()) {
    if (!isHiddenKey(key)) view[key] = value;
  }
  return view;
}

Json pluginDataForTransform(Json pluginData) {
  if (!pluginData.is_object()) return Json::object();
  pluginData.erase(kOpenAiApiKeyEntry);
  return pluginData;
}

void reserveMembers(Json& map, std::size_t extra) {
  if (!map.is_object()) return;
  auto& members = map.get_ref<Json::object_t&>();
  const std::size_t needed = members.size() + extra;
  if (members.capacity() >= needed) return;
  // The values step aside (a moved JSON value is left null) while the members are copied over.
  std::vector<Json> values;
  values.reserve(members.size());
  for (auto& member : members) values.push_back(std::move(member.second));
  members.reserve(std::max(needed, 2 * members.size()));
  auto value = values.begin();
  for (auto& member : members) member.second = std::move(*value++);
}

Json stateSnapshotForPlugins(Json collections, Json activeCollectionId, Json activeRequest, Json response,
                             bool loading, const Json& pluginData) {
  Json snapshot = Json::object();
  reserveMembers(snapshot, 6);
  snapshot["collections"] = collections.is_array() ? std::move(collections) : Json::array();
  snapshot["activeCollectionId"] = std::move(activeCollectionId);
  snapshot["activeRequest"] = std::move(activeRequest);
  snapshot["response"] = std::move(response);
  snapshot["loading"] = loading;
  snapshot["pluginData"] = pluginDataForPlugins(pluginData);
  return snapshot;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += (c >= 0xF0) ? 2 : 1;      // four-byte sequences are surrogate pairs
  }
  return units;
}

Json truncateValueForPlugin(const Json& value) {
  if (value.is_null()) return value;
  const std::size_t length = utf16Length(dumpCompact(value));
  if (length <= kPluginValueLimit) return value;
  return Json{{"__truncated", true},
              {"type", typeNameOf(value)},
              {"bytes", length},
              {"limitBytes", kPluginValueLimit}};
}

Json truncateValuesForPlugins(const Json& map) {
  Json out = Json::object();
  if (!map.is_object()) return out;
  for (const auto& [key, value] : map.items()) out[key] = truncateValueForPlugin(value);
  return out;
}

}  // namespace korvane
