#include "workspace/memory_only_results.h"

#include <string_view>

namespace korvane {

namespace {

struct MemoryOnlyField {
  std::string_view operation;  // as the plugin named it, aliases included
  std::string_view field;
};

constexpr MemoryOnlyField kMemoryOnlyFields[] = {
    {"secureRead", "value"},     {"secureStorage.read", "value"},      {"secureReadAll", "values"},
    {"secureStorage.readAll", "values"}, {"environment", "values"},    {"env", "values"},
    {"clipboardRead", "text"},   {"clipboard.get", "text"},            {"clipboard", "text"},
    {"readTextFile", "text"},    {"file.readText", "text"},
};

// A stopped recording's result, {ok, recording <boolean>, ..., audioBase64}: the audio stays in its
// file and in memory, never in a saved copy.
void scrubRecording(Json& value) {
  const Json* recording = find(value, "recording");
  if (recording && recording->is_boolean() && has(value, "audioBase64")) value.erase("audioBase64");
}

// A result envelope: {ok <boolean>, operation <text>, ...}.
void scrubEnvelope(Json& value) {
  if (!value.is_object()) return;
  scrubRecording(value);
  const Json* ok = find(value, "ok");
  const Json* operation = find(value, "operation");
  if (!ok || !ok->is_boolean() || !operation || !operation->is_string()) return;
  const std::string& name = operation->get_ref<const std::string&>();
  for (const MemoryOnlyField& entry : kMemoryOnlyFields)
    if (entry.operation == name) value.erase(std::string(entry.field));
}

}  // namespace

void removeMemoryOnlyResults(Json& pluginData) {
  if (!pluginData.is_object()) return;
  for (auto slot = pluginData.begin(); slot != pluginData.end(); ++slot) {
    if (!slot->is_object()) continue;
    for (auto value = slot->begin(); value != slot->end(); ++value) scrubEnvelope(*value);
  }
}

}  // namespace korvane
