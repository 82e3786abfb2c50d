/*
 * Takes a form action from its JSON arguments to a finished command. formSetup reads the action,
 * buildFormState sorts the fields into texts, map rows and fixed values, the dialog edits that
 * shared state, and collectFormValues turns it back into JSON for the command. showPluginForm runs
 * these steps in order and checks after its later waits that the services are still mounted, since
 * the view can go away meanwhile.
 */
#include "commands/plugin_forms.h"

#include "core/error.h"
#include "commands/action_arguments.h"
#include "commands/command_result_application.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace korvane {

namespace {

// Returns null when the name is absent. The pointer holds only until the list grows.
template <typename T>
T* entryOf(std::vector<std::pair<std::string, T>>& list, const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; });
  return it == list.end() ? nullptr : &it->second;
}

// Keeps names unique: two fields of the same kind and name share one entry, and the later field's
// initial value wins.
template <typename T>
void putEntry(std::vector<std::pair<std::string, T>>& list, const std::string& name, T value) {
  if (T* existing = entryOf(list, name))
    *existing = std::move(value);
  else
    list.emplace_back(name, std::move(value));
}

// Only boolean true and the exact text "true" count; 1 and "True" do not.
bool isTrueValue(const Json& value) {
  return (value.is_boolean() && value.get<bool>()) || (value.is_string() && value.get<std::string>() == "true");
}

// An initial value that is not a map gives no rows. Other values become text, because the editor
// only edits text.
std::vector<FormMapRow> rowsFrom(const Json& initial) {
  std::vector<FormMapRow> rows;
  if (!initial.is_object()) return rows;
  for (const auto& [key, value] : initial.items()) rows.push_back({newFormRowId(), key, textForm(value)});
  return rows;
}

bool isNumberField(const Json& fields, const std::string& name) {
  return std::any_of(fields.begin(), fields.end(), [&](const Json& f) {
    return f.is_object() && argumentText(f, "name") == name && argumentText(f, "type") == "number";
  });
}

}  // namespace

// The first id is "form-row-1". The counter is atomic and is not reset, so ids differ across all
// forms of one run.
std::string newFormRowId() {
  static std::atomic<unsigned long long> counter{0};
  return "form-row-" + std::to_string(++counter);
}

std::string* FormState::text(const std::string& name) { return entryOf(texts, name); }
std::vector<FormMapRow>* FormState::rows(const std::string& name) { return entryOf(maps, name); }

// Only a missing or non-list "fields" makes the action no form; the other arguments have defaults.
// A missing submitCommand stays empty, which disables the submit button.
std::optional<FormSetup> formSetup(const Json& action) {
  const Json* fields = find(action, "fields");
  if (!fields || !fields->is_array()) return std::nullopt;
  FormSetup setup;
  setup.title = argumentText(action, "title").value_or(kDefaultFormTitle);
  setup.fields = *fields;
  setup.values = mapOf(action, "value");
  setup.submitCommand = argumentText(action, "submitCommand");
  setup.submitText = argumentText(action, "submitText").value_or(kDefaultFormSubmitText);
  setup.width = numberOf(action, "width").value_or(kDefaultFormWidth);
  setup.height = numberOf(action, "height").value_or(kDefaultFormHeight);
  return setup;
}

FormField formFieldOf(const Json& field) {
  FormField f;
  f.type = argumentText(field, "type").value_or("text");
  f.name = argumentText(field, "name").value_or("");
  f.label = argumentText(field, "label").value_or(f.name);
  return f;
}

// A missing or null "options" falls back to "items", and with neither the result is empty. A
// non-list or a non-text option throws. Repeats are dropped, so "a", "b", "a" gives "a", "b".
std::vector<std::string> selectOptionsOf(const Json& field) {
  const Json* options = find(field, "options");
  if (!options || options->is_null()) options = find(field, "items");
  std::vector<std::string> out;
  if (!options || options->is_null()) return out;
  if (!options->is_array()) throw AppException(kSelectOptionsNotTexts);
  for (const Json& option : *options) {
    if (!option.is_string()) throw AppException(kSelectOptionsNotTexts);
    const std::string text = option.get<std::string>();
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  return out;
}

// The action's own values win over "defaultValue", which wins over "value". Presence decides: a
// given false or empty text is kept.
Json initialFieldValue(const FormSetup& setup, const Json& field) {
  const std::string name = argumentText(field, "name").value_or("");
  if (const Json* given = find(setup.values, name)) return *given;
  if (const Json* fallback = find(field, "defaultValue")) return *fallback;
  if (const Json* own = find(field, "value")) return *own;
  return Json();
}

// Hidden values keep their JSON type, while types not named here are stored as text. Fields
// without a name are left out, having no key to be submitted under.
FormState buildFormState(const FormSetup& setup) {
  FormState state;
  for (const Json& field : setup.fields) {
    if (!field.is_object()) continue;
    const FormField f = formFieldOf(field);
    if (f.name.empty()) continue;
    const Json initial = initialFieldValue(setup, field);
    if (f.type == "hidden") {
      state.fixed[f.name] = initial;
    } else if (f.type == "checkbox") {
      state.fixed[f.name] = isTrueValue(initial);
    } else if (f.type == "select") {
      const std::vector<std::string> options = selectOptionsOf(field);
      const std::string text = textForm(initial);
      const bool listed = std::find(options.begin(), options.end(), text) != options.end();
      state.fixed[f.name] = listed ? text : (options.empty() ? std::string() : options.front());
    } else if (f.type == "mapEditor") {
      putEntry(state.maps, f.name, rowsFrom(initial));
    } else {
      putEntry(state.texts, f.name, textForm(initial));
    }
  }
  return state;
}

// Tries a whole number, then a decimal, then gives back the text untrimmed. "12" gives 12 and
// "1.5" gives 1.5, while "abc" stays text.
Json numberFieldValue(const std::string& text) {
  const std::string trimmed = trimmedText(text);
  static const std::regex integer(R"([+-]?[0-9]+)");
  static const std::regex decimal(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  if (std::regex_match(trimmed, integer)) {
    long long value = 0;
    // from_chars does not accept a leading plus, so "+5" is parsed from the 5.
    const char* begin = trimmed.data() + (trimmed[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, trimmed.data() + trimmed.size(), value);
    if (error == std::errc() && end == trimmed.data() + trimmed.size()) return value;
  }
  // Whole numbers too large for long long also match here: 9223372036854775808 becomes a double.
  // "1e999" is not finite and stays text.
  if (std::regex_match(trimmed, decimal)) {
    const double value = std::strtod(trimmed.c_str(), nullptr);
    if (std::isfinite(value)) return value;
  }
  return text;
}

// Texts are written first, then fixed values, then maps, so a name used by two kinds ends with the
// later one.
Json collectFormValues(const FormState& state, const Json& fields) {
  Json values = Json::object();
  for (const auto& [name, text] : state.texts)
    values[name] = isNumberField(fields, name) ? numberFieldValue(text) : Json(text);
  for (const auto& [name, value] : state.fixed.items()) values[name] = value;
  for (const auto& [name, rows] : state.maps) {
    Json map = Json::object();
    for (const FormMapRow& row : rows) {
      const std::string key = trimmedText(row.key);
      // Rows with a blank key are dropped. Keys equal after trimming collapse to the last row: " a
      // " with 1 and "a" with 2 gives {a: "2"}.
      if (!key.empty()) map[key] = row.value;
    }
    values[name] = std::move(map);
  }
  return values;
}

QCoro::Task<> showPluginForm(StudioServicesPtr services, std::shared_ptr<FormDialogs> dialogs, Json action,
                             std::chrono::milliseconds pause) {
  std::optional<FormSetup> setup = formSetup(action);
  if (!setup || !services->isMounted()) co_return;
  // Badly formed select options throw here, before a dialog is opened.
  auto state = std::make_shared<FormState>(buildFormState(*setup));
  // The command and fields are copied out because the setup is moved into showForm.
  const std::optional<std::string> command = setup->submitCommand;
  const Json fields = setup->fields;

  const bool submitted = co_await dialogs->showForm(std::move(*setup), state);
  if (!submitted || !command) co_return;
  // Collected before the pause, so the command gets the answers as they stood at the close.
  Json values = collectFormValues(*state, fields);

  co_await QCoro::sleepFor(pause);
  if (!services->isMounted()) co_return;
  // The command reads the values as ctx.payload.values.
  Json args = Json::object();
  args["payload"] = Json::object();
  args["payload"]["values"] = std::move(values);
  Json result = co_await executeStudioCommand(services, *command, std::move(args));
  // The command may have run for a while; without a mounted view its result is dropped.
  if (!services->isMounted()) co_return;
  co_await applyCommandResult(services, std::move(result), *command);
}

}  // namespace korvane
