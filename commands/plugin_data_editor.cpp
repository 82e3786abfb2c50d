#include "commands/plugin_data_editor.h"

#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/action_arguments.h"

#include <QPointer>

namespace korvane {

namespace {

// A member that must be a map, where missing or null means an empty one.
Json mapOrEmpty(const Json& map, const char* key, const char* notMap) {
  const Json* value = find(map, key);
  if (!value || value->is_null()) return Json::object();
  if (!value->is_object()) throw AppException(notMap);
  return *value;
}

QCoro::Task<bool> answered(bool value) { co_return value; }

// The session's raw JSON edit, held weakly so that the session does not keep itself alive.
std::function<QCoro::Task<bool>()> rawJsonEdit(StudioServicesPtr services,
                                                std::shared_ptr<VariablesEditorDialogs> dialogs,
                                                std::weak_ptr<VariablesEditorSession> session) {
  return [services, dialogs, session]() -> QCoro::Task<bool> {
    std::shared_ptr<VariablesEditorSession> open = session.lock();
    if (!open) return answered(false);
    return editVariablesAsJson(services, dialogs, std::move(open));
  };
}

}  // namespace

std::vector<VariableRow> rowsFromVariables(const Json& variables) {
  std::vector<VariableRow> rows;
  if (!variables.is_object()) return rows;
  for (const auto& [key, value] : variables.items()) rows.push_back({key, textForm(value)});
  return rows;
}

Json variablesFromRows(const std::vector<VariableRow>& rows) {
  Json variables = Json::object();
  for (const VariableRow& row : rows) {
    const std::string key = trimmedText(row.key);
    if (!key.empty()) variables[key] = row.value;
  }
  return variables;
}

std::string variablesEditorTitle(const Json& working) {
  return kEditTitlePrefix + argumentText(working, "name").value_or(kDefaultEnvironmentName);
}

QCoro::Task<bool> editVariablesAsJson(StudioServicesPtr services, std::shared_ptr<VariablesEditorDialogs> dialogs,
                                      std::shared_ptr<VariablesEditorSession> session) {
  Json snapshot = session->working;
  snapshot["variables"] = variablesFromRows(session->rows);
  std::optional<std::string> text = co_await dialogs->showRawJson(dumpIndented(snapshot));
  if (!text) co_return false;
  try {
    std::optional<Json> decoded = parseJson(*text);
    if (!decoded) throw AppException(kJsonNotDecodable);
    if (!decoded->is_object()) throw AppException(kJsonMustBeObject);
    const Json variables = mapOrEmpty(*decoded, "variables", kJsonVariablesMustBeObject);
    session->working = std::move(*decoded);
    session->rows = rowsFromVariables(variables);
    co_return true;
  } catch (const std::exception& error) {
    if (services->isMounted()) services->view->showNotice(QString::fromStdString(kInvalidJsonNotice + errorText(error)));
    co_return false;
  }
}

QCoro::Task<> editPluginDataVariables(StudioServicesPtr services, std::shared_ptr<VariablesEditorDialogs> dialogs,
                                      Json action) {
  const std::string key = argumentText(action, "key").value_or("null");
  auto session = std::make_shared<VariablesEditorSession>();
  session->working = mapOrEmpty(action, "value", kEditValueNotMap);
  const Json opened = session->working;
  session->rows = rowsFromVariables(mapOrEmpty(session->working, "variables", kEditVariablesNotMap));
  session->editAsJson = rawJsonEdit(services, dialogs, session);
  if (!services->isMounted()) co_return;

  const std::optional<bool> answer = co_await dialogs->showVariablesEditor(session);
  if (answer != true) co_return;
  QPointer<WorkspaceStore> store(services->view->store());
  if (!store) co_return;
  Json entry = session->working;
  entry["variables"] = variablesFromRows(session->rows);
  // The write merges over the stored entry, which keeps members the dialog never showed; members the
  // user removed in the raw JSON must go from the stored entry too, or Save would bring them back.
  if (store->pluginData.is_object()) {
    auto stored = store->pluginData.find(key);
    if (stored != store->pluginData.end() && stored->is_object()) {
      for (const auto& [member, unused] : opened.items()) {
        if (!entry.contains(member)) stored->erase(member);
      }
    }
  }
  store->setPluginDataEntry(key, std::move(entry));
  // Written straight to disk: nothing else would save this change before the next unrelated one.
  co_await saveNow(*store);
}

}  // namespace korvane
