#pragma once
// Adding collections and requests to the workspace store: from JSON, a default collection, and a
// default request in the active collection. Each saves at once and notifies.

#include "core/json.h"
#include "workspace/records.h"

namespace korvane {

class WorkspaceStore;

inline constexpr char kCollectionNestsTooDeep[] = "The collection is nested too deeply.";

// Adds the collection given as JSON and makes it and its first request active. A blank id or one
// already in the store gets a new collection id. A malformed map, or one nested deeper than
// kMaxJsonNesting, throws RecordTypeError before the store changes.
CollectionPtr addCollectionFromJson(WorkspaceStore& store, const Json& map);
// Adds "My Collection" with one default request and makes both active.
CollectionPtr addDefaultCollection(WorkspaceStore& store);
// Appends a collection, makes it and its first request active, saves at once and notifies.
CollectionPtr addActiveCollection(WorkspaceStore& store, CollectionPtr collection);
// Adds a default request to the active collection (made first when there is none) and makes it active.
RequestPtr addRequestToActiveCollection(WorkspaceStore& store);

// The one test that two collections have equal ids.
inline bool hasSameCollectionId(const CollectionRecord& a, const CollectionRecord& b) { return a.id == b.id; }

}  // namespace korvane
