/*
 * Moves input text between the screen, the bind paths and the JSON state that commands receive.
 * flushBoundInputs sends the live inputs through the replaceable writer and then brings the
 * request tabs up to date; buildUiStateSnapshot layers stored fields, controller texts, bound
 * targets and the paste draft into one object. The writer and the set of secret ids are
 * process-wide, so an id marked for one view counts in others.
 */
#include "renderer/ui_state_snapshot.h"

#include "renderer/request_tabs.h"

#include "core/debug_log.h"
#include "workspace/workspace_store.h"
#include "renderer/bind_paths.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_registry.h"

#include <QString>

namespace korvane {

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Ignores binds outside activeRequest; for "activeRequest.url" the store is given the field name
// "url".
void writeActiveRequestField(StudioViewState& view, const std::string& bind, const std::string& text) {
  static const std::string prefix = "activeRequest.";
  WorkspaceStore* store = view.store();
  if (!store || !bind.starts_with(prefix)) return;
  if (resolveBindPath(store, bind) == text) return;  // an unchanged field costs no save
  store->setActiveRequestField(bind.substr(prefix.size()), text);
}

BoundValueWriter& boundValueWriter() {
  static BoundValueWriter writer = writeActiveRequestField;
  return writer;
}

std::set<std::string>& secretInputs() {
  static std::set<std::string> ids;
  return ids;
}

std::string activeUrl(const StudioViewState& view) {
  return view.store() && view.store()->activeRequest ? view.store()->activeRequest->url : std::string();
}

std::string bindOf(const std::string& inputId) {
  auto it = inputBinds().find(inputId);
  return it == inputBinds().end() ? std::string() : it->second;
}

// No set means no filter, whereas an empty set lets no id through.
bool allowed(const std::optional<std::set<std::string>>& onlyIds, const std::string& id) {
  return !onlyIds || onlyIds->count(id) > 0;
}

}  // namespace

// An empty function restores the default, so the writer stays callable.
void setBoundValueWriter(BoundValueWriter writer) {
  boundValueWriter() = writer ? std::move(writer) : BoundValueWriter(writeActiveRequestField);
}

void markSecretInput(const std::string& inputId) { secretInputs().insert(inputId); }

// A given bind is used before the one on file for the id, so a target without an input entry can
// still be recognised.
bool isSecretInput(const std::string& inputId, const std::string& bind) {
  if (secretInputs().count(inputId)) return true;
  // Anything bound into the stored API key is secret whatever its id.
  const std::string path = trimmed(bind.empty() ? bindOf(inputId) : bind);
  // The dot keeps a longer name such as pluginData.openAiApiKeyHint from matching, while paths
  // below the key do match.
  return path == "pluginData.openAiApiKey" || path.starts_with("pluginData.openAiApiKey.");
}

// Edits and returns its by-value argument. A missing or null bind becomes an empty text, which
// makes isSecretInput look up the input's bind by id.
Json withoutSecretValues(Json registry) {
  if (!registry.is_object()) return registry;
  for (auto it = registry.begin(); it != registry.end(); ++it) {
    Json& record = it.value();
    if (!record.is_object()) continue;
    const Json* bind = find(record, "bind");
    if (!isSecretInput(it.key(), bind && !bind->is_null() ? textForm(*bind) : std::string())) continue;
    record.erase("value");
    record.erase("text");
  }
  return registry;
}

void flushBoundInputs(StudioViewState& view) {
  const auto& live = TargetRegistry::instance();
  const auto inputs = view.inputControllers;  // a write may rebuild the view
  for (const auto& [id, controller] : inputs) {
    // Skips inputs whose id is not registered as live, so stale text does not overwrite the store.
    if (!controller || !live.contains(id)) continue;
    const std::string bind = bindOf(id);
    if (trimmed(bind).empty()) continue;
    const std::string text = controller->text().toStdString();
    const bool url = bind == "activeRequest.url";
    if (url)
      logDebug(QStringLiteral("UI ROBOT FLUSH URL id=%1 text=\"%2\" before=\"%3\"")
                   .arg(QString::fromStdString(id), QString::fromStdString(text),
                        QString::fromStdString(activeUrl(view))));
    boundValueWriter()(view, bind, text);
    if (url) logDebug(QStringLiteral("UI ROBOT FLUSH URL after=\"%1\"").arg(QString::fromStdString(activeUrl(view))));
  }
  // The request tabs keep up with what the editor now holds before the command reads them.
  syncActiveRequestIntoTabs(view);
}

// Order decides which source wins. The fixed fields come first from their bind paths, a controller
// that passes the filters then replaces an entry of the same id, and a target is added only when
// its id is still free. With a stored URL of "a" and the urlInput editor showing "b", the snapshot
// holds "b".
Json buildUiStateSnapshot(StudioViewState& view, const std::optional<std::set<std::string>>& onlyIds) {
  Json state = Json::object();
  const std::pair<const char*, const char*> fixed[] = {{"urlInput", "activeRequest.url"},
                                                       {"methodDropdown", "activeRequest.method"},
                                                       {"requestNameInput", "activeRequest.name"},
                                                       {"bodyEditor", "activeRequest.body"}};
  for (const auto& [id, bind] : fixed) state[id] = Json{{"value", resolveBindPath(view, bind)}};

  for (const auto& [id, controller] : view.inputControllers) {
    if (!controller || !allowed(onlyIds, id) || isSecretInput(id)) continue;
    state[id] = Json{{"value", controller->text().toStdString()}};
  }

  const Json live = TargetRegistry::instance().toJson();
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (!allowed(onlyIds, it.key()) || state.contains(it.key())) continue;
    const Json* bindValue = find(it.value(), "bind");
    const std::string bind = bindValue && !bindValue->is_null() ? trimmed(textForm(*bindValue)) : std::string();
    if (bind.empty() || isSecretInput(it.key(), bind)) continue;
    state[it.key()] = Json{{"value", resolveBindPath(view, bind)}};
  }

  // Falls back to the stored draft only when no input or target gave this id.
  if (view.store() && !state.contains("variablePasteInput")) {
    const Json importer = mapOf(view.store()->pluginData, "variableImporter");
    const Json* draft = find(importer, "draft");
    const Json* paste = draft ? find(*draft, "paste") : nullptr;
    if (draft && draft->is_object() && paste) {
      std::string text;
      // A draft holding an object or array is written as compact JSON, and null becomes an empty
      // text.
      if (paste->is_object() || paste->is_array())
        text = dumpCompact(*paste);
      else if (!paste->is_null())
        text = textForm(*paste);
      state["variablePasteInput"] = Json{{"value", text}};
    }
  }
  return state;
}

}  // namespace korvane
