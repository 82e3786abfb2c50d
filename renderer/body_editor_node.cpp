#include "renderer/body_editor_node.h"

#include "core/error.h"
#include "core/tasks.h"
#include "renderer/headers_editor_node.h"
#include "renderer/key_value_grid.h"
#include "renderer/render_pass.h"
#include "renderer/request_editor_card.h"
#include "renderer/studio_view_state.h"
#include "renderer/typing_pause.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

namespace korvane {
namespace {

constexpr const char* kKind = "bodyEditor";

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

Json buttonNode(const std::string& id, const char* text, const char* label) {
  return Json{{"type", "button"}, {"id", id}, {"targetId", id}, {"text", text}, {"label", label}, {"value", text}};
}

// The active request's store, when the view and the request are still there.
QPointer<WorkspaceStore> requestStore(const QPointer<StudioViewState>& view) {
  if (!view || !view->store() || !view->store()->activeRequest) return nullptr;
  return view->store();
}

void putBodyFields(RequestRecord& request, const Json& fields) {
  request.body = dumpIndented(fields);
  if (!request.headers.is_object()) request.headers = Json::object();
  request.headers["Content-Type"] = "application/json";
}

// The step of a body operation before its save: parses the body, changes the fields and writes them
// into the request. Answers the store to save, or null when nothing was written; a failure shows the
// operation's notice while the view is mounted.
QPointer<WorkspaceStore> changeBody(const QPointer<StudioViewState>& view, const char* prefix,
                                    const std::function<std::optional<Json>(Json)>& change) {
  QPointer<WorkspaceStore> store = requestStore(view);
  if (!store) return nullptr;
  try {
    std::optional<Json> fields = change(parseBodyFields(store->activeRequest->body));
    if (!fields) return nullptr;
    putBodyFields(*store->activeRequest, *fields);
    return store;
  } catch (const std::exception& error) {
    showEditorNotice(view, QString::fromUtf8(prefix) + QString::fromStdString(errorText(error)));
    return nullptr;
  }
}

// Waits for the save of a written body, then notifies; a failed save shows the operation's notice.
QCoro::Task<> saveBody(QPointer<StudioViewState> view, QPointer<WorkspaceStore> store, std::string prefix) {
  if (!store) co_return;
  try {
    co_await saveNow(*store);
  } catch (const std::exception& error) {
    showEditorNotice(view, QString::fromStdString(prefix + errorText(error)));
    co_return;
  }
  if (store) store->notify();
}

// Writes a field's value into the request; answers the store to save, or null when nothing was written.
QPointer<WorkspaceStore> putBodyField(const QPointer<StudioViewState>& view, const std::string& key,
                                      const std::string& value) {
  return changeBody(view, kCannotUpdateBodyField, [&](Json fields) -> std::optional<Json> {
    // The grid reports a value again on Enter: a text that still reads as the field's value leaves
    // a number, a boolean or a nested value as it was.
    if (keyValueTextKeepsValue(find(fields, key), value)) return std::nullopt;
    fields[key] = value;
    return fields;
  });
}

// A value typed into a body field is written into the request at once, so a send or a quit right after
// the key finds it there; the save and the store's listeners wait for a pause in typing, so a burst of
// keys in a large body ends in one save and one rebuild.
void typeBodyField(const QPointer<StudioViewState>& view, const std::string& key, const std::string& value) {
  if (trimmed(key).empty()) return;
  QPointer<WorkspaceStore> store = putBodyField(view, key, value);
  if (!store || !view) return;
  whenTypingPauses(*view, "bodyField", [view, store] {
    startDetached(saveBody(view, store, kCannotUpdateBodyField), QStringLiteral("setBodyField"));
  });
}

std::shared_ptr<const KeyValueGridCallbacks> bodyCallbacks(StudioViewState& view) {
  QPointer<StudioViewState> target(&view);
  auto callbacks = std::make_shared<KeyValueGridCallbacks>();
  callbacks->add = [target](std::string key, std::string value) {
    return setBodyField(target, std::move(key), std::move(value));
  };
  callbacks->rename = [target](std::string oldKey, std::string newKey) {
    return renameBodyField(target, std::move(oldKey), std::move(newKey));
  };
  callbacks->remove = [target](const std::string& key) {
    startDetached(removeBodyField(target, key), QStringLiteral("removeBodyField"));
  };
  callbacks->changeValue = [target](const std::string& key, const std::string& value) {
    typeBodyField(target, key, value);
  };
  return callbacks;
}

void describeBodyEditor(RenderPass& pass, NodeDescription& d) {
  WorkspaceStore* store = pass.view().store();
  RequestEditorSetup setup;
  setup.kind = kKind;
  setup.defaultTitle = "Body";
  setup.defaultAddText = "Add Body";
  if (store && store->activeRequest) {
    const RequestRecord& request = *store->activeRequest;
    setup.editorNode = Json{{"type", kKind},  {"id", kKind},          {"targetId", kKind},
                           {"label", "Body"}, {"body", request.body}, {"value", request.body}};
    setup.jsonButtonNode = buttonNode("bodyEditor.jsonButton", "JSON", "Body JSON");
    setup.addButtonNode = buttonNode("bodyEditor.addButton", "Add Body", "Add Body");
    setup.grid.keyLabel = "Field";
    setup.grid.valueLabel = "Value";
    setup.grid.gridKey = std::string(kKind) + ':' + d.key;
    Json fields = Json::object();
    try {
      fields = parseBodyFields(request.body);
    } catch (const std::exception&) {
      // A body that is not a JSON object shows no rows and no message.
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) setup.grid.entries.emplace_back(it.key(), keyValueCellText(it.value()));
    setup.grid.callbacks = bodyCallbacks(pass.view());
    setup.onJson = [](QPointer<StudioViewState> view) {
      startDetached(editBodyJson(view), QStringLiteral("editBodyJson"));
    };
    setup.onAdd = [](QPointer<StudioViewState> view) {
      startDetached(addBodyField(view), QStringLiteral("addBodyField"));
    };
  }
  describeRequestEditor(pass, d, std::move(setup));
}

}  // namespace

Json parseBodyFields(const std::string& body) {
  if (trimmed(body).empty()) return Json::object();
  Json decoded = decodeJsonText(body);
  if (!decoded.is_object()) throw AppException(kBodyJsonNotObject);
  return decoded;
}

QCoro::Task<> writeBodyFields(QPointer<WorkspaceStore> store, Json fields) {
  if (!store || !store->activeRequest) co_return;
  putBodyFields(*store->activeRequest, fields);
  co_await saveNow(*store);
  if (store) store->notify();
}

QCoro::Task<> setBodyField(QPointer<StudioViewState> view, std::string key, std::string value) {
  if (trimmed(key).empty()) co_return;
  QPointer<WorkspaceStore> store = putBodyField(view, key, value);
  co_await saveBody(view, store, kCannotUpdateBodyField);
}

QCoro::Task<> renameBodyField(QPointer<StudioViewState> view, std::string oldKey, std::string newKey) {
  const std::string key = trimmed(newKey);
  if (key.empty() || key == oldKey) co_return;
  QPointer<WorkspaceStore> store = changeBody(view, kCannotRenameBodyField, [&](Json fields) -> std::optional<Json> {
    if (!fields.contains(oldKey)) return std::nullopt;
    return renamedMembers(fields, oldKey, key);
  });
  co_await saveBody(view, store, kCannotRenameBodyField);
}

QCoro::Task<> removeBodyField(QPointer<StudioViewState> view, std::string key) {
  QPointer<WorkspaceStore> store = changeBody(view, kCannotRemoveBodyField, [&](Json fields) -> std::optional<Json> {
    fields.erase(key);
    return fields;
  });
  co_await saveBody(view, store, kCannotRemoveBodyField);
}

QCoro::Task<> addBodyField(QPointer<StudioViewState> view) {
  std::optional<std::pair<QString, QString>> answer = co_await askKeyValue(
      dialogParentOf(view), kAddBodyFieldTitle, QStringLiteral("Key"), QStringLiteral("Value"), QStringLiteral("Add"));
  if (!answer) co_return;
  const std::string key = answer->first.trimmed().toStdString();
  if (key.empty()) co_return;
  const std::string value = answer->second.toStdString();
  QPointer<WorkspaceStore> store = changeBody(view, kCannotAddBodyField, [&](Json fields) -> std::optional<Json> {
    fields[key] = value;
    return fields;
  });
  co_await saveBody(view, store, kCannotAddBodyField);
}

QCoro::Task<> editBodyJson(QPointer<StudioViewState> view) {
  QPointer<WorkspaceStore> store = requestStore(view);
  if (!store) co_return;
  std::optional<QString> applied =
      co_await askJsonText(dialogParentOf(view), kEditBodyJsonTitle, QStringLiteral("Body JSON"),
                           QStringLiteral(R"({ "title": "Hello" })"), QString::fromStdString(store->activeRequest->body));
  store = requestStore(view);
  if (!applied || !store) co_return;
  try {
    const Json decoded = decodeJsonText(applied->toStdString());
    if (!decoded.is_object()) throw AppException(kBodyJsonNotObject);
    putBodyFields(*store->activeRequest, decoded);
  } catch (const std::exception& error) {
    showEditorNotice(view, QString::fromUtf8(kInvalidBodyJson) + QString::fromStdString(errorText(error)));
    co_return;
  }
  co_await saveBody(view, store, kInvalidBodyJson);
}

void registerBodyEditorBuilder() { registerRequestEditorBuilder(kKind, describeBodyEditor); }

}  // namespace korvane
