#pragma once
// The "editPluginData" action: the variables of one plugin data entry edited row by row in the
// variables editor, or as the entry's raw JSON, and written back (and saved) on Save. The dialogs
// are a VariablesEditorDialogs (Qt in variables_editor_dialog.h, a fake in tests).

#include "core/json.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

inline constexpr const char* kEditTitlePrefix = "Edit ";
inline constexpr const char* kDefaultEnvironmentName = "Environment";
inline constexpr const char* kAddVariableText = "Add Variable";
inline constexpr const char* kEditAsJsonText = "JSON";
inline constexpr const char* kDeleteVariableTooltip = "Delete variable";
inline constexpr const char* kVariableKeyLabel = "Key";
inline constexpr const char* kVariableValueLabel = "Value";
inline constexpr const char* kEditorCancelText = "Cancel";
inline constexpr const char* kEditorSaveText = "Save";
inline constexpr const char* kRawJsonTitle = "Edit Raw Environment JSON";
inline constexpr const char* kRawJsonLabel = "Raw JSON";
inline constexpr const char* kApplyJsonText = "Apply JSON";
// Shown for 4 seconds when raw JSON cannot be applied; the error's text form follows.
inline constexpr const char* kInvalidJsonNotice = "Invalid JSON: ";
inline constexpr const char* kJsonMustBeObject = "JSON must be an object";
inline constexpr const char* kJsonVariablesMustBeObject = "JSON variables must be an object";
inline constexpr const char* kJsonNotDecodable = "The text is not valid JSON";
// An action whose entry or variables are of another kind fails before any dialog opens.
inline constexpr const char* kEditValueNotMap = "editPluginData value must be a map.";
inline constexpr const char* kEditVariablesNotMap = "editPluginData variables must be a map.";

struct VariableRow {
  std::string key;
  std::string value;
  bool operator==(const VariableRow&) const = default;
};

// What the editor works on while it is open: the working copy of the entry, its rows, and the raw
// JSON edit (answers true when it replaced the working copy and the rows).
struct VariablesEditorSession {
  Json working = Json::object();
  std::vector<VariableRow> rows;
  std::function<QCoro::Task<bool>()> editAsJson;
};

// One row per variable, in order; values as text ("" for null).
std::vector<VariableRow> rowsFromVariables(const Json& variables);
// Trimmed non-empty keys; a later row with the same key replaces the value and keeps the first place.
Json variablesFromRows(const std::vector<VariableRow>& rows);
// "Edit " followed by the entry's `name`, or "Environment" when it has none.
std::string variablesEditorTitle(const Json& working);

class VariablesEditorDialogs {
 public:
  virtual ~VariablesEditorDialogs() = default;
  // True for Save, false for Cancel, nothing when dismissed. The rows are edited in place.
  virtual QCoro::Task<std::optional<bool>> showVariablesEditor(std::shared_ptr<VariablesEditorSession> session) = 0;
  // The edited text for "Apply JSON", nothing for Cancel.
  virtual QCoro::Task<std::optional<std::string>> showRawJson(std::string text) = 0;
};

// Carries out "editPluginData": on Save the entry is written under the key (merged one level deep
// over the stored entry, listeners notified; members removed in the raw JSON are removed from the
// stored entry too) and the workspace saved at once.
QCoro::Task<> editPluginDataVariables(StudioServicesPtr services, std::shared_ptr<VariablesEditorDialogs> dialogs,
                                      Json action);
// The raw JSON edit of the session's entry; a failure shows "Invalid JSON: <error>" and changes nothing.
QCoro::Task<bool> editVariablesAsJson(StudioServicesPtr services, std::shared_ptr<VariablesEditorDialogs> dialogs,
                                      std::shared_ptr<VariablesEditorSession> session);

}  // namespace korvane
