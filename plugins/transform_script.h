#pragma once
// The script that runs one plugin's `transformApp`: the module prologue, the plugin source, the host
// values as JSON literals and the tail that builds `ctx` and `api` and calls the transform. The plugin
// data goes into the script once and every place that shows it refers to that one object.

#include "core/json.h"

#include <QString>

#include <optional>
#include <string>

namespace korvane {

// Sentences reported when a transform's answer cannot be used.
inline constexpr const char* kTransformNotSynchronous = "transformApp must return synchronously.";
inline constexpr const char* kTransformNotAMap = "transformApp did not return an app definition.";
inline constexpr const char* kTransformLostLayout = "transformApp removed the layout of the app definition.";
inline constexpr const char* kTransformTooLarge = "transformApp returned an app definition that is too large.";

// Upper bound of the JSON text a transform may hand back.
inline constexpr std::size_t kTransformResultLimit = 16 * 1024 * 1024;

// The keys the transform adds to the definition it hands a plugin; they are replaced on every run.
inline constexpr const char* kTransformAddedKeys[] = {"pluginData", "appData", "appdata", "pluginBus", "state"};

// The member of a transform's answer that lists the added keys the script left out because they
// still held the host's own values; the host puts them back from its copies (`restoreTransformKeys`).
inline constexpr const char* kTransformRestoreKey = "__hostRestoreKeys";

// The host values shared by every transform of one rebuild pass, turned into script text once: the
// plugin data, the state snapshot and the bus enter each script as JSON texts read by JSON.parse, which
// the engine reads far faster, and in far less memory, than the same data written as object literals.
class TransformPassInputs {
 public:
  // `pluginData`: the store's plugin data without "openAiApiKey"; `state`: the snapshot (its
  // "pluginData" is derived in the script from the plugin data and is not kept here).
  TransformPassInputs(Json pluginData, Json pluginBus, Json state);

  const Json& pluginData() const { return pluginData_; }
  const Json& pluginBus() const { return pluginBus_; }
  // The snapshot with its plugin data view, as a script shows it.
  Json state() const;
  // The script text after the definition: the host values and the tail.
  const QString& scriptTail() const { return tail_; }

 private:
  Json pluginData_;
  Json pluginBus_;
  Json state_;
  QString tail_;
};

// The whole script for one plugin, with the definition given in JSON text. Its completion value is the
// JSON text of the transformed definition without the host values (see kTransformRestoreKey). The
// tail refuses answers that are not maps with a `layout` map, so a successful completion text can go
// straight into the next plugin's script.
QString buildTransformScript(const std::string& pluginSource, const QString& definitionText,
                             const TransformPassInputs& pass);
// The JSON text of a definition as a transform script takes it (the added keys left out).
std::string definitionTextForTransform(const Json& definition);

// Puts back into a decoded answer the added keys its script left out, from the pass's values.
void restoreTransformKeys(Json& definition, const TransformPassInputs& pass);

// The definition decoded from a transform's completion text (the host values put back), or the
// sentence saying why it is unusable.
struct TransformOutcome {
  std::optional<Json> definition;
  std::string error;
};
TransformOutcome decodeTransformResult(const std::string& resultText, const TransformPassInputs& pass);

}  // namespace korvane
