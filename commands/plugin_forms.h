#pragma once
// The "showForm" action: a modal form of typed fields whose submit sends the collected values to a
// plugin command, and whose answer is applied like any command result. The form state is plain data
// that the dialog edits; the dialog itself is a FormDialogs (Qt in plugin_form_dialog.h, a fake in
// tests).

#include "core/json.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

inline constexpr const char* kDefaultFormTitle = "Plugin Form";
inline constexpr const char* kDefaultFormSubmitText = "Save";
inline constexpr const char* kFormCancelText = "Cancel";
inline constexpr const char* kFormCancelTargetId = "pluginFormCancelButton";
inline constexpr const char* kFormCancelTargetLabel = "Cancel plugin form";
inline constexpr const char* kFormSubmitTargetId = "pluginFormSubmitButton";
inline constexpr const char* kDefaultAddRowText = "Add Row";
inline constexpr const char* kDefaultKeyLabel = "Key";
inline constexpr const char* kDefaultValueLabel = "Value";
inline constexpr const char* kDeleteRowTooltip = "Delete row";
inline constexpr const char* kNoMapEntries = "No entries added";
inline constexpr const char* kNoSelectOptions = "No options supplied for: ";
inline constexpr const char* kUnsupportedFieldType = "Unsupported field type: ";
// A select whose options are not all texts does not open the form.
inline constexpr const char* kSelectOptionsNotTexts = "Form select options must be a list of texts.";
inline constexpr double kDefaultFormWidth = 620;
inline constexpr double kDefaultFormHeight = 420;
// Between the closing of the form and the start of its submit command.
inline constexpr std::chrono::milliseconds kFormSubmitPause{150};

// One row of a "mapEditor" field. The id keeps the row's controls apart from its neighbours'.
struct FormMapRow {
  std::string id;
  std::string key;
  std::string value;
};
// A fresh row id, never the same twice in a run (a counter: rows made in one go get distinct ids).
std::string newFormRowId();

// What the form holds by field name while it is open. A later field of the same kind and name
// replaces an earlier one, keeping its place.
struct FormState {
  // "text", "textarea", "number" and unsupported types, in the order they were made.
  std::vector<std::pair<std::string, std::string>> texts;
  // "hidden" (the initial value), "checkbox" (a boolean) and "select" (the chosen option).
  Json fixed = Json::object();
  // "mapEditor" rows.
  std::vector<std::pair<std::string, std::vector<FormMapRow>>> maps;

  std::string* text(const std::string& name);
  std::vector<FormMapRow>* rows(const std::string& name);
};

// The dialog as the action describes it.
struct FormSetup {
  std::string title = kDefaultFormTitle;
  Json fields = Json::array();
  Json values = Json::object();               // initial values by field name
  std::optional<std::string> submitCommand;   // none: the submit button is disabled
  std::string submitText = kDefaultFormSubmitText;
  double width = kDefaultFormWidth;
  double height = kDefaultFormHeight;
};
// Nothing when `fields` is not a list.
std::optional<FormSetup> formSetup(const Json& action);

// One field map as the form reads it.
struct FormField {
  std::string type;   // "text" when absent
  std::string name;   // empty: the field gets no control and no value
  std::string label;  // the name when absent
};
FormField formFieldOf(const Json& field);
// A select's options: `options`, else `items`, else none; repeats dropped. Fails when not all texts.
std::vector<std::string> selectOptionsOf(const Json& field);
// The initial value: the action's value for the name (even null), else `defaultValue`, else `value`.
Json initialFieldValue(const FormSetup& setup, const Json& field);

// The state of a new form. Fails (before anything is shown) for select options that are not texts.
FormState buildFormState(const FormSetup& setup);
// The values a submit sends: text fields (numbers parsed for "number" fields), then the fixed
// values over them, then each map editor's rows as a map.
Json collectFormValues(const FormState& state, const Json& fields);
// A number field's text: an integer, else a decimal, else the untrimmed text.
Json numberFieldValue(const std::string& text);

// Shows a form and answers true only for its submit button.
class FormDialogs {
 public:
  virtual ~FormDialogs() = default;
  virtual QCoro::Task<bool> showForm(FormSetup setup, std::shared_ptr<FormState> state) = 0;
};

// Carries out "showForm": completes when the dialog has closed and, after a submit, the command's
// result has been applied. Failures of the command or of its result reach the caller; a view that
// goes away meanwhile ends it quietly.
QCoro::Task<> showPluginForm(StudioServicesPtr services, std::shared_ptr<FormDialogs> dialogs, Json action,
                             std::chrono::milliseconds pause = kFormSubmitPause);

}  // namespace korvane
