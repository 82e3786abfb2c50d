#pragma once
// What the collection tree asks of the layers above it: the dialogs (new collection, new folder,
// delete, move), the plugin commands of its export and header buttons, opening a request, and the
// request editors following a rename of the active request. The command layer implements it and the
// shell installs it at start-up; until then the tree's requests go nowhere.

#include "core/json.h"
#include "workspace/collection_tree_ops.h"

#include <memory>
#include <optional>
#include <string>

namespace korvane {

class StudioViewState;

class CollectionTreeEvents {
 public:
  virtual ~CollectionTreeEvents() = default;
  virtual void newCollectionRequested(StudioViewState& view) = 0;
  // A new folder in the collection, below `parent` when one is given.
  virtual void newFolderRequested(StudioViewState& view, std::string collectionId,
                                  std::optional<TreeItemRef> parent) = 0;
  virtual void deleteRequested(StudioViewState& view, TreeItemRef item, std::string shownName) = 0;
  virtual void moveRequested(StudioViewState& view, TreeItemRef item) = 0;
  // An action map ({command, payload} or a node's own `action`) for the node action handler.
  virtual void nodeActionRequested(StudioViewState& view, Json action) = 0;
  // A copy of the request opens for editing.
  virtual void requestOpened(StudioViewState& view, RequestPtr request) = 0;
  // The active request was renamed in the tree: the request name field and tabs follow.
  virtual void activeRequestRenamed(StudioViewState& view, std::string name) = 0;
};

// The handler of every view; a view may carry its own (CollectionTreeViewState::events).
void setCollectionTreeEvents(std::shared_ptr<CollectionTreeEvents> events);
CollectionTreeEvents& collectionTreeEventsOf(StudioViewState& view);

}  // namespace korvane
