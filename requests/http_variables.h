#pragma once
// The {{name}} placeholders of a request: the variable map built from the plugin data and the plugin
// bus, the private-name rule, and the plain text replacement that resolves them.

#include "core/json.h"
#include "core/json_entry_copies.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane {

// A segment is private when it begins with "_" or equals "private" (the caller lower-cases it).
bool isPrivateSegment(std::string_view segment);
// A name is private when, trimmed and lower-cased, it is empty or one of its segments split at ".",
// ":" and "/" is private: _token, auth._secret, Private and a:private/b are; privateKey is not.
bool isPrivateBusName(std::string_view name);

// The plugin bus's cap on one value's JSON text, in UTF-16 code units.
inline constexpr std::size_t kBusValueLimit = 262144;
// Whether the value is a truncation record {__truncated: true, ..., limitBytes}.
bool isTruncationRecord(const Json& value);
// A deep copy in which no map keeps a private key; truncation records are copied whole.
Json stripPrivateKeys(const Json& value);
// The value itself when its JSON text has at most kBusValueLimit UTF-16 code units, else the record
// {__truncated: true, type, bytes, limitBytes}.
Json capBusValue(const Json& value);
// The same with another limit.
Json capJsonValue(const Json& value, std::size_t limit);

// Plugin data keys that never feed request variables: the runtime state of the studio and the last
// response, and also every key that is never saved (the runtime-only keys and the OpenAI API key),
// so that no secret of the application can be sent to a server through a placeholder.
bool isExcludedVariableSource(std::string_view key);

// The variables of the plugin bus state as plugins see them: the bus's own non-private variables,
// then for names not yet present the plugin data entries (an entry's `variables` as V and K.V, other
// bus-eligible entries under their key). Only what the request variable map reads is built here.
Json busStateVariables(const Json& pluginData);
// The bus variables as buildRequestVariables reads them, which keeps scalars only: the same names and
// scalar values, without measuring the values it leaves out.
Json requestBusVariables(const Json& pluginData);

// The bus state plugins are given, built from a plugin data map: the stored bus with its non-private
// variables, then the plugin data entries that feed variables, and its channels without private
// names or keys. Transforms, commands and hooks all receive this view, never the stored entry.
Json busStateFromPluginData(const Json& pluginData);

// The ordered request variable map (name -> text): plugin data entries first (map fields as F and
// K.F, their `variables` as O, K.O and K.variables.O; scalars under their key), then the bus
// variables. A later source overwrites an earlier one in place. Private names are never stored.
// Without values every name maps to an empty text: the same names in the same order, for a request
// that has no placeholder to fill, without copying values that may be megabytes long.
Json buildRequestVariables(const Json& pluginData, const Json& busVariables, bool withValues = true);

// The map buildRequestVariables makes, with each value read only when a placeholder names it: a plugin
// data of many large entries costs its names, not copies of its values. The entries it reads are kept
// as they were when it was made, so later writes to the plugin data do not reach it.
class RequestVariables {
 public:
  // How many names the map holds.
  std::size_t size() const { return names_.size(); }
  // The text form of a variable's value, or null when no variable has that name.
  std::optional<std::string> valueOf(std::string_view name) const;
  // What interpolateVariables makes of the text with the whole map.
  std::string interpolate(std::string text) const;

 private:
  friend class RequestVariablesCache;
  struct Slot {
    std::size_t order = 0;        // where the name stands in the map
    const Json* value = nullptr;  // its scalar value, inside `entries_` or `bus_`
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  void put(std::string name, const Json& value);
  const Slot* slotOf(std::string_view name) const;

  std::vector<std::shared_ptr<const Json>> entries_;
  Json bus_;
  std::unordered_map<std::string, Slot, NameHash, std::equal_to<>> names_;
  std::size_t longestName_ = 0;
};

// The request variables of a plugin data. Each entry is copied once per content; a plugin data whose
// entries and bus variables did not change since the last call gets the same variables again.
std::shared_ptr<const RequestVariables> requestVariablesOf(const Json& pluginData);
// The same from the plugin data's entry copies, taken from it just now (pluginDataEntryCopies).
std::shared_ptr<const RequestVariables> requestVariablesOf(const Json& pluginData, const JsonEntryCopies& copies);

// The plugin data's members as shared copies, compared with it once for every user that keeps what
// it learnt from them (the request variables, the texts handed to scripts).
std::shared_ptr<const JsonEntryCopies> pluginDataEntryCopies(const Json& pluginData);

// Whether the text holds a placeholder opening; without one, no variable can change it.
inline bool mayHavePlaceholder(std::string_view text) { return text.find("{{") != std::string_view::npos; }

// Replaces every "{{name}}" of one variable, literally and case-sensitively.
std::string replacePlaceholder(std::string text, const std::string& name, const std::string& value);
// Applies every variable of the map in its order; unknown placeholders stay as they are.
std::string interpolateVariables(std::string text, const Json& variables);
// The same header name with its value interpolated; names are never interpolated.
std::pair<std::string, std::string> interpolateHeaderEntry(const std::string& name, const std::string& value,
                                                           const Json& variables);

}  // namespace korvane
