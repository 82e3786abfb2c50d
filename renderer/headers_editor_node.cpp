/*
 * Shows the headers of the active request as an editable grid and writes edits back to the
 * workspace store. describeHeadersEditor collects the rows, buttons and callbacks into a setup and
 * passes it to describeRequestEditor. An edit changes the request first, then saves, then notifies
 * the store. Callbacks and coroutines hold QPointers and check them, since the store or the view
 * may be gone when they run or resume.
 */
#include "renderer/headers_editor_node.h"

#include "core/error.h"
#include "core/tasks.h"
#include "renderer/render_pass.h"
#include "renderer/request_editor_card.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

namespace korvane {
namespace {

constexpr const char* kKind = "headersEditor";

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

Json editorNode(const RequestRecord& request) {
  return Json{{"type", kKind},          {"id", kKind},
              {"targetId", kKind},      {"label", "Headers"},
              {"headers", request.headers}, {"value", dumpIndented(request.headers)}};
}

Json buttonNode(const std::string& id, const char* text, const char* label) {
  return Json{{"type", "button"}, {"id", id}, {"targetId", id}, {"text", text}, {"label", label}, {"value", text}};
}

// Wraps the plain setter in a coroutine, the form the grid's add callback returns. The arguments
// are taken by value so that the coroutine owns them.
QCoro::Task<> addHeader(QPointer<WorkspaceStore> store, std::string name, std::string value) {
  if (store) setActiveRequestHeader(*store, name, value);
  co_return;
}

std::shared_ptr<const KeyValueGridCallbacks> headerCallbacks(WorkspaceStore& store) {
  // The callbacks are kept by the grid and can outlive the store, so they capture a guarded
  // pointer and not the reference.
  QPointer<WorkspaceStore> target(&store);
  auto callbacks = std::make_shared<KeyValueGridCallbacks>();
  callbacks->add = [target](std::string name, std::string value) { return addHeader(target, name, value); };
  callbacks->rename = [target](std::string oldName, std::string newName) {
    return renameHeader(target, std::move(oldName), std::move(newName));
  };
  callbacks->remove = [target](const std::string& name) {
    if (target) removeActiveRequestHeader(*target, name);
  };
  callbacks->changeValue = [target](const std::string& name, const std::string& value) {
    if (target) setActiveRequestHeader(*target, name, value);
  };
  return callbacks;
}

void describeHeadersEditor(RenderPass& pass, NodeDescription& d) {
  WorkspaceStore* store = pass.view().store();
  RequestEditorSetup setup;
  setup.kind = kKind;
  setup.defaultTitle = "Headers";
  setup.defaultAddText = kAddHeaderTitle;
  // Without an active request the setup has only its kind and titles, with no rows, buttons or
  // callbacks.
  if (store && store->activeRequest) {
    const RequestRecord& request = *store->activeRequest;
    setup.editorNode = editorNode(request);
    setup.jsonButtonNode = buttonNode("headersEditor.jsonButton", "JSON", "Headers JSON");
    setup.addButtonNode = buttonNode("headersEditor.addButton", kAddHeaderTitle, kAddHeaderTitle);
    setup.grid.keyLabel = "Header";
    setup.grid.valueLabel = "Value";
    setup.grid.gridKey = std::string(kKind) + ':' + d.key;
    for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
      setup.grid.entries.emplace_back(it.key(), textForm(it.value()));
    setup.grid.callbacks = headerCallbacks(*store);
    setup.onJson = [](QPointer<StudioViewState> view) {
      startDetached(editHeadersJson(view), QStringLiteral("editHeadersJson"));
    };
    setup.onAdd = [](QPointer<StudioViewState> view) {
      startDetached(addHeaderFromDialog(view), QStringLiteral("addHeaderFromDialog"));
    };
  }
  describeRequestEditor(pass, d, std::move(setup));
}

}  // namespace

void setActiveRequestHeader(WorkspaceStore& store, const std::string& name, const std::string& value) {
  if (!store.activeRequest) return;
  // Headers that are not an object are replaced by an empty one, since a name cannot be assigned
  // into, say, an array.
  if (!store.activeRequest->headers.is_object()) store.activeRequest->headers = Json::object();
  // Adds the header or overwrites one of the same name, which is why adding and changing a value
  // share this function.
  store.activeRequest->headers[name] = value;
  startSaveNow(store);
  store.notify();
}

void removeActiveRequestHeader(WorkspaceStore& store, const std::string& name) {
  if (!store.activeRequest) return;
  if (store.activeRequest->headers.is_object()) store.activeRequest->headers.erase(name);
  startSaveNow(store);
  store.notify();
}

// Returns a copy with one key renamed, or the source unchanged if the trimmed new key is empty or
// equal to the old one. If the new key already exists, both members are written to it and the
// later one in iteration order stays.
Json renamedMembers(const Json& source, const std::string& oldKey, const std::string& newKey) {
  const std::string key = trimmed(newKey);
  if (key.empty() || key == oldKey || !source.is_object()) return source;
  Json out = Json::object();
  for (auto it = source.begin(); it != source.end(); ++it) out[it.key() == oldKey ? key : it.key()] = it.value();
  return out;
}

QCoro::Task<> renameHeader(QPointer<WorkspaceStore> store, std::string oldName, std::string newName) {
  const std::string name = trimmed(newName);
  if (!store || !store->activeRequest || name.empty() || name == oldName) co_return;
  store->activeRequest->headers = renamedMembers(store->activeRequest->headers, oldName, name);
  co_await saveNow(*store);
  // The store may be destroyed while the save is awaited, so it is checked again.
  if (store) store->notify();
}

QCoro::Task<> editHeadersJson(QPointer<StudioViewState> view) {
  if (!view || !view->store() || !view->store()->activeRequest) co_return;
  const QString text = QString::fromStdString(dumpIndented(view->store()->activeRequest->headers));
  std::optional<QString> applied =
      co_await askJsonText(dialogParentOf(view), kEditHeadersJsonTitle, QStringLiteral("Headers JSON"),
                           QStringLiteral(R"({ "Content-Type": "application/json" })"), text);
  // The dialog can stay open for long, so the view, store and request are looked up again instead
  // of using what was there before it.
  QPointer<WorkspaceStore> store = view ? view->store() : nullptr;
  if (!applied || !store || !store->activeRequest) co_return;
  try {
    const Json decoded = decodeJsonText(applied->toStdString());
    // Valid JSON such as a list is refused too; throwing here leads to the same notice as a parse
    // error.
    if (!decoded.is_object()) throw AppException(kHeadersJsonNotObject);
    // The new headers are built aside and moved in only when complete, so a failure leaves the
    // request as it was.
    Json headers = Json::object();
    for (auto it = decoded.begin(); it != decoded.end(); ++it) headers[it.key()] = textForm(it.value());
    store->activeRequest->headers = std::move(headers);
  } catch (const std::exception& error) {
    showEditorNotice(view, QString::fromUtf8(kInvalidHeadersJson) + QString::fromStdString(errorText(error)));
    co_return;
  }
  co_await saveNow(*store);
  if (store) store->notify();
}

QCoro::Task<> addHeaderFromDialog(QPointer<StudioViewState> view) {
  std::optional<std::pair<QString, QString>> answer = co_await askKeyValue(
      dialogParentOf(view), kAddHeaderTitle, QStringLiteral("Key"), QStringLiteral("Value"), QStringLiteral("Add"));
  // Covers a cancelled dialog as well as a view or store that went away while it was open.
  if (!answer || !view || !view->store()) co_return;
  // A name is trimmed: a blank one would be stored without a row, and nothing could remove it.
  const std::string name = answer->first.trimmed().toStdString();
  if (name.empty()) co_return;
  // The value is stored as typed, without trimming.
  setActiveRequestHeader(*view->store(), name, answer->second.toStdString());
}

void registerHeadersEditorBuilder() { registerRequestEditorBuilder(kKind, describeHeadersEditor); }

}  // namespace korvane
