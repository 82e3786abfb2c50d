/*
 * Applies bus actions to the "pluginBus" entry of the store's plugin data and keeps private names
 * in two maps in memory. An action's name is first made canonical, and a name that is not one of
 * the four writes just returns the stored entry. A write takes a copy from readBus, changes it,
 * records a trace entry unless it clears the trace, stores the copy and then awaits the save.
 * Nothing is awaited between reading and storing, so two writes on the same thread cannot
 * overwrite each other's changes.
 */
#include "commands/plugin_bus_state.h"

#include "core/clock.h"
#include "core/error.h"
#include "requests/http_variables.h"
#include "workspace/workspace_saving.h"
#include "workspace/workspace_store.h"

namespace korvane {

namespace {

constexpr std::string_view kOutput = "pluginBus.output";
constexpr std::string_view kSetVariable = "pluginBus.setVariable";
constexpr std::string_view kPublish = "pluginBus.publish";
constexpr std::string_view kClearTrace = "pluginBus.clearTrace";

// The short form is accepted too: "bus.publish" loses its first four characters and becomes
// "pluginBus.publish".
std::string canonicalBusName(std::string name) {
  if (name.starts_with("bus.")) return "pluginBus." + name.substr(4);
  return name;
}

// `action` is read only when `__action` is absent; a `__action` that is no string gives an empty
// name, which no write matches.
std::string actionName(const Json& action) {
  const Json* name = find(action, "__action");
  if (!name) name = find(action, "action");
  return name && name->is_string() ? name->get<std::string>() : std::string();
}

std::string trimmedText(const Json& value) {
  const std::string text = textForm(value);
  const auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

// The first of the keys whose value is not null, as trimmed text; empty when none.
std::string firstName(const Json& action, std::initializer_list<std::string_view> keys) {
  // The first non-null key decides even when it trims to nothing: {"name": " ", "key": "x"} gives
  // an empty name, not "x".
  for (std::string_view key : keys)
    if (const Json* value = find(action, key); value && !value->is_null()) return trimmedText(*value);
  return {};
}

// The first of the two keys the action has (even with null), else null.
Json firstValue(const Json& action, std::string_view first, std::string_view second) {
  if (const Json* value = find(action, first)) return *value;
  if (const Json* value = find(action, second)) return *value;
  return Json();
}

// Splits the map: private names go to `memory`, replacing a value held there under the same name,
// and the rest is returned.
Json withoutPrivateNames(const Json& map, Json& memory) {
  Json kept = Json::object();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (isPrivateBusName(it.key())) memory[it.key()] = it.value();
    else kept[it.key()] = it.value();
  }
  return kept;
}

void appendTrace(Json& bus, Json entry) {
  Json trace = listOf(bus, "trace");
  Json element = Json::object();
  element["id"] = std::to_string(nowMicros());
  element["at"] = isoLocal(now());
  for (auto it = entry.begin(); it != entry.end(); ++it) element[it.key()] = std::move(it.value());
  trace.push_back(std::move(element));
  // Drops the oldest entries, since new ones go to the end: with 201 entries the first goes, and a
  // longer stored trace is cut to 200 at once.
  if (trace.size() > kBusTraceLimit) trace.erase(trace.begin(), trace.end() - kBusTraceLimit);
  bus["trace"] = std::move(trace);
}

// What the trace records of a value: a marker for a private name, else a small capped copy.
Json traceValue(bool isPrivate, const Json& stored) {
  if (isPrivate) return std::string(kBusPrivateValue);
  return capJsonValue(stored, kBusTraceValueLimit);
}

}  // namespace

Json PluginBusState::buildBusState() const { return busStateFromPluginData(store_.pluginData); }

// Works on a copy, so private names leave the stored entry only once applyBusAction writes the
// copy back. A section the entry lacks is not added.
Json PluginBusState::readBus() {
  Json bus = mapOf(store_.pluginData, "pluginBus");
  if (has(bus, "variables")) bus["variables"] = withoutPrivateNames(mapOf(bus, "variables"), privateVariables_);
  if (has(bus, "channels")) bus["channels"] = withoutPrivateNames(mapOf(bus, "channels"), privateChannels_);
  return bus;
}

QCoro::Task<Json> PluginBusState::applyBusAction(Json action, std::optional<std::string> pluginId) {
  const std::string name = canonicalBusName(actionName(action));
  const bool write = name == kOutput || name == kSetVariable || name == kPublish || name == kClearTrace;
  if (!write) co_return mapOf(store_.pluginData, "pluginBus");

  Json bus = readBus();
  // The caller's plugin id wins; the action's own `pluginId` counts only without one and only as a
  // string, else the writer is null.
  Json writer = pluginId ? Json(*pluginId) : Json();
  if (!pluginId)
    if (const Json* given = find(action, "pluginId"); given && given->is_string()) writer = *given;

  if (name == kClearTrace) {
    bus["trace"] = Json::array();
  } else if (name == kOutput || name == kSetVariable) {
    const std::string variable = firstName(action, {"name", "key", "channel"});
    // Thrown before the store is written, so a refused action leaves the stored entry as it was.
    if (variable.empty()) throw AppException(std::string(kBusVariableNameRequired));
    const bool isPrivate = isPrivateBusName(variable);
    // A present key wins even with null, so {"value": null, "data": 5} writes null. Publishing
    // looks at `data` first instead.
    const Json value = firstValue(action, "value", "data");
    Json shown = stripPrivateKeys(value);
    Json traced = traceValue(isPrivate, shown);
    // A private name keeps the unstripped value, as it stays in memory; a public one gets the
    // stripped copy. Both are capped.
    if (isPrivate) privateVariables_[variable] = capBusValue(value);
    else bus["variables"][variable] = capBusValue(shown);
    appendTrace(bus, Json{{"type", name}, {"pluginId", writer}, {"name", variable}, {"private", isPrivate},
                          {"value", std::move(traced)}});
  } else {
    const std::string channel = firstName(action, {"channel", "name"});
    if (channel.empty()) throw AppException(std::string(kBusChannelRequired));
    const bool isPrivate = isPrivateBusName(channel);
    const Json data = firstValue(action, "data", "value");
    Json shown = stripPrivateKeys(data);
    Json traced = traceValue(isPrivate, shown);
    Json record = {{"channel", channel}, {"data", Json()}, {"pluginId", writer}, {"updatedAt", isoLocal(now())}};
    if (isPrivate) {
      record["data"] = capBusValue(data);
      privateChannels_[channel] = std::move(record);
    } else {
      record["data"] = capBusValue(shown);
      bus["channels"][channel] = std::move(record);
    }
    appendTrace(bus, Json{{"type", std::string(kPublish)}, {"pluginId", writer}, {"channel", channel},
                          {"private", isPrivate}, {"data", std::move(traced)}});
  }
  // Written before the save is awaited, so a write from another flow reads this one.
  store_.setPluginDataEntry("pluginBus", bus, true);
  // The store already holds the write here, so a save that throws does not undo it. The returned
  // bus is this write's copy, without changes made during the save.
  co_await saving_.saveNow();
  co_return bus;
}

}  // namespace korvane
