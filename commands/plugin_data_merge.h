#pragma once
// Writing one plugin data entry for the "setPluginData" action, forgetting live inputs bound to
// certain paths so the next build recreates them from the store, and moving keyboard focus to a
// target's input once it exists.

#include "core/json.h"

#include <functional>
#include <string>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

// The variable importer's entry: written whole, and its draft inputs are rebuilt from it.
inline constexpr const char* kVariableImporterEntry = "variableImporter";
inline constexpr const char* kVariableImporterDraftPrefix = "pluginData.variableImporter.draft.";

using BindPathPredicate = std::function<bool(const std::string& bindPath)>;
// Forgets the live inputs whose bind path satisfies the predicate.
using BoundInputDisposer = std::function<void(const BindPathPredicate&)>;

// True for bind paths of the variable importer's draft inputs.
bool isVariableImporterDraftPath(const std::string& bindPath);

// Writes the entry straight into the store's plugin data map: no notification, no save (callers do
// both). The trimmed key "variableImporter" with a map replaces the entry whole and, unless
// preserveInputs, disposes the importer's draft inputs; any other write merges a map over a stored map
// one level deep and otherwise replaces the entry (null included).
void mergePluginDataEntry(WorkspaceStore& store, const std::string& key, const Json& value, bool preserveInputs,
                          const BoundInputDisposer& disposeBoundInputsWhere);

// Forgets the view's live inputs whose bind path satisfies the predicate: their text controllers and
// focus handles are released and their binds dropped, so the next build makes them afresh.
void disposeBoundInputsWhere(StudioViewState& view, const BindPathPredicate& predicate);

// Gives keyboard focus to the target's input after the next frame, caret at the end of its text. When
// the input is not built yet it tries again on each following frame, `attempts` frames in all.
void focusTarget(StudioViewState& view, const std::string& targetId, int attempts = 6);

}  // namespace korvane
