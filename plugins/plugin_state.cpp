#include "plugins/plugin_state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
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

// The members of a map, appended in order without looking each name up: the names come from a map,
// so they are distinct, and a plugin data of many entries has tens of thousands of them.
Json::object_t::Container& membersOf(Json& map) {
  return static_cast<Json::object_t::Container&>(map.get_ref<Json::object_t&>());
}

}  // namespace

Json pluginDataForPlugins(const Json& pluginData) {
  Json view = Json::object();
  if (!pluginData.is_object()) return view;
  auto& members = membersOf(view);
  members.reserve(pluginData.size());
  for (auto it = pluginData.begin(); it != pluginData.end(); ++it)
    if (!isHiddenKey(it.key())) members.emplace_back(it.key(), it.value());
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
  for (std::size_t i = 0; i < utf8.size();) {
    // ASCII eight bytes at a time: a value's text is megabytes long at times.
    std::uint64_t word = 0;
    if (i + 8 <= utf8.size() && (std::memcpy(&word, utf8.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) {
      units += 8;
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(utf8[i++]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += (c >= 0xF0) ? 2 : 1;      // four-byte sequences are surrogate pairs
  }
  return units;
}

namespace {

// The UTF-16 length of a text's JSON literal when the text is printable ASCII without a quote or a
// backslash, which JSON writes as it is; none for any other text.
std::optional<std::size_t> plainLiteralLength(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const auto hasZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  std::size_t i = 0;
  for (std::uint64_t word = 0; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    const bool below20 = ((word - ones * 0x20) & ~word & highs) != 0;
    if ((word & highs) != 0 || below20 || hasZero(word ^ (ones * '"')) || hasZero(word ^ (ones * '\\')))
      return std::nullopt;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return std::nullopt;
  }
  return text.size() + 2;
}

}  // namespace

Json truncateValueForPlugin(const Json& value) {
  if (value.is_null()) return value;
  // A long plain text is measured without writing it out: a response body kept here is megabytes long.
  std::optional<std::size_t> plain;
  if (value.is_string() && value.get_ref<const std::string&>().size() > kPluginValueLimit)
    plain = plainLiteralLength(value.get_ref<const std::string&>());
  const std::size_t length = plain ? *plain : utf16Length(dumpCompact(value));
  if (length <= kPluginValueLimit) return value;
  return Json{{"__truncated", true},
              {"type", typeNameOf(value)},
              {"bytes", length},
              {"limitBytes", kPluginValueLimit}};
}

Json truncateValuesForPlugins(const Json& map) {
  Json out = Json::object();
  if (!map.is_object()) return out;
  auto& members = membersOf(out);
  members.reserve(map.size());
  for (auto it = map.begin(); it != map.end(); ++it) members.emplace_back(it.key(), truncateValueForPlugin(it.value()));
  return out;
}

Json truncatedPluginDataForPlugins(const Json& pluginData) {
  Json out = Json::object();
  if (!pluginData.is_object()) return out;
  auto& members = membersOf(out);
  members.reserve(pluginData.size());
  for (auto it = pluginData.begin(); it != pluginData.end(); ++it)
    if (!isHiddenKey(it.key())) members.emplace_back(it.key(), truncateValueForPlugin(it.value()));
  return out;
}

}  // namespace korvane
