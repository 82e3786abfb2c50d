/*
 * Forwards each command to the free function of the same name; the korvane:: qualifier keeps the
 * members from calling themselves.
 */
#include "workspace/collection_editing.h"

#include "workspace/collection_additions.h"

namespace korvane {

void StoreCollectionEditing::addRequestToActiveCollection() { korvane::addRequestToActiveCollection(store_); }

void StoreCollectionEditing::addDefaultCollection() { korvane::addDefaultCollection(store_); }

void StoreCollectionEditing::addCollectionFromJson(Json collection) {
  korvane::addCollectionFromJson(store_, collection);
}

}  // namespace korvane
