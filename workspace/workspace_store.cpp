/*
 * Keeps the workspace model in memory, tells listeners when it changes and turns it into JSON.
 * Edits to the active request change its fields, start a save and then notify, so listeners
 * already see the new values. Plugin data edits can notify but leave saving to the caller.
 * Listener entries removed during a notification are only blanked, and the list shrinks once the
 * outermost notification has ended.
 */
#include "workspace/workspace_store.h"

#include "workspace/app_state.h"
#include "core/debug_log.h"
#include "workspace/save_scheduler.h"

#include <QTimer>

#include <utility>

namespace korvane {

namespace {
const char kManagerSyncTag[] = "PLUGIN MANAGER SYNC";

// Without an active request this gives "", the same text as for an empty URL.
QString quotedUrl(const WorkspaceStore& store) {
  return QLatin1Char('"') + QString::fromStdString(store.activeRequest ? store.activeRequest->url : std::string()) +
         QLatin1Char('"');
}
}  // namespace

WorkspaceStore::WorkspaceStore(QObject* parent) : QObject(parent) { initWorkspaceStore(); }

WorkspaceStore::~WorkspaceStore() {
  // A pass on the worker writes the file it was given when it started. It ends before the store goes,
  // so that no write of this store lands after it, over a newer store's file.
  if (save_.fileWrite.isRunning()) save_.fileWrite.waitForFinished();
}

// Listeners and the save state are kept, so registered views stay attached across a reset.
void WorkspaceStore::initWorkspaceStore() {
  pluginData = Json::object();
  collections.clear();
  activeCollection.reset();
  activeRequest.reset();
  response = ResponseRecord{};
  loading = false;
  collectionsAsLoaded = Json();
}

WorkspaceStore::ListenerId WorkspaceStore::addListener(Listener listener, QObject* context) {
  ListenerId id = nextListenerId_++;
  // Whether a context was given is stored separately, because a QPointer whose object was
  // destroyed is null, just like one that never had an object.
  listeners_.push_back(Entry{id, std::move(listener), QPointer<QObject>(context), context != nullptr});
  return id;
}

void WorkspaceStore::removeListener(ListenerId id) {
  for (auto& entry : listeners_)
    if (entry.id == id) entry.fn = nullptr;  // dropped from the list after the current notification
  // During a notification the entry must stay in place: erasing it would shift the indexes that
  // notify() is stepping through.
  if (!notifying_) compactListeners();
}

void WorkspaceStore::compactListeners() {
  std::erase_if(listeners_, [](const Entry& e) { return !e.fn || (e.hasContext && !e.context); });
}

void WorkspaceStore::notify() {
  // Listeners added during this notification wait for the next one; removed ones are skipped.
  ++notifying_;
  const size_t count = listeners_.size();
  for (size_t i = 0; i < count && i < listeners_.size(); ++i) {
    if (!listeners_[i].fn || (listeners_[i].hasContext && !listeners_[i].context)) continue;
    // A copy is called because the listener may add another, which can reallocate the list and
    // destroy the function while it runs.
    Listener fn = listeners_[i].fn;
    fn();
  }
  // When a listener calls notify() itself, the counter goes 1, 2, 1, 0. Only the outer call
  // compacts, since its loop is still using an index when the inner one ends.
  if (--notifying_ == 0) compactListeners();
}

void WorkspaceStore::setPluginDataEntry(const std::string& key, Json value, bool notifyListeners) {
  // Written in place: copying the whole map first would copy every other entry (the target registry
  // among them) on each keystroke of a bound field.
  if (!pluginData.is_object()) pluginData = Json::object();
  auto current = pluginData.find(key);
  // Writing {"b": 3} over {"a": 1, "b": 2} leaves {"a": 1, "b": 3}. A map nested under "b" would
  // be replaced whole.
  if (current != pluginData.end() && current->is_object() && value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) (*current)[it.key()] = std::move(it.value());
  } else {
    pluginData[key] = std::move(value);
  }
  if (notifyListeners) notify();
}

void WorkspaceStore::setActiveRequestField(const std::string& field, const std::string& value) {
  if (!activeRequest) return;
  if (field == "name") activeRequest->name = value;
  else if (field == "method") activeRequest->method = value;
  else if (field == "url") activeRequest->url = value;
  else if (field == "body") activeRequest->body = value;
  startSaveNow(*this);
  notify();
}

void WorkspaceStore::replaceActiveRequestFields(const RequestRecord& source) {
  if (!activeRequest) return;
  activeRequest->name = source.name;
  activeRequest->method = source.method;
  activeRequest->url = source.url;
  activeRequest->headers = source.headers;
  activeRequest->body = source.body;
  startSaveNow(*this);
  notify();
}

Json WorkspaceStore::readPluginDataMap(const std::string& key) const { return mapOf(pluginData, key); }

void WorkspaceStore::stripStoreRuntimeKeys() { removeRuntimeOnlyKeys(pluginData); }

// Returns null when no id matches. Entries are dereferenced unchecked, so the list must hold no
// null pointers.
CollectionPtr findCollectionById(const WorkspaceStore& store, const std::string& id) {
  for (const auto& c : store.collections)
    if (matchesItemId(c->id, id)) return c;
  return nullptr;
}

void syncManagerStore(WorkspaceStore& view, WorkspaceStore& host) {
  logDebug(QStringLiteral("%1 rendererUrl=%2 managerBefore=%3 identical=%4")
               .arg(QLatin1String(kManagerSyncTag), quotedUrl(view), quotedUrl(host),
                    &view == &host ? QStringLiteral("true") : QStringLiteral("false")));
  if (&view != &host) {
    host.activeCollection = view.activeCollection;
    host.activeRequest = view.activeRequest;
    host.response = view.response;
    host.loading = view.loading;
  }
  // The full copy keeps later plugin writes in one store out of the other's map.
  host.pluginData = Json(view.pluginData);
  logDebug(QStringLiteral("%1 managerAfter=%2").arg(QLatin1String(kManagerSyncTag), quotedUrl(host)));
}

Json takeCollectionsJson(WorkspaceStore& store) {
  // Taking the kept JSON clears it, so it serves one call at most and its memory is not held
  // afterwards.
  Json loaded = std::exchange(store.collectionsAsLoaded, Json());
  // The comparison catches edits made since the load: after a collection is renamed, the JSON is
  // built anew from the records.
  if (!loaded.is_null() && collectionsEqualJson(store.collections, loaded)) return loaded;
  return collectionsToJson(store.collections);
}

Json storeToJson(const WorkspaceStore& store) {
  Json j = Json::object();
  j["collections"] = collectionsToJson(store.collections);
  // With nothing active the key is still written, holding null.
  j["activeCollectionId"] = store.activeCollection ? Json(store.activeCollection->id) : Json(nullptr);
  j["activeRequest"] = store.activeRequest ? requestToJson(*store.activeRequest) : Json(nullptr);
  j["response"] = responseToJson(store.response);
  j["loading"] = store.loading;
  j["pluginData"] = store.pluginData;
  return j;
}

}  // namespace korvane
