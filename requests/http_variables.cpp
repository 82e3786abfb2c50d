#include "requests/http_variables.h"

#include "workspace/app_state.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace korvane {

namespace {

// Runtime state of the studio and the last response: not variables, whatever their value.
constexpr std::array<std::string_view, 11> kPreRequestExcludedKeys = {
    "pluginBus",         "runtimeAppStateTabs", "runtimeAppStateSharedData", "appStateTabRuns",
    "uiRobot",           "uiRobotLastRun",      "uiTargetRegistry",          "pendingUiRobotRun",
    "runtimeInteractionRecorder", "lastResponse", "lastResponseBody"};

// Keys that are never saved and never given to plugins (the runtime-only keys and the OpenAI API
// key) must not reach a server either, so they never become variables.
bool isNeverSentKey(std::string_view key) {
  if (key == kOpenAiApiKeyEntry) return true;
  const auto& keys = runtimeOnlyKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Plugin data keys that never feed bus variables.
constexpr std::array<std::string_view, 12> kBusExcludedKeys = {
    "pluginBus",          "uiTargetRegistry",          "uiRobot",
    "uiRobotLastRun",     "pendingUiRobotRun",         "runtimeAppStateTabs",
    "runtimeAppStateSharedData", "runtimeSavedRecordings", "runtimeInteractionRecorder",
    "runtimeHiddenTargets", "runtimeNodeOverrides",    "runtimeNodeMutations"};



template <std::size_t N>
bool contains(const std::array<std::string_view, N>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool isNeverSent(std::string_view name) {
  // Also the qualified names derived from such an entry ("mcpClientSession.token").
  const auto dot = name.find('.');
  return isNeverSentKey(name) || (dot != std::string_view::npos && isNeverSentKey(name.substr(0, dot)));
}

bool isScalar(const Json& v) { return !v.is_null() && !v.is_object() && !v.is_array(); }

std::string trimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(begin, end - begin + 1));
}

// Whether eight bytes are all printable ASCII that JSON writes as they are (no control character, no
// quote or backslash, no byte of a multi-byte character).
bool isPlainWord(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const auto hasZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  const bool below20 = ((word - ones * 0x20) & ~word & highs) != 0;
  return (word & highs) == 0 && !below20 && !hasZero(word ^ (ones * '"')) && !hasZero(word ^ (ones * '\\'));
}

// The UTF-16 length of a text's JSON literal, counted without building it (an invalid byte counts
// as the one replacement character it becomes).
std::size_t stringJsonTextUnits(const std::string& text) {
  std::size_t units = 2;
  for (std::size_t i = 0; i < text.size();) {
    // Long texts are mostly plain: eight bytes at a time while they are.
    std::uint64_t word = 0;
    if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), isPlainWord(word))) {
      units += 8;
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') units += 2;
    else if (c < 0x20) units += 6;
    else if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

bool isBusVariableSource(const std::string& key, const Json& value) {
  // The value's shape first: most entries of a large plugin data are maps without variables, and
  // telling a name private costs a lower-cased copy of it.
  const bool scalar = value.is_string() || value.is_number() || value.is_boolean() || value.is_null();
  if (!scalar) {
    if (!value.is_object()) return false;
    const Json* own = find(value, "variables");
    if (!own || !own->is_object()) return false;
  }
  return !isPrivateBusName(key) && !contains(kBusExcludedKeys, key) && !isNeverSent(key);
}

}  // namespace

bool isPrivateSegment(std::string_view segment) {
  return (!segment.empty() && segment.front() == '_') || segment == "private";
}

bool isPrivateBusName(std::string_view name) {
  std::string lower = trimmed(name);
  if (lower.empty()) return true;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lower.size(); ++i) {
    if (i == lower.size() || lower[i] == '.' || lower[i] == ':' || lower[i] == '/') {
      if (isPrivateSegment(std::string_view(lower).substr(start, i - start))) return true;
      start = i + 1;
    }
  }
  return false;
}

bool isTruncationRecord(const Json& value) {
  const Json* flag = find(value, "__truncated");
  return flag && flag->is_boolean() && flag->get<bool>() && has(value, "limitBytes");
}

// A deep copy without private keys in any map.
Json stripPrivateKeys(const Json& value) {
  // A truncation record stands for a value already cut; its own "__truncated" key stays.
  if (isTruncationRecord(value)) return value;
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (!isPrivateBusName(it.key())) out[it.key()] = stripPrivateKeys(it.value());
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(stripPrivateKeys(item));
    return out;
  }
  return value;
}

// Oversized bus values are replaced by a truncation record, which is no scalar.
Json capBusValue(const Json& value) { return capJsonValue(value, kBusValueLimit); }

Json capJsonValue(const Json& value, std::size_t limit) {
  // Every UTF-16 unit of a string's JSON text stands for at most three of its UTF-8 bytes (invalid
  // bytes become one replacement character each), so a text of more than three times the limit is
  // over it without encoding it: a response body kept in the plugin data is megabytes long.
  if (value.is_string() && value.get_ref<const std::string&>().size() > 3 * limit)
    return Json{{"__truncated", true},
                {"type", value.type_name()},
                {"bytes", stringJsonTextUnits(value.get_ref<const std::string&>())},
                {"limitBytes", limit}};
  const std::string text = dumpCompact(value);
  // The limit counts UTF-16 code units; UTF-8 bytes are an upper bound, so count properly only when
  // the byte length could exceed it.
  if (text.size() <= limit) return value;
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  if (units <= limit) return value;
  return Json{{"__truncated", true}, {"type", value.type_name()}, {"bytes", units}, {"limitBytes", limit}};
}

bool isExcludedVariableSource(std::string_view key) {
  return contains(kPreRequestExcludedKeys, key) || isNeverSent(key);
}

namespace {

// What a bus variable's value is to the request variables, which keep scalars only: a scalar, or null
// for anything else. A megabytes long text is over the bus cap without being measured.
Json scalarFormOf(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() > 3 * kBusValueLimit ? Json() : capBusValue(value);
  return value.is_object() || value.is_array() ? Json() : value;
}

// The bus variables in their order, each value as the bus shows it or, with `scalarsOnly`, as
// scalarFormOf gives it.
Json collectBusVariables(const Json& pluginData, bool scalarsOnly) {
  Json variables = Json::object();
  const Json bus = pluginData.is_object() ? mapOf(pluginData, "pluginBus") : Json::object();
  const Json stored = mapOf(bus, "variables");
  for (auto it = stored.begin(); it != stored.end(); ++it)
    if (!isPrivateBusName(it.key()))
      variables[it.key()] = scalarsOnly ? (it.value().is_object() || it.value().is_array() ? Json() : it.value())
                                        : stripPrivateKeys(it.value());
  if (!pluginData.is_object()) return variables;
  // The names are indexed: a plugin data of many entries makes tens of thousands of them.
  std::unordered_set<std::string> named;
  for (auto it = variables.begin(); it != variables.end(); ++it) named.insert(it.key());
  auto& items = static_cast<Json::object_t::Container&>(variables.get_ref<Json::object_t&>());
  auto addMissing = [&named, &items, scalarsOnly](const std::string& name, const Json& value) {
    if (!named.insert(name).second) return;
    if (scalarsOnly) {
      items.emplace_back(name, scalarFormOf(value));
      return;
    }
    // A text has no keys to strip: capped first, it is copied only when it is kept.
    items.emplace_back(name, value.is_string() ? capBusValue(value) : capBusValue(stripPrivateKeys(value)));
  };
  for (auto it = pluginData.begin(); it != pluginData.end(); ++it) {
    if (!isBusVariableSource(it.key(), it.value())) continue;
    if (it.value().is_object()) {
      const Json& own = *find(it.value(), "variables");
      for (auto v = own.begin(); v != own.end(); ++v) {
        if (isPrivateBusName(v.key())) continue;
        addMissing(v.key(), v.value());
        addMissing(it.key() + "." + v.key(), v.value());
      }
    } else {
      addMissing(it.key(), it.value());
    }
  }
  return variables;
}

}  // namespace

Json busStateVariables(const Json& pluginData) { return collectBusVariables(pluginData, false); }

Json requestBusVariables(const Json& pluginData) { return collectBusVariables(pluginData, true); }

Json busStateFromPluginData(const Json& pluginData) {
  Json bus = pluginData.is_object() ? mapOf(pluginData, "pluginBus") : Json::object();
  Json channels = stripPrivateKeys(mapOf(bus, "channels"));
  bus["variables"] = busStateVariables(pluginData);
  bus["channels"] = std::move(channels);
  return bus;
}

namespace {

// A map of variables filled in order, a later value of a name replacing the earlier one in its place,
// with its names indexed: a plugin data of many entries makes tens of thousands of variables.
class VariableMap {
 public:
  void put(const std::string& name, const Json& value, bool withValues) {
    if (!isScalar(value) || isPrivateBusName(name) || isNeverSent(name)) return;
    Json text = withValues ? Json(textForm(value)) : Json(std::string());
    const auto [at, added] = index_.try_emplace(name, entries_.size());
    if (added) entries_.emplace_back(name, std::move(text));
    else entries_[at->second].second = std::move(text);
  }
  Json take() {
    Json variables = Json::object();
    auto& items = static_cast<Json::object_t::Container&>(variables.get_ref<Json::object_t&>());
    items.reserve(entries_.size());
    for (auto& [name, value] : entries_) items.emplace_back(std::move(name), std::move(value));
    return variables;
  }

 private:
  std::vector<std::pair<std::string, Json>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

Json buildRequestVariables(const Json& pluginData, const Json& busVariables, bool withValues) {
  VariableMap variables;
  if (pluginData.is_object()) {
    for (auto it = pluginData.begin(); it != pluginData.end(); ++it) {
      const std::string& key = it.key();
      if (isPrivateBusName(key) || isExcludedVariableSource(key)) continue;
      const Json& value = it.value();
      if (value.is_object()) {
        for (auto f = value.begin(); f != value.end(); ++f) {
          if (f.key() == "variables") continue;
          variables.put(f.key(), f.value(), withValues);
          variables.put(key + "." + f.key(), f.value(), withValues);
        }
        if (const Json* own = find(value, "variables"); own && own->is_object()) {
          for (auto o = own->begin(); o != own->end(); ++o) {
            variables.put(o.key(), o.value(), withValues);
            variables.put(key + "." + o.key(), o.value(), withValues);
            variables.put(key + ".variables." + o.key(), o.value(), withValues);
          }
        }
      } else {
        variables.put(key, value, withValues);
      }
    }
  }
  if (busVariables.is_object())
    for (auto it = busVariables.begin(); it != busVariables.end(); ++it) variables.put(it.key(), it.value(), withValues);
  return variables.take();
}

namespace {

bool feedsRequestVariables(const std::string& key) { return !isPrivateBusName(key) && !isExcludedVariableSource(key); }

}  // namespace

// Keeps the entries the last variables were made of, so that a send after one that saw the same plugin
// data reuses its variables, and a changed plugin data copies only its changed entries.
class RequestVariablesCache {
 public:
  std::shared_ptr<const RequestVariables> of(const Json& pluginData, const JsonEntryCopies& copies) {
    // Only the bus's scalars become variables: the rest need not be copied or measured.
    Json bus = collectBusVariables(pluginData, true);
    bool same = last_ && isSameJsonValue(bus, last_->bus_);
    Sources current;
    current.reserve(copies.entries.size());
    for (const auto& [key, value] : copies.entries) {
      const std::size_t at = current.size();
      // The same copy in its earlier place fed the variables before.
      if (at < sources_.size() && sources_[at].second == value && sources_[at].first == key) {
        current.push_back(sources_[at]);
        continue;
      }
      if (!feedsRequestVariables(key)) continue;
      same = false;
      current.emplace_back(key, value);
    }
    if (same && current.size() == sources_.size()) return last_;
    sources_ = std::move(current);
    last_.reset();
    last_ = made(sources_, std::move(bus));
    return last_;
  }

 private:
  using Sources = std::vector<std::pair<std::string, std::shared_ptr<const Json>>>;

  // The names of the map in the order buildRequestVariables gives them.
  static std::shared_ptr<const RequestVariables> made(const Sources& sources, Json bus) {
    auto variables = std::make_shared<RequestVariables>();
    variables->bus_ = std::move(bus);
    variables->entries_.reserve(sources.size());
    for (const auto& [key, value] : sources) {
      variables->entries_.push_back(value);
      if (value->is_object()) {
        for (auto f = value->begin(); f != value->end(); ++f) {
          if (f.key() == "variables") continue;
          variables->put(f.key(), f.value());
          variables->put(key + "." + f.key(), f.value());
        }
        if (const Json* own = find(*value, "variables"); own && own->is_object()) {
          for (auto o = own->begin(); o != own->end(); ++o) {
            variables->put(o.key(), o.value());
            variables->put(key + "." + o.key(), o.value());
            variables->put(key + ".variables." + o.key(), o.value());
          }
        }
      } else {
        variables->put(key, *value);
      }
    }
    const Json& busVariables = variables->bus_;
    if (busVariables.is_object())
      for (auto it = busVariables.begin(); it != busVariables.end(); ++it) variables->put(it.key(), it.value());
    return variables;
  }

  Sources sources_;
  std::shared_ptr<const RequestVariables> last_;
};

void RequestVariables::put(std::string name, const Json& value) {
  if (!isScalar(value) || isPrivateBusName(name) || isNeverSent(name)) return;
  longestName_ = std::max(longestName_, name.size());
  const std::size_t order = names_.size();
  const auto [at, added] = names_.try_emplace(std::move(name), Slot{order, &value});
  if (!added) at->second.value = &value;
}

const RequestVariables::Slot* RequestVariables::slotOf(std::string_view name) const {
  const auto found = names_.find(name);
  return found == names_.end() ? nullptr : &found->second;
}

std::optional<std::string> RequestVariables::valueOf(std::string_view name) const {
  const Slot* slot = slotOf(name);
  if (!slot) return std::nullopt;
  return textForm(*slot->value);
}

std::string RequestVariables::interpolate(std::string text) const {
  // The map is applied in its order, each variable to the text the earlier ones left. Only a name
  // whose placeholder is in that text changes it, so each step finds the earliest such name still to
  // come among the "{{...}}" spans of the text, and applies it.
  std::size_t from = 0;
  std::vector<std::size_t> closes;
  while (text.find("{{") != std::string::npos) {
    closes.clear();
    for (auto at = text.find("}}"); at != std::string::npos; at = text.find("}}", at + 1)) closes.push_back(at);
    const Slot* next = nullptr;
    std::string_view nextName;
    for (auto open = text.find("{{"); open != std::string::npos; open = text.find("{{", open + 1)) {
      const std::size_t start = open + 2;
      for (auto close = std::lower_bound(closes.begin(), closes.end(), start);
           close != closes.end() && *close - start <= longestName_; ++close) {
        const std::string_view name(text.data() + start, *close - start);
        const Slot* slot = slotOf(name);
        if (slot && slot->order >= from && (!next || slot->order < next->order)) {
          next = slot;
          nextName = name;
        }
      }
    }
    if (!next) break;
    const std::string name(nextName);
    text = replacePlaceholder(std::move(text), name, textForm(*next->value));
    from = next->order + 1;
  }
  return text;
}

namespace {

RequestVariablesCache& variablesCache() {
  static RequestVariablesCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const JsonEntryCopies> pluginDataEntryCopies(const Json& pluginData) {
  static JsonEntryCopier copier;
  return copier.of(pluginData);
}

std::shared_ptr<const RequestVariables> requestVariablesOf(const Json& pluginData) {
  return variablesCache().of(pluginData, *pluginDataEntryCopies(pluginData));
}

std::shared_ptr<const RequestVariables> requestVariablesOf(const Json& pluginData, const JsonEntryCopies& copies) {
  return variablesCache().of(pluginData, copies);
}

std::string replacePlaceholder(std::string text, const std::string& name, const std::string& value) {
  const std::string placeholder = "{{" + name + "}}";
  std::size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    text.replace(pos, placeholder.size(), value);
    pos += value.size();
  }
  return text;
}

std::string interpolateVariables(std::string text, const Json& variables) {
  if (!variables.is_object() || text.find("{{") == std::string::npos) return text;
  for (auto it = variables.begin(); it != variables.end(); ++it)
    text = it.value().is_string() ? replacePlaceholder(std::move(text), it.key(), it.value().get_ref<const std::string&>())
                                  : replacePlaceholder(std::move(text), it.key(), textForm(it.value()));
  return text;
}

std::pair<std::string, std::string> interpolateHeaderEntry(const std::string& name, const std::string& value,
                                                           const Json& variables) {
  return {name, interpolateVariables(value, variables)};
}

}  // namespace korvane
