/*
 * Puts new collections and requests into the store and makes them active. Both ways of adding a
 * collection end in addActiveCollection, which changes the list and the active items before it
 * saves and notifies, so the save and the listeners meet a finished state. addCollectionFromJson
 * does its checks and conversion first, so a throw leaves the store as it was.
 */
#include "workspace/collection_additions.h"

#include "core/json_nesting.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QString>

#include <algorithm>

namespace korvane {

CollectionPtr addCollectionFromJson(WorkspaceStore& store, const Json& map) {
  // Measured before the recursive conversion, which a value this deep would overflow.
  if (jsonValueNestsDeeperThan(map)) throw RecordTypeError(kCollectionNestsTooDeep);
  CollectionPtr collection = collectionFromJson(map);
  bool blank = QString::fromStdString(collection->id).trimmed().isEmpty();
  bool taken = std::any_of(store.collections.begin(), store.collections.end(),
                           [&](const CollectionPtr& c) { return hasSameCollectionId(*c, *collection); });
  // Ids must stay unique because lookups by id take the first match.
  if (blank || taken) collection->id = newCollectionId();
  return addActiveCollection(store, std::move(collection));
}

CollectionPtr addDefaultCollection(WorkspaceStore& store) {
  return addActiveCollection(store, newDefaultCollection());
}

CollectionPtr addActiveCollection(WorkspaceStore& store, CollectionPtr collection) {
  store.collections.push_back(collection);
  store.activeCollection = collection;
  store.activeRequest = firstRequestOf(*collection);
  startSaveNow(store);
  store.notify();
  return collection;
}

RequestPtr addRequestToActiveCollection(WorkspaceStore& store) {
  if (!store.activeCollection) store.activeCollection = newDefaultCollection();
  const CollectionPtr& active = store.activeCollection;
  // The active collection may be missing from the list, for instance when just made above; without
  // this the new request would hang outside the tree.
  bool listed = std::any_of(store.collections.begin(), store.collections.end(),
                            [&](const CollectionPtr& c) { return hasSameCollectionId(*c, *active); });
  if (!listed) store.collections.push_back(active);
  RequestPtr request = newDefaultRequest();
  active->requests.push_back(request);
  store.activeRequest = request;
  store.notify();
  startSaveNow(store);
  return request;
}

}  // namespace korvane
