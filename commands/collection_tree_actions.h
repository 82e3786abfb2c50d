#pragma once
// The command layer's side of the collection tree: its dialogs, the node action handler for the
// export and header buttons, opening a request and the request name field after a rename. The shell
// installs it once at start-up, together with the family maker that lets a button running
// "core.collection.new" open the same New Collection dialog.

#include "commands/studio_action_wiring.h"
#include "renderer/collection_tree_events.h"

#include <memory>

namespace korvane {

inline constexpr char kRequestNameInputId[] = "requestNameInput";

class CommandCollectionTreeEvents final : public CollectionTreeEvents {
 public:
  void newCollectionRequested(StudioViewState& view) override;
  void newFolderRequested(StudioViewState& view, std::string collectionId, std::optional<TreeItemRef> parent) override;
  void deleteRequested(StudioViewState& view, TreeItemRef item, std::string shownName) override;
  void moveRequested(StudioViewState& view, TreeItemRef item) override;
  void nodeActionRequested(StudioViewState& view, Json action) override;
  void requestOpened(StudioViewState& view, RequestPtr request) override;
  void activeRequestRenamed(StudioViewState& view, std::string name) override;
};

// Makes `promptNewCollection` of the view's collection family open the tree's dialog, keeping the
// family's other entries as they were.
ActionFamilyMaker collectionTreeFamilyMaker();

// Opening a request of the tree where no request tab can open beside it: a detached copy becomes the
// active request, in the collection that holds the record.
void openTreeRequest(WorkspaceStore& store, const RequestPtr& request);

}  // namespace korvane
