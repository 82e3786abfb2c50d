/*
 * Finds, moves, renames, deletes and saves items in the tree of collections, folders and requests.
 * Callers name an item by id or by a TreeItemRef that may carry its record; both become an
 * ItemMatch, which the searches use to return a slot, meaning the owning list and the position in
 * it. A change goes through such a slot, then mends the active collection and request, and then
 * saves and notifies. Slots hold iterators and pointers into the lists, so they are used before
 * the list changes again. Deletes that wait for a save are coroutines guarding against the store's
 * destruction.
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

// What names one item: its record when the caller holds it, else the first item with its id.
struct ItemMatch {
  // With a record set the id is ignored, so two items sharing an id can be told apart. The record
  // is an untyped address, which lets one matcher serve requests, folders and collections. It is
  // compared and never dereferenced.
  std::string id;
  const void* record = nullptr;
  template <typename Ptr>
  bool operator()(const Ptr& item) const {
    return record ? static_cast<const void*>(item.get()) == record : matchesItemId(item->id, id);
  }
};

ItemMatch matchOf(const std::string& id) { return ItemMatch{id, nullptr}; }
ItemMatch matchOf(const TreeItemRef& item) { return ItemMatch{item.id, item.record.get()}; }

// The first matching item (an iterator into the list, const or not as the list is).
template <typename List>
auto indexOf(List& list, const ItemMatch& match) {
  return std::find_if(list.begin(), list.end(), [&](const auto& item) { return match(item); });
}

template <typename List>
auto indexOfId(List& list, const std::string& id) {
  return indexOf(list, matchOf(id));
}

// Where one request sits: the list that holds it and the folder owning that list (none at the root).
struct RequestSlot {
  // Points into the collection or folder owning the list, so it is valid while that owner lives.
  // The iterator beside it ends with the next insert or erase in the list.
  std::vector<RequestPtr>* list = nullptr;
  FolderPtr folder;
  std::vector<RequestPtr>::iterator it;
};

// Depth-first through one folder list, a folder's own requests before its subfolders.
std::optional<RequestSlot> findRequestInFolders(std::vector<FolderPtr>& folders, const ItemMatch& match) {
  // With folder A holding request r1 and a subfolder holding r2, and folder B holding r3, the
  // order is r1, r2, r3. When an id occurs twice, the first in this order wins.
  for (const FolderPtr& folder : folders) {
    if (auto it = indexOf(folder->requests, match); it != folder->requests.end())
      return RequestSlot{&folder->requests, folder, it};
    if (auto inner = findRequestInFolders(folder->folders, match)) return inner;
  }
  return std::nullopt;
}

// Requests at the root come before those in folders, and their slot has no folder.
std::optional<RequestSlot> findRequestIn(CollectionRecord& collection, const ItemMatch& match) {
  if (auto it = indexOf(collection.requests, match); it != collection.requests.end())
    return RequestSlot{&collection.requests, nullptr, it};
  return findRequestInFolders(collection.folders, match);
}

// The request's slot and the collection holding it, in tree order.
std::optional<RequestSlot> findRequestSlot(const WorkspaceStore& store, const ItemMatch& match,
                                           CollectionPtr* holder = nullptr) {
  for (const CollectionPtr& collection : store.collections) {
    if (auto slot = findRequestIn(*collection, match)) {
      if (holder) *holder = collection;
      return slot;
    }
  }
  return std::nullopt;
}

// The folder list holding a folder, and the folder owning that list (none at the top level).
struct FolderSlot {
  std::vector<FolderPtr>* list = nullptr;
  FolderPtr parent;
  std::vector<FolderPtr>::iterator it;
};

std::optional<FolderSlot> findFolderSlot(std::vector<FolderPtr>& folders, const FolderPtr& parent,
                                         const ItemMatch& match) {
  // The folder itself is tested before its subfolders. The parent is handed down the recursion
  // because a folder record is not asked for its owner; the callers start with null for the top
  // level.
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (match(*it)) return FolderSlot{&folders, parent, it};
    if (auto inner = findFolderSlot((*it)->folders, *it, match)) return inner;
  }
  return std::nullopt;
}

FolderPtr findFolderDeep(const std::vector<FolderPtr>& folders, const ItemMatch& match) {
  for (const FolderPtr& folder : folders) {
    if (match(folder)) return folder;
    if (FolderPtr inner = findFolderDeep(folder->folders, match)) return inner;
  }
  return nullptr;
}

FolderPtr findFolderAnywhere(const WorkspaceStore& store, const ItemMatch& match) {
  for (const CollectionPtr& collection : store.collections)
    if (FolderPtr folder = findFolderDeep(collection->folders, match)) return folder;
  return nullptr;
}

// A request with this id anywhere in the folder or its subfolders.
bool folderHoldsRequest(const FolderRecord& folder, const std::string& id) {
  if (indexOfId(folder.requests, id) != folder.requests.end()) return true;
  return std::any_of(folder.folders.begin(), folder.folders.end(),
                     [&](const FolderPtr& inner) { return folderHoldsRequest(*inner, id); });
}

// Whether the folder is the given one or lies anywhere below it.
bool folderIsOrLiesIn(const FolderRecord& outer, const FolderRecord& folder) {
  // Compares addresses and not ids, so another folder that happens to have the same id is not
  // mistaken for this one.
  if (&outer == &folder) return true;
  return std::any_of(outer.folders.begin(), outer.folders.end(),
                     [&](const FolderPtr& inner) { return folderIsOrLiesIn(*inner, folder); });
}

std::optional<ItemMatch> optionalMatch(const std::optional<TreeItemRef>& item) {
  // An empty result means that the caller named no item. It differs from a match that finds
  // nothing, which makes a move fail.
  if (!item) return std::nullopt;
  return matchOf(*item);
}

std::optional<TreeItemRef> refOf(CollectionItemKind kind, const std::optional<std::string>& id) {
  // A reference made from a bare id has no record, so it is matched by id.
  if (!id) return std::nullopt;
  return TreeItemRef{kind, *id, nullptr};
}

// What a move targets, resolved: the collection, the folder (when one is named) and the request list.
struct MoveTarget {
  CollectionPtr collection;
  FolderPtr folder;
  std::vector<RequestPtr>* requests = nullptr;
  std::vector<FolderPtr>* folders = nullptr;
};

std::optional<MoveTarget> resolveTarget(const WorkspaceStore& store, const std::string& collectionId,
                                        const std::optional<ItemMatch>& folder) {
  MoveTarget target;
  target.collection = findCollectionById(store, collectionId);
  if (!target.collection) return std::nullopt;
  // Without a named folder the target is the root of the collection. The list pointers lead into
  // the collection or folder record, so they survive a change to the list that holds that record.
  target.requests = &target.collection->requests;
  target.folders = &target.collection->folders;
  if (folder) {
    // The folder must lie in the target collection itself.
    target.folder = findFolderDeep(target.collection->folders, *folder);
    // A named folder that is not found fails the move; falling back to the root would put the item
    // somewhere the caller did not ask for.
    if (!target.folder) return std::nullopt;
    target.requests = &target.folder->requests;
    target.folders = &target.folder->folders;
  }
  return target;
}

// Answers for all three kinds without changing anything, and the request and folder moves call it
// first. `collectionId` is the destination of a request or folder, but for a collection it is the
// neighbour to be placed in front of.
bool canMove(const WorkspaceStore& store, CollectionItemKind kind, const ItemMatch& item,
             const std::string& collectionId, const std::optional<ItemMatch>& folder,
             const std::optional<ItemMatch>& before) {
  if (kind == CollectionItemKind::collection) {
    // The target collection is the one the moved collection goes in front of.
    if (folder || before || !findCollectionById(store, collectionId)) return false;
    auto moved = indexOf(store.collections, item);
    return moved != store.collections.end() && (*moved)->id != collectionId;
  }
  const std::optional<MoveTarget> target = resolveTarget(store, collectionId, folder);
  if (!target) return false;
  RequestPtr beforeRequest;
  if (before) {
    // The request to go before must lie directly in the target list; one in a subfolder or another
    // collection refuses the move.
    auto at = indexOf(*target->requests, *before);
    if (at == target->requests->end()) return false;
    beforeRequest = *at;
  }
  if (kind == CollectionItemKind::request) {
    std::optional<RequestSlot> slot = findRequestSlot(store, item);
    // Without a request to go before, it is enough that the moved one exists. Its present list is
    // a valid target too, and the move then puts it at the end.
    if (!slot || !beforeRequest) return slot.has_value();
    // Named by records, a request may go before another of the same id; by ids it may not.
    return item.record || before->record ? *slot->it != beforeRequest : item.id != before->id;
  }
  // Folders cannot be placed before another item, since a moved folder goes to the end of its
  // target list.
  if (before) return false;
  FolderPtr moved = findFolderAnywhere(store, item);
  if (!moved) return false;
  // A folder moved into itself or into its own subfolder would be cut off from the tree and form a
  // ring of owners. The root of a collection is never inside a folder, so it needs no test.
  return !target->folder || !folderIsOrLiesIn(*moved, *target->folder);
}

bool moveRequestMatching(WorkspaceStore& store, const ItemMatch& item, const std::string& collectionId,
                         const std::optional<ItemMatch>& folder, const std::optional<ItemMatch>& before) {
  if (!canMove(store, CollectionItemKind::request, item, collectionId, folder, before)) return false;
  std::optional<RequestSlot> source = findRequestSlot(store, item);
  std::optional<MoveTarget> target = resolveTarget(store, collectionId, folder);
  if (!source || !target) return false;

  // Holding the pointer keeps the record alive between its removal and its insertion.
  RequestPtr moved = *source->it;
  source->list->erase(source->it);
  // Looked up after the removal because source and target may be the same list, where erasing
  // shifts positions. Moving A before C in [A, B, C] first leaves [B, C], then finds C at index 1
  // and gives [B, A, C].
  auto at = before ? indexOf(*target->requests, *before) : target->requests->end();
  target->requests->insert(at, moved);

  // The active collection follows its request into the target. Ids are compared because the active
  // request may be a copy separate from the tree's record.
  if (store.activeRequest && store.activeRequest->id == moved->id) store.activeCollection = target->collection;
  scheduleSave(store);
  store.notify();
  return true;
}

bool moveFolderMatching(WorkspaceStore& store, const ItemMatch& item, const std::string& collectionId,
                        const std::optional<ItemMatch>& folder) {
  if (!canMove(store, CollectionItemKind::folder, item, collectionId, folder, std::nullopt)) return false;
  std::optional<FolderSlot> source;
  // The folder may come from a collection other than the target, so they are searched in order
  // until the first slot is found.
  for (const CollectionPtr& collection : store.collections)
    if ((source = findFolderSlot(collection->folders, nullptr, item))) break;
  std::optional<MoveTarget> target = resolveTarget(store, collectionId, folder);
  if (!source || !target) return false;

  // The target lies outside the moved folder, so its list survives the removal.
  FolderPtr moved = *source->it;
  source->list->erase(source->it);
  // Moving a folder to the parent it already has sends it to the end: A in [A, B, C] gives [B, C,
  // A].
  target->folders->push_back(moved);

  if (store.activeRequest) {
    // The active request may have travelled inside the folder at some depth, so it is located anew
    // after the move. If it is not in the tree, the active collection stays as it is.
    if (auto location = locateRequest(store, store.activeRequest->id))
      store.activeCollection = findCollectionById(store, location->collectionId);
  }
  scheduleSave(store);
  store.notify();
  return true;
}

bool moveCollectionMatching(WorkspaceStore& store, const ItemMatch& item, const std::optional<std::string>& beforeId) {
  auto moved = indexOf(store.collections, item);
  if (moved == store.collections.end()) return false;
  // Both conditions are tested before the erase, so a refused move leaves the order alone. An
  // absent beforeId is allowed and means the end of the list.
  if (beforeId && ((*moved)->id == *beforeId || !findCollectionById(store, *beforeId))) return false;
  CollectionPtr collection = *moved;
  store.collections.erase(moved);
  // The neighbour is searched for after the erase, which has shifted the positions. Moving C
  // before A in [A, B, C] leaves [A, B] and then gives [C, A, B].
  auto at = beforeId ? indexOfId(store.collections, *beforeId) : store.collections.end();
  store.collections.insert(at, collection);
  scheduleSave(store);
  store.notify();
  return true;
}

std::string trimmedName(const std::string& name) { return QString::fromStdString(name).trimmed().toStdString(); }

}  // namespace

Json treeLocationToJson(const TreeLocation& location) {
  // The folderId key is written for root items too, with null as its value.
  return Json{{"collectionId", location.collectionId},
              {"folderId", location.folderId ? Json(*location.folderId) : Json(nullptr)}};
}

std::string savedToCollectionNotice(const std::string& requestName) {
  return "Saved \"" + requestName + "\" to collection.";
}

// ---- Lookups ----

RequestPtr findRequestById(const WorkspaceStore& store, const std::string& id) {
  auto slot = findRequestSlot(store, matchOf(id));
  return slot ? *slot->it : nullptr;
}

std::optional<TreeLocation> locateRequest(const WorkspaceStore& store, const std::string& requestId) {
  for (const CollectionPtr& collection : store.collections) {
    if (auto slot = findRequestIn(*collection, matchOf(requestId))) {
      TreeLocation location{collection->id, std::nullopt};
      // This is the folder directly holding the request, not the outermost one. It stays empty for
      // a request at the collection's root.
      if (slot->folder) location.folderId = slot->folder->id;
      return location;
    }
  }
  return std::nullopt;
}

FolderPtr findFolderIn(const CollectionRecord& collection, const std::string& folderId) {
  return findFolderDeep(collection.folders, matchOf(folderId));
}

FolderPtr findFolderById(const WorkspaceStore& store, const std::string& folderId) {
  return findFolderAnywhere(store, matchOf(folderId));
}

std::optional<TreeLocation> locateFolder(const WorkspaceStore& store, const std::string& folderId) {
  for (const CollectionPtr& collection : store.collections) {
    if (auto slot = findFolderSlot(collection->folders, nullptr, matchOf(folderId))) {
      TreeLocation location{collection->id, std::nullopt};
      // Reports the parent and not the folder's own id, so a top-level folder has an empty
      // folderId.
      if (slot->parent) location.folderId = slot->parent->id;
      return location;
    }
  }
  return std::nullopt;
}

// ---- Moves ----

bool canMoveItem(const WorkspaceStore& store, const TreeItemRef& item, const std::string& collectionId,
                 const std::optional<std::string>& folderId, const std::optional<std::string>& beforeId) {
  return canMoveItem(store, item, collectionId, refOf(CollectionItemKind::folder, folderId),
                     refOf(CollectionItemKind::request, beforeId));
}

bool canMoveItem(const WorkspaceStore& store, const TreeItemRef& item, const std::string& collectionId,
                 const std::optional<TreeItemRef>& folder, const std::optional<TreeItemRef>& before) {
  return canMove(store, item.kind, matchOf(item), collectionId, optionalMatch(folder), optionalMatch(before));
}

bool moveRequest(WorkspaceStore& store, const std::string& requestId, const std::string& collectionId,
                 const std::optional<std::string>& folderId, const std::optional<std::string>& beforeId) {
  return moveRequestMatching(store, matchOf(requestId), collectionId,
                             optionalMatch(refOf(CollectionItemKind::folder, folderId)),
                             optionalMatch(refOf(CollectionItemKind::request, beforeId)));
}

bool moveFolder(WorkspaceStore& store, const std::string& folderId, const std::string& collectionId,
                const std::optional<std::string>& targetFolderId) {
  return moveFolderMatching(store, matchOf(folderId), collectionId,
                            optionalMatch(refOf(CollectionItemKind::folder, targetFolderId)));
}

bool moveCollection(WorkspaceStore& store, const std::string& movedId, const std::optional<std::string>& beforeId) {
  return moveCollectionMatching(store, matchOf(movedId), beforeId);
}

bool moveTreeItemTo(WorkspaceStore& store, const TreeItemRef& item, const std::string& collectionId,
                    const std::optional<TreeItemRef>& folder, const std::optional<TreeItemRef>& before) {
  // Checked here for all kinds because moveCollectionMatching takes neither a folder nor a request
  // to go before; without this a collection move naming one of them would go ahead and ignore it.
  if (!canMoveItem(store, item, collectionId, folder, before)) return false;
  switch (item.kind) {
    case CollectionItemKind::request:
      return moveRequestMatching(store, matchOf(item), collectionId, optionalMatch(folder), optionalMatch(before));
    case CollectionItemKind::folder:
      return moveFolderMatching(store, matchOf(item), collectionId, optionalMatch(folder));
    case CollectionItemKind::collection:
      return moveCollectionMatching(store, matchOf(item), collectionId);
  }
  // Reached when the kind holds a value outside the enumeration; nothing is moved then.
  return false;
}

// ---- Names ----

void renameItem(WorkspaceStore& store, CollectionItemKind kind, const std::string& id, const std::string& name) {
  renameItem(store, TreeItemRef{kind, id, nullptr}, name);
}

void renameItem(WorkspaceStore& store, const TreeItemRef& item, const std::string& name) {
  const std::string trimmed = trimmedName(name);
  // A blank name keeps the old one, with no save and no notification. An item that is not found
  // ends the same way below.
  if (trimmed.empty()) return;
  const ItemMatch match = matchOf(item);
  switch (item.kind) {
    case CollectionItemKind::request: {
      std::optional<RequestSlot> slot = findRequestSlot(store, match);
      if (!slot) return;
      (*slot->it)->name = trimmed;
      // The active request may be a detached copy of the tree's request.
      if (store.activeRequest && store.activeRequest->id == (*slot->it)->id) store.activeRequest->name = trimmed;
      break;
    }
    case CollectionItemKind::folder: {
      FolderPtr folder = findFolderAnywhere(store, match);
      if (!folder) return;
      folder->name = trimmed;
      break;
    }
    case CollectionItemKind::collection: {
      auto collection = indexOf(store.collections, match);
      if (collection == store.collections.end()) return;
      (*collection)->name = trimmed;
      break;
    }
  }
  scheduleSave(store);
  store.notify();
}

// ---- Deletes ----

namespace {

void deleteFolderMatching(WorkspaceStore& store, const ItemMatch& match) {
  for (const CollectionPtr& collection : store.collections) {
    // Searching collection by collection also yields the holder, which is needed below when no
    // collection is active.
    auto slot = findFolderSlot(collection->folders, nullptr, match);
    if (!slot) continue;
    FolderPtr removed = *slot->it;
    // Asked while the folder is still held. The active request may lie in a nested subfolder, so
    // the whole branch is searched; clearing it here makes the code below choose another.
    if (store.activeRequest && folderHoldsRequest(*removed, store.activeRequest->id)) store.activeRequest = nullptr;
    slot->list->erase(slot->it);
    // Needed before the next line, which dereferences the active collection. That collection may
    // have no requests, and then the active request stays null.
    if (!store.activeCollection) store.activeCollection = collection;
    if (!store.activeRequest) store.activeRequest = firstRequestOf(*store.activeCollection);
    startSaveNow(store);
    store.notify();
    // Leaves after the first match. Going on would also continue a loop over a list that a
    // listener may just have changed.
    return;
  }
}

// The coroutines behind the deletes hold the store through a guard, as the store may be destroyed
// while they wait for the save.
QCoro::Task<bool> deleteRequestIn(QPointer<WorkspaceStore> guard, TreeItemRef item) {
  if (!guard) co_return false;
  // Usable up to the first wait. After that the store may be gone, so the code below asks the
  // guard and no longer touches this reference.
  WorkspaceStore& store = *guard;
  CollectionPtr holder;
  std::optional<RequestSlot> slot = findRequestSlot(store, matchOf(item), &holder);
  if (!slot) co_return false;
  // Copied before the erase, which may release the last hold on the record.
  const std::string requestId = (*slot->it)->id;
  slot->list->erase(slot->it);

  if (store.activeRequest && store.activeRequest->id == requestId) {
    store.activeCollection = holder;
    store.activeRequest = firstRequestOf(*holder);
    // The holder's own requests are preferred, then the first one found in list order. If the
    // whole tree has none, the active request is null and the holder stays the active collection.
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
    co_await saveNow(store);
  } catch (...) {
    if (guard) guard->notify();
    // Passed on after notifying, so the awaiting caller still learns that the save failed.
    throw;
  }
  if (guard) guard->notify();
  co_return true;
}

QCoro::Task<bool> deleteCollectionIn(QPointer<WorkspaceStore> guard, TreeItemRef item) {
  if (!guard) co_return false;
  WorkspaceStore& store = *guard;
  auto it = indexOf(store.collections, matchOf(item));
  if (it == store.collections.end()) co_return false;
  // Copied because the erase below may free the record, while the id is needed afterwards for the
  // expansion state.
  const std::string collectionId = (*it)->id;

  bool wasActive = store.activeCollection && store.activeCollection->id == collectionId;
  // A collection also counts as active when it holds the active request while another one is
  // marked active. This must be found out before the erase, when the request can still be located.
  if (!wasActive && store.activeRequest) {
    auto location = locateRequest(store, store.activeRequest->id);
    wasActive = location && location->collectionId == collectionId;
  }
  store.collections.erase(it);
  // Keeps the list from becoming empty, which the front() below relies on. Deleting the last
  // collection therefore leaves a fresh default one, active if the deleted one was.
  if (store.collections.empty()) store.collections.push_back(newDefaultCollection());
  if (wasActive) {
    store.activeCollection = store.collections.front();
    store.activeRequest = firstRequestOf(*store.activeCollection);
  }
  // The expansion state is keyed by collection id, so the entry of a deleted collection would
  // otherwise stay in the saved plugin data.
  if (auto entry = store.pluginData.find("collectionExpansionState");
      entry != store.pluginData.end() && entry->is_object())
    entry->erase(collectionId);

  // Listeners are told before the save here, so the change shows without waiting for the disk and
  // a failing save does not keep it from them.
  store.notify();
  if (!guard) co_return true;  // a listener may have closed the workspace
  co_await saveNow(store);
  co_return true;
}

QCoro::Task<> deleteTreeItemIn(QPointer<WorkspaceStore> guard, TreeItemRef item) {
  if (!guard) co_return;
  // Requests and collections are awaited until their save is done. A folder's delete merely starts
  // the save, so for a folder this task can finish before the data is written.
  switch (item.kind) {
    case CollectionItemKind::request: co_await deleteRequestIn(guard, item); break;
    case CollectionItemKind::folder: deleteFolderMatching(*guard, matchOf(item)); break;
    case CollectionItemKind::collection: co_await deleteCollectionIn(guard, item); break;
  }
}

}  // namespace

QCoro::Task<bool> deleteRequest(WorkspaceStore& store, std::string requestId) {
  // The public functions are plain calls that make the guard at once and hand over an owned id. No
  // reference to the store or to a caller's text is kept in the coroutine's frame.
  return deleteRequestIn(QPointer<WorkspaceStore>(&store), TreeItemRef{CollectionItemKind::request, std::move(requestId), nullptr});
}

void deleteFolder(WorkspaceStore& store, const std::string& folderId) { deleteFolderMatching(store, matchOf(folderId)); }

QCoro::Task<bool> deleteCollection(WorkspaceStore& store, std::string collectionId) {
  return deleteCollectionIn(QPointer<WorkspaceStore>(&store),
                            TreeItemRef{CollectionItemKind::collection, std::move(collectionId), nullptr});
}

QCoro::Task<> deleteTreeItem(WorkspaceStore& store, TreeItemRef item) {
  return deleteTreeItemIn(QPointer<WorkspaceStore>(&store), std::move(item));
}

std::string itemKindLabel(CollectionItemKind kind) {
  std::string label = collectionItemKindName(kind);
  // Shifts one ASCII letter from small to capital: 'f' is 102, and 102 - 97 + 65 gives 70, which
  // is 'F'. The kind's name must therefore begin with a small ASCII letter.
  if (!label.empty()) label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

// ---- Saving requests into the tree ----

std::string saveActiveRequestToFirstCollection(WorkspaceStore& store) {
  if (!store.activeRequest) return kNoRequestToSaveNotice;
  // Held separately because addDefaultCollection replaces the store's active request; without this
  // the clone below would be made from the new default request. It also keeps the name readable
  // after the listeners have run.
  RequestPtr active = store.activeRequest;
  if (store.collections.empty()) addDefaultCollection(store);  // its "New Request 1" becomes active
  // The tree gets a clone, and the active request stays the object it was.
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
    FolderPtr folder = findFolderIn(*collection, *folderId);
    // An unknown folder saves nothing, rather than putting the request at the collection's root.
    if (!folder) return;
    list = &folder->requests;
  }
  // Looks for the name in the target list alone; the same name in a subfolder does not count.
  auto sameName = std::find_if(list->begin(), list->end(), [&](const RequestPtr& r) { return r->name == request.name; });
  RequestPtr saved;
  // Without `overwrite` a request of the same name is added beside the old one. With it, a request
  // is still added when no name matches.
  if (!overwrite || sameName == list->end()) {
    saved = copyRequestAs(request, request.name);
    list->push_back(saved);
  } else {
    // Overwrites in place: the record keeps its id, its name and its position in the list, and
    // whoever holds the pointer sees the new content.
    saved = *sameName;
    saved->method = request.method;
    saved->url = request.url;
    saved->headers = request.headers;
    saved->body = request.body;
  }
  store.activeCollection = collection;
  // The active request becomes the tree's own record, so later edits to it change the saved item
  // and no detached copy.
  store.activeRequest = saved;
  startSaveNow(store);
  store.notify();
}

RequestPtr copyRequestAs(const RequestRecord& request, const std::string& name) {
  // Starts from a fresh record, so a field not assigned below keeps its default and is not taken
  // from the original.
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

namespace korvane {

// These references carry the record along with the id, so later operations hit exactly this item
// even if another has the same id. A null pointer gives an empty id and no record.
TreeItemRef treeItemOf(const RequestPtr& request) {
  return TreeItemRef{CollectionItemKind::request, request ? request->id : std::string(), request};
}
TreeItemRef treeItemOf(const FolderPtr& folder) {
  return TreeItemRef{CollectionItemKind::folder, folder ? folder->id : std::string(), folder};
}
TreeItemRef treeItemOf(const CollectionPtr& collection) {
  return TreeItemRef{CollectionItemKind::collection, collection ? collection->id : std::string(), collection};
}

CollectionPtr createCollection(WorkspaceStore& store, const std::string& name) {
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = newCollectionId();
  collection->name = name;
  // Starts with one request so that addActiveCollection finds something to make active. The name
  // is used as given, without trimming.
  collection->requests.push_back(newDefaultRequest());
  return addActiveCollection(store, std::move(collection));
}

FolderPtr addFolder(WorkspaceStore& store, const std::string& collectionId, const std::string& name,
                    const std::optional<TreeItemRef>& parent) {
  CollectionPtr collection = findCollectionById(store, collectionId);
  if (!collection) return nullptr;
  FolderPtr parentFolder;
  if (parent) {
    // The parent is searched for in the named collection alone. If it is missing, null is returned
    // before the store changes.
    parentFolder = findFolderDeep(collection->folders, matchOf(*parent));
    if (!parentFolder) return nullptr;
  }
  auto folder = std::make_shared<FolderRecord>();
  folder->id = newFolderId();
  folder->name = name;
  // The new folder goes to the end of its parent's list. The active collection and request stay as
  // they are, since an empty folder offers nothing to select.
  if (parentFolder) parentFolder->folders.push_back(folder);
  else collection->folders.push_back(folder);
  startSaveNow(store);
  store.notify();
  return folder;
}

}  // namespace korvane
