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

// The host values of one transform, borrowed for the time the script is built.
struct TransformInputs {
  const Json& definition;   // the app definition as the previous plugin left it
  const Json& pluginData;   // the store's plugin data without "openAiApiKey"
  const Json& pluginBus;    // the bus state {variables, channels, trace}
  const Json& state;        // the state snapshot (its "pluginData" is derived in the script)
  // False when the answer goes straight into the next plugin's transform, which puts the added keys
  // in again: they are then left out of the answer, so the plugin data is not carried along as text.
  bool keepAddedKeys = true;
};

// The whole script text; its completion value is the JSON text of the transformed definition. The
// tail refuses answers that are not maps with a `layout` map, so a successful completion text can go
// straight into the next plugin's script.
std::string buildTransformScript(const std::string& pluginSource, const TransformInputs& inputs);
// The same with the definition already in JSON text (`inputs.definition` is not read).
QString buildTransformScript(const std::string& pluginSource, const QString& definitionText,
                             const TransformInputs& inputs);
// The JSON text of a definition as a transform script takes it (the added keys left out).
std::string definitionTextForTransform(const Json& definition);

// The definition decoded from a transform's completion text, or the sentence saying why it is unusable.
struct TransformOutcome {
  std::optional<Json> definition;
  std::string error;
};
TransformOutcome decodeTransformResult(const std::string& resultText);

}  // namespace korvane
