#pragma once
// How commands add collections and requests to the workspace. StoreCollectionEditing serves it with
// the collection additions on one store.

#include "core/json.h"

namespace korvane {

class WorkspaceStore;

class CollectionEditing {
 public:
  virtual ~CollectionEditing() = default;

  virtual void addRequestToActiveCollection() = 0;
  virtual void addDefaultCollection() = 0;
  // Fails before the store changes when the map is no collection.
  virtual void addCollectionFromJson(Json collection) = 0;
};

class StoreCollectionEditing final : public CollectionEditing {
 public:
  explicit StoreCollectionEditing(WorkspaceStore& store) : store_(store) {}

  void addRequestToActiveCollection() override;
  void addDefaultCollection() override;
  void addCollectionFromJson(Json collection) override;

 private:
  WorkspaceStore& store_;
};

}  // namespace korvane
