/*
 * Writes plugin data into the store and lets go of view inputs that would still hold the old
 * values. A write to the importer's entry runs the disposer it is given, while the view function
 * below does such disposal by dropping the controllers, focus handles and binds of matching
 * inputs. focusTarget reads the same handle map, but from zero-delay timers, because an input may
 * not be registered yet when focus is asked for.
 */
#include "commands/plugin_data_merge.h"

#include "workspace/workspace_store.h"
#include "renderer/studio_view_state.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <vector>

namespace korvane {

bool isVariableImporterDraftPath(const std::string& bindPath) {
  return bindPath.starts_with(kVariableImporterDraftPrefix);
}

void mergePluginDataEntry(WorkspaceStore& store, const std::string& rawKey, const Json& value, bool preserveInputs,
                          const BoundInputDisposer& disposeBoundInputsWhere) {
  const std::string key = QString::fromStdString(rawKey).trimmed().toStdString();
  if (!store.pluginData.is_object()) store.pluginData = Json::object();
  Json& data = store.pluginData;

  if (key == kVariableImporterEntry && value.is_object()) {
    data[key] = value;
    // The parameter hides the function of the same name, so this runs the caller's callback, which
    // may be empty. The entry is written first, so inputs built afterwards find the new draft.
    if (!preserveInputs && disposeBoundInputsWhere) disposeBoundInputsWhere(isVariableImporterDraftPath);
    return;
  }
  const Json* stored = find(data, key);
  if (stored && stored->is_object() && value.is_object()) {
    // Stored {a: 1, b: 2} merged with {b: 3} gives {a: 1, b: 3}; a nested map under b would be
    // replaced, not merged.
    Json merged = *stored;
    for (auto it = value.begin(); it != value.end(); ++it) merged[it.key()] = it.value();
    data[key] = std::move(merged);
  } else {
    data[key] = value;
  }
}

void disposeBoundInputsWhere(StudioViewState& view, const BindPathPredicate& predicate) {
  // Ids are gathered first because the second loop erases from the very map walked here.
  std::vector<std::string> ids;
  for (const auto& [id, bind] : inputBinds())
    if (predicate(bind)) ids.push_back(id);
  for (const std::string& id : ids) {
    auto& controllers = view.inputControllers;
    for (auto it = controllers.begin(); it != controllers.end();) {
      if (it->first == id) {
        if (it->second) it->second->deleteLater();
        it = controllers.erase(it);
      } else {
        ++it;
      }
    }
    if (auto handle = view.inputFocusHandles.find(id); handle != view.inputFocusHandles.end()) {
      if (handle->second && handle->second->hasFocus()) handle->second->clearFocus();
      view.inputFocusHandles.erase(handle);
    }
    inputBinds().erase(id);
  }
}

void focusTarget(StudioViewState& view, const std::string& rawId, int attempts) {
  const std::string id = QString::fromStdString(rawId).trimmed().toStdString();
  // Each retry passes one attempt less, so 6 allows six timer turns and 0 ends the chain.
  if (id.empty() || attempts <= 0) return;
  QPointer<StudioViewState> guard(&view);
  QTimer::singleShot(0, &view, [guard, id, attempts] {
    if (!guard || !guard->mounted()) return;
    auto handle = guard->inputFocusHandles.find(id);
    if (handle == guard->inputFocusHandles.end() || !handle->second) {
      focusTarget(*guard, id, attempts - 1);
      return;
    }
    QWidget* input = handle->second;
    input->setFocus(Qt::OtherFocusReason);
    TextController* controller = guard->inputController(id);
    if (!controller) return;
    const QString text = controller->text();
    // The caret offset is the text's length, so "abc" puts it at 3, behind the last character.
    controller->syncFromControl(text, static_cast<int>(text.size()));
    if (auto* line = qobject_cast<QLineEdit*>(input)) line->setCursorPosition(static_cast<int>(text.size()));
    if (auto* edit = qobject_cast<QPlainTextEdit*>(input)) edit->moveCursor(QTextCursor::End);
  });
}

}  // namespace korvane
