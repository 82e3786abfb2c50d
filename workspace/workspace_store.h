#pragma once
// The one mutable model of the workspace: collections, the active collection and request, the last
// response, the sending flag and the plugin data map shared with plugins. Views register listeners
// and rebuild when it notifies; listeners run synchronously, in the order they were added.

#include "core/json.h"
#include "core/shared_result.h"
#include "workspace/records.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace korvane {

// What the save machinery keeps on the store (see save_scheduler.h).
struct SaveState {
  std::shared_ptr<SharedResult<>> inFlightSave;  // the running save loop, shared by everyone who awaits it
  bool saveAgain = false;                  // a save was asked for while one was pending or running
  QTimer* saveTimer = nullptr;             // the pending scheduled save
  int completedPasses = 0;                 // save passes written so far
  int passesStarted = 0;                   // numbers the passes in the order they were encoded
  int mirrorSequence = 0;                  // the newest pass written to the file and the mirror
  QByteArray writtenContent;               // digest of that pass's document without its stamp
  QFuture<void> fileWrite;                 // the pass being encoded and written on the worker
};

class WorkspaceStore : public QObject {
  Q_OBJECT
 public:
  using Listener = std::function<void()>;
  using ListenerId = quint64;

  explicit WorkspaceStore(QObject* parent = nullptr);
  ~WorkspaceStore() override;

  // Resets every field to its default. No notification.
  void initWorkspaceStore();

  // A listener tied to a context object is dropped when that object is destroyed.
  ListenerId addListener(Listener listener, QObject* context = nullptr);
  void removeListener(ListenerId id);
  void notify();

  // Writes one entry of pluginData. A map written over a map is merged one level
  // deep (the new keys win); anything else replaces the entry. Never saves.
  void setPluginDataEntry(const std::string& key, Json value, bool notify = true);
  // Sets "name", "method", "url" or "body" of the active request; other names change nothing.
  // With an active request it then saves now and notifies; without one it does nothing.
  void setActiveRequestField(const std::string& field, const std::string& value);
  // Copies name, method, url, headers and body (not the id) into the active request, saves now
  // and notifies. Does nothing without an active request.
  void replaceActiveRequestFields(const RequestRecord& source);
  // A copy of pluginData[key] when it is a map, else an empty map.
  Json readPluginDataMap(const std::string& key) const;
  // Removes the runtime-only keys from pluginData itself. No notification.
  void stripStoreRuntimeKeys();

  Json pluginData = Json::object();
  std::vector<CollectionPtr> collections;
  CollectionPtr activeCollection;
  RequestPtr activeRequest;
  ResponseRecord response;
  bool loading = false;
  // The collections' JSON as the load read it, kept through the start for takeCollectionsJson; null
  // otherwise.
  Json collectionsAsLoaded;

  SaveState& saveState() { return save_; }

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
    QPointer<QObject> context;
    bool hasContext;
  };
  void compactListeners();

  std::vector<Entry> listeners_;
  ListenerId nextListenerId_ = 1;
  int notifying_ = 0;
  SaveState save_;
};

// The first collection, in list order, whose id equals the given id.
CollectionPtr findCollectionById(const WorkspaceStore& store, const std::string& id);
// The one test of an item id, for collections, folders and requests alike.
inline bool matchesItemId(const std::string& itemId, const std::string& id) { return itemId == id; }

// Copies the view's store into the plugin host's store before a host command (the active
// collection, request, response, sending flag and a copy of pluginData). No notification.
void syncManagerStore(WorkspaceStore& view, WorkspaceStore& host);

// collectionsToJson of the store's collections. The first call after a load takes the JSON the load
// read when it is still exactly that form, which spares a large workspace a copy of all its bodies.
Json takeCollectionsJson(WorkspaceStore& store);

// The store's live JSON form: collections, activeCollectionId, activeRequest, response, loading and
// the unstripped pluginData.
Json storeToJson(const WorkspaceStore& store);

}  // namespace korvane
