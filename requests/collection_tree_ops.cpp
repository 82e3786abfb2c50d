/*
 * Finds requests, folders and collections by id in the store's tree, and moves, renames, deletes
 * or saves them there. A change first locates its item, often as a slot (list, owner, iterator),
 * edits that list, repairs the active request and collection where the change can affect them,
 * then saves and notifies. An unknown id leaves the store as it was. Moves and renames schedule a
 * save, while deletes and request saves start one at once or wait for it. Slot iterators hold only
 * until their list changes, so insert positions are looked up after the removal.
 */
#include "workspace/collection_tree_ops.h"

#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "workspace/collection_additions.h"

#include <QPointer>
#include <QString>

#include <algorithm>

namespace korvane {

namespace {

// The first item with the id (an iterator into the list, const or not as the list is).
template <typename List>
auto indexOfId(List& list, const std::string& id) {
  // Gives the list's end when nothing matches, so callers compare with end() before dereferencing.
  // With duplicate ids the earliest item wins.
  return std::find_if(list.begin(), list.end(), [&](const auto& item) { return matchesItemId(item->id, id); });
}

// Where one request sits: the list that holds it and the folder owning that list (none at the root).
struct RequestSlot {
  std::vector<RequestPtr>* list = nullptr;
  FolderPtr folder;
  // Invalid after any insert into or erase from the list; copy the pointer out before changing it.
  std::vector<RequestPtr>::iterator it;
};

// Depth-first through one folder list, a folder's own requests before its subfolders.
std::optional<RequestSlot> findRequestInFolders(std::vector<FolderPtr>& folders, const std::string& id) {
  for (const FolderPtr& folder : folders) {
    if (auto it = indexOfId(folder->requests, id); it != folder->requests.end())
      return RequestSlot{&folder->requests, folder, it};
    // The subtree is searched to its full depth before the next sibling folder is looked at.
    if (auto inner = findRequestInFolders(folder->folders, id)) return inner;
  }
  return std::nullopt;
}

// Root requests are tried before any folder. A slot with a null folder therefore means the request
// sits at the collection's root.
std::optional<RequestSlot> findRequestIn(CollectionRecord& collection, const std::string& id) {
  if (auto it = indexOfId(collection.requests, id); it != collection.requests.end())
    return RequestSlot{&collection.requests, nullptr, it};
  return findRequestInFolders(collection.folders, id);
}

// The folder list holding a folder, and the folder owning that list (none at the top level).
struct FolderSlot {
  std::vector<FolderPtr>* list = nullptr;
  FolderPtr parent;
  std::vector<FolderPtr>::iterator it;
};

// Callers pass a null parent for a collection's top-level folders; the recursion passes the folder
// it descends into. For B inside top-level A, the result is A's folder list with A as parent; for
// A itself it is the collection's list with no parent.
std::optional<FolderSlot> findFolderSlot(std::vector<FolderPtr>& folders, const FolderPtr& parent,
                                         const std::string& id) {
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (matchesItemId((*it)->id, id)) return FolderSlot{&folders, parent, it};
    if (auto inner = findFolderSlot((*it)->folders, *it, id)) return inner;
  }
  return std::nullopt;
}

// Read-only counterpart of findFolderSlot, for callers that need the folder but not its place in a
// list.
FolderPtr findFolderDeep(const std::vector<FolderPtr>& folders, const std::string& id) {
  for (const FolderPtr& folder : folders) {
    if (matchesItemId(folder->id, id)) return folder;
    if (FolderPtr inner = findFolderDeep(folder->folders, id)) return inner;
  }
  return nullptr;
}

// A request with this id anywhere in the folder or its subfolders.
bool folderHoldsRequest(const FolderRecord& folder, const std::string& id) {
  if (indexOfId(folder.requests, id) != folder.requests.end()) return true;
  return std::any_of(folder.folders.begin(), folder.folders.end(),
                     [&](const FolderPtr& inner) { return folderHoldsRequest(*inner, id); });
}

// Looks only below the folder and does not compare the folder itself, so canMoveItem tests that id
// separately.
bool folderHoldsFolder(const FolderRecord& folder, const std::string& id) {
  return std::any_of(folder.folders.begin(), folder.folders.end(), [&](const FolderPtr& inner) {
    return matchesItemId(inner->id, id) || folderHoldsFolder(*inner, id);
  });
}

// The requests a move targets: the folder's when one is named, else the collection's root requests.
std::vector<RequestPtr>* targetRequests(CollectionRecord& collection, const std::optional<std::string>& folderId) {
  // Null means the named folder is not in this collection, even if another collection has it.
  if (!folderId) return &collection.requests;
  FolderPtr folder = findFolderIn(collection, *folderId);
  return folder ? &folder->requests : nullptr;
}

// A name of nothing but whitespace comes back empty, which renameItem takes as a refusal.
std::string trimmedName(const std::string& name) { return QString::fromStdString(name).trimmed().toStdString(); }

}  // namespace

// Both keys are written in either case; an item at the root gets an explicit null folderId instead
// of a missing key.
Json treeLocationToJson(const TreeLocation& location) {
  return Json{{"collectionId", location.collectionId},
              {"folderId", location.folderId ? Json(*location.folderId) : Json(nullptr)}};
}

std::string savedToCollectionNotice(const std::string& requestName) {
  return "Saved \"" + requestName + "\" to collection.";
}

// ---- Lookups ----

RequestPtr findRequestById(const WorkspaceStore& store, const std::string& id) {
  for (const CollectionPtr& collection : store.collections)
    if (auto slot = findRequestIn(*collection, id)) return *slot->it;
  return nullptr;
}

// Names the folder that directly holds the request, not the chain above it. An empty folderId
// means the collection's root, while an empty result means the request is not in the tree, as with
// a detached active request.
std::optional<TreeLocation> locateRequest(const WorkspaceStore& store, const std::string& requestId) {
  for (const CollectionPtr& collection : store.collections) {
    if (auto slot = findRequestIn(*collection, requestId)) {
      TreeLocation location{collection->id, std::nullopt};
      if (slot->folder) location.folderId = slot->folder->id;
      return location;
    }
  }
  return std::nullopt;
}

FolderPtr findFolderIn(const CollectionRecord& collection, const std::string& folderId) {
  return findFolderDeep(collection.folders, folderId);
}

FolderPtr findFolderById(const WorkspaceStore& store, const std::string& folderId) {
  for (const CollectionPtr& collection : store.collections)
    if (FolderPtr folder = findFolderIn(*collection, folderId)) return folder;
  return nullptr;
}

// Here folderId in the result is the parent of the folder asked for, and is unset for a top-level
// folder.
std::optional<TreeLocation> locateFolder(const WorkspaceStore& store, const std::string& folderId) {
  for (const CollectionPtr& collection : store.collections) {
    if (auto slot = findFolderSlot(collection->folders, nullptr, folderId)) {
      TreeLocation location{collection->id, std::nullopt};
      if (slot->parent) location.folderId = slot->parent->id;
      return location;
    }
  }
  return std::nullopt;
}

// ---- Moves ----

bool canMoveItem(const WorkspaceStore& store, const TreeItemRef& item, const std::string& collectionId,
                 const std::optional<std::string>& folderId, const std::optional<std::string>& beforeId) {
  // Decides without changing anything. moveRequest and moveFolder ask this first, so a refused
  // move leaves the store untouched, with no save and no notification.
  CollectionPtr target = findCollectionById(store, collectionId);
  if (!target) return false;

  if (item.kind == CollectionItemKind::collection) {
    // The target collection is the one the moved collection goes in front of.
    return !folderId && !beforeId && item.id != collectionId && findCollectionById(store, item.id) != nullptr;
  }

  // Stays null for a drop at the collection's root; the checks below then use the root request
  // list.
  FolderPtr targetFolder;
  if (folderId) {
    targetFolder = findFolderIn(*target, *folderId);
    if (!targetFolder) return false;
  }
  // The anchor must sit directly in the target list. A request elsewhere in the collection, even
  // in a subfolder of the target, is refused, because the insert position is searched in that one
  // list.
  if (beforeId) {
    const auto& list = targetFolder ? targetFolder->requests : target->requests;
    if (indexOfId(list, *beforeId) == list.end()) return false;
  }
  // A request cannot go in front of itself: once it is taken out, its own id would no longer mark
  // a position.
  if (item.kind == CollectionItemKind::request)
    return (!beforeId || item.id != *beforeId) && locateRequest(store, item.id).has_value();

  // Folders can only be appended, so a request to place one before something is refused.
  if (beforeId) return false;
  FolderPtr moved = findFolderById(store, item.id);
  if (!moved) return false;
  if (!folderId) return true;
  // Prevents a cycle. If A contains B, moving A into B would take A out of the tree and hang it
  // below its own child, leaving both unreachable from the collection. The same holds for moving A
  // into A.
  return *folderId != item.id && !folderHoldsFolder(*moved, *folderId);
}

bool moveRequest(WorkspaceStore& store, const std::string& requestId, const std::string& collectionId,
                 const std::optional<std::string>& folderId, const std::optional<std::string>& beforeId) {
  if (!canMoveItem(store, {CollectionItemKind::request, requestId}, collectionId, folderId, beforeId)) return false;
  // canMoveItem answers only yes or no, so the slot is looked up again here to get the list and
  // iterator for the removal.
  std::optional<RequestSlot> source;
  for (const CollectionPtr& collection : store.collections)
    if ((source = findRequestIn(*collection, requestId))) break;
  CollectionPtr target = findCollectionById(store, collectionId);
  std::vector<RequestPtr>* targetList = targetRequests(*target, folderId);
  if (!source || !targetList) return false;

  // Copied before the erase, which invalidates the iterator and drops the list's hold on the
  // request.
  RequestPtr moved = *source->it;
  source->list->erase(source->it);
  // Looked up after the erase because source and target may be the same list. Moving A before C in
  // [A, B, C] first leaves [B, C]; C is then at index 1 and the result is [B, A, C]. A position
  // taken earlier would be stale.
  auto at = beforeId ? indexOfId(*targetList, *beforeId) : targetList->end();
  targetList->insert(at, moved);

  // The active request itself stays the same; only the collection it counts under follows the
  // move.
  if (store.activeRequest && store.activeRequest->id == requestId) store.activeCollection = target;
  scheduleSave(store);
  store.notify();
  return true;
}

bool moveFolder(WorkspaceStore& store, const std::string& folderId, const std::string& collectionId,
                const std::optional<std::string>& targetFolderId) {
  if (!canMoveItem(store, {CollectionItemKind::folder, folderId}, collectionId, targetFolderId, std::nullopt))
    return false;
  std::optional<FolderSlot> source;
  for (const CollectionPtr& collection : store.collections)
    if ((source = findFolderSlot(collection->folders, nullptr, folderId))) break;
  CollectionPtr target = findCollectionById(store, collectionId);
  // Without a target folder the moved one lands at the collection's top level, after the folders
  // already there.
  std::vector<FolderPtr>* targetList = &target->folders;
  if (targetFolderId) {
    FolderPtr folder = findFolderIn(*target, *targetFolderId);
    targetList = folder ? &folder->folders : nullptr;
  }
  if (!source || !targetList) return false;

  // The target lies outside the moved folder, so its list survives the removal.
  FolderPtr moved = *source->it;
  source->list->erase(source->it);
  targetList->push_back(moved);

  // The active request may lie at any depth in the moved folder, so its collection is worked out
  // afresh from the tree. If it is not in the tree at all, the active collection stays.
  if (store.activeRequest) {
    if (auto location = locateRequest(store, store.activeRequest->id))
      store.activeCollection = findCollectionById(store, location->collectionId);
  }
  scheduleSave(store);
  store.notify();
  return true;
}

// Does its own checks instead of asking canMoveItem, since an absent beforeId is valid here and
// sends the collection to the end of the list.
bool moveCollection(WorkspaceStore& store, const std::string& movedId, const std::optional<std::string>& beforeId) {
  auto moved = indexOfId(store.collections, movedId);
  if (moved == store.collections.end()) return false;
  // Checked before the removal, so an unknown anchor cannot cost the store a collection.
  if (beforeId && (*beforeId == movedId || !findCollectionById(store, *beforeId))) return false;
  CollectionPtr collection = *moved;
  store.collections.erase(moved);
  // Searched after the erase, as in moveRequest, because removing an earlier element shifts the
  // anchor.
  auto at = beforeId ? indexOfId(store.collections, *beforeId) : store.collections.end();
  store.collections.insert(at, collection);
  scheduleSave(store);
  store.notify();
  return true;
}

// ---- Names ----

void renameItem(WorkspaceStore& store, CollectionItemKind kind, const std::string& id, const std::string& name) {
  // A blank name is ignored without a save or notification, so the item keeps its old one.
  const std::string trimmed = trimmedName(name);
  if (trimmed.empty()) return;
  switch (kind) {
    case CollectionItemKind::request: {
      RequestPtr request = findRequestById(store, id);
      if (!request) return;
      request->name = trimmed;
      // The active request may be a detached copy of the tree's request.
      if (store.activeRequest && store.activeRequest->id == id) store.activeRequest->name = trimmed;
      break;
    }
    case CollectionItemKind::folder: {
      FolderPtr folder = findFolderById(store, id);
      if (!folder) return;
      folder->name = trimmed;
      break;
    }
    case CollectionItemKind::collection: {
      CollectionPtr collection = findCollectionById(store, id);
      if (!collection) return;
      collection->name = trimmed;
      break;
    }
  }
  scheduleSave(store);
  store.notify();
}

// ---- Deletes ----

namespace {

// The coroutines behind the deletes hold the store through a guard, as the store may be destroyed
// while they wait for the save.
QCoro::Task<bool> deleteRequestIn(QPointer<WorkspaceStore> guard, std::string requestId) {
  // The parameters are taken by value and live in the coroutine's frame, so they outlast the
  // caller's arguments while the save is awaited.
  if (!guard) co_return false;
  WorkspaceStore& store = *guard;
  CollectionPtr holder;
  for (const CollectionPtr& collection : store.collections) {
    if (auto slot = findRequestIn(*collection, requestId)) {
      slot->list->erase(slot->it);
      holder = collection;
      break;
    }
  }
  if (!holder) co_return false;

  // A replacement is sought in the collection that lost the request, then in the first collection
  // that has one. If the whole tree is empty, the active request becomes null and the holder stays
  // the active collection.
  if (store.activeRequest && store.activeRequest->id == requestId) {
    store.activeCollection = holder;
    store.activeRequest = firstRequestOf(*holder);
    if (!store.activeRequest) {
      for (const CollectionPtr& collection : store.collections) {
        if (RequestPtr first = firstRequestOf(*collection)) {
          store.activeCollection = collection;
          store.activeRequest = first;
          break;
        }
      }
    }
  }

  // The request is gone whether or not the save succeeds, so listeners hear of it either way (when
  // the store still exists after the save).
  try {
    // Past this point the store may be gone and the reference dangling, so only the guard is
    // consulted.
    co_await saveNow(store);
  } catch (...) {
    if (guard) guard->notify();
    throw;
  }
  if (guard) guard->notify();
  co_return true;
}

QCoro::Task<bool> deleteCollectionIn(QPointer<WorkspaceStore> guard, std::string collectionId) {
  if (!guard) co_return false;
  WorkspaceStore& store = *guard;
  auto it = indexOfId(store.collections, collectionId);
  if (it == store.collections.end()) co_return false;

  // The active collection and the collection holding the active request are tracked separately and
  // can differ; losing either one calls for a new selection.
  bool wasActive = store.activeCollection && store.activeCollection->id == collectionId;
  if (!wasActive && store.activeRequest) {
    auto location = locateRequest(store, store.activeRequest->id);
    wasActive = location && location->collectionId == collectionId;
  }
  store.collections.erase(it);
  // The store is never left without a collection, which also makes front() below valid.
  if (store.collections.empty()) store.collections.push_back(newDefaultCollection());
  if (wasActive) {
    store.activeCollection = store.collections.front();
    store.activeRequest = firstRequestOf(*store.activeCollection);
  }
  // Drops the deleted collection's key from the stored expansion state; an entry that is not an
  // object is left alone.
  if (auto entry = store.pluginData.find("collectionExpansionState");
      entry != store.pluginData.end() && entry->is_object())
    entry->erase(collectionId);

  // Unlike deleteRequestIn, this notifies before the save, so listeners have already heard of the
  // delete if saveNow then throws.
  store.notify();
  if (!guard) co_return true;  // a listener may have closed the workspace
  co_await saveNow(store);
  co_return true;
}

QCoro::Task<> deleteTreeItemIn(QPointer<WorkspaceStore> guard, TreeItemRef item) {
  if (!guard) co_return;
  // Request and collection deletes are awaited, so their save errors reach the caller.
  // deleteFolder only starts its save, so for a folder this task does not wait for the write.
  switch (item.kind) {
    case CollectionItemKind::request: co_await deleteRequestIn(guard, item.id); break;
    case CollectionItemKind::folder: deleteFolder(*guard, item.id); break;
    case CollectionItemKind::collection: co_await deleteCollectionIn(guard, item.id); break;
  }
}

}  // namespace

QCoro::Task<bool> deleteRequest(WorkspaceStore& store, std::string requestId) {
  return deleteRequestIn(QPointer<WorkspaceStore>(&store), std::move(requestId));
}

void deleteFolder(WorkspaceStore& store, const std::string& folderId) {
  for (const CollectionPtr& collection : store.collections) {
    auto slot = findFolderSlot(collection->folders, nullptr, folderId);
    if (!slot) continue;
    // Keeps the folder reachable after its slot is erased.
    FolderPtr removed = *slot->it;
    // Covers requests in subfolders too, since they go with the folder. Clearing the active
    // request here makes the fallback below choose another.
    if (store.activeRequest && folderHoldsRequest(*removed, store.activeRequest->id)) store.activeRequest = nullptr;
    slot->list->erase(slot->it);
    if (!store.activeCollection) store.activeCollection = collection;
    // The replacement comes from the active collection, which need not be the one that held the
    // folder. It stays null when firstRequestOf finds none there. This also selects a request when
    // none was active before.
    if (!store.activeRequest) store.activeRequest = firstRequestOf(*store.activeCollection);
    startSaveNow(store);
    store.notify();
    return;
  }
}

QCoro::Task<bool> deleteCollection(WorkspaceStore& store, std::string collectionId) {
  return deleteCollectionIn(QPointer<WorkspaceStore>(&store), std::move(collectionId));
}

QCoro::Task<> deleteTreeItem(WorkspaceStore& store, TreeItemRef item) {
  return deleteTreeItemIn(QPointer<WorkspaceStore>(&store), std::move(item));
}

std::string itemKindLabel(CollectionItemKind kind) {
  std::string label = collectionItemKindName(kind);
  // Upper-cases by ASCII offset, which holds for a name starting with a to z: 'r' is 114, and 114
  // - 97 + 65 = 82, 'R'. An empty name is returned as is.
  if (!label.empty()) label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

// ---- Saving requests into the tree ----

std::string saveActiveRequestToFirstCollection(WorkspaceStore& store) {
  if (!store.activeRequest) return kNoRequestToSaveNotice;
  // Held before a default collection can be added, since that changes the active request; the
  // clone and the notice must both use the original one.
  RequestPtr active = store.activeRequest;
  if (store.collections.empty()) addDefaultCollection(store);  // its "New Request 1" becomes active
  store.collections.front()->requests.push_back(cloneRequest(*active));
  startSaveNow(store);
  store.notify();
  return savedToCollectionNotice(active->name);
}

void saveRequestToLocation(WorkspaceStore& store, const std::string& collectionId,
                           const std::optional<std::string>& folderId, bool overwrite, const RequestRecord& request) {
  CollectionPtr collection = findCollectionById(store, collectionId);
  if (!collection) return;
  std::vector<RequestPtr>* list = &collection->requests;
  if (folderId) {
    FolderPtr folder = findFolderById(store, *folderId);  // searched in the whole tree
    if (!folder) return;
    list = &folder->requests;
  }
  // Compares names exactly, case included, and only within the target list. The first of several
  // equal names is the one overwritten.
  auto sameName = std::find_if(list->begin(), list->end(), [&](const RequestPtr& r) { return r->name == request.name; });
  RequestPtr saved;
  // Without overwrite a new entry is appended even if the name is taken, so one list can hold
  // several requests of the same name.
  if (!overwrite || sameName == list->end()) {
    saved = copyRequestAs(request, request.name);
    list->push_back(saved);
  } else {
    // Updated in place: the entry keeps its id, its position and its object, so pointers to it see
    // the new contents.
    saved = *sameName;
    saved->method = request.method;
    saved->url = request.url;
    saved->headers = request.headers;
    saved->body = request.body;
  }
  // The tree's own object becomes active, not the request passed in, so later edits of the active
  // request act on the saved entry.
  store.activeCollection = collection;
  store.activeRequest = saved;
  startSaveNow(store);
  store.notify();
}

// Copies exactly these four content fields. A field added to RequestRecord stays at its default in
// the copy until it is listed here, and likewise in the overwrite branch of saveRequestToLocation.
RequestPtr copyRequestAs(const RequestRecord& request, const std::string& name) {
  auto copy = std::make_shared<RequestRecord>();
  copy->id = newFolderId();  // a microsecond stamp, never repeated within the run
  copy->name = name;
  copy->method = request.method;
  copy->url = request.url;
  copy->headers = request.headers;
  copy->body = request.body;
  return copy;
}

}  // namespace korvane
