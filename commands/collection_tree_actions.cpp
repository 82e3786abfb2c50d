/*
 * Connects what the user does in the collection tree to dialogs, node actions and the workspace
 * store. Dialogs and node actions run as detached tasks, so the event handlers return without
 * waiting for an answer. Opening a request and following a rename are done on the spot. The family
 * maker at the end wraps a view's collection family, so that buttons reach the same dialogs as the
 * tree.
 */
#include "commands/collection_tree_actions.h"

#include "commands/action_caller.h"
#include "commands/collection_tree_dialogs.h"
#include "commands/node_actions.h"
#include "commands/save_request_dialog.h"
#include "commands/studio_requests.h"
#include "commands/studio_view_access.h"
#include "core/tasks.h"
#include "renderer/request_tabs.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

namespace korvane {
namespace {

QCoro::Task<> runTreeNodeAction(QPointer<StudioViewState> view, Json action) {
  if (!view) co_return;
  co_await handleNodeAction(studioServicesOf(*view), view, withCallerPlugin(std::move(action), std::string()));
}

// The collection family of a view with the tree's New Collection dialog and the Save Request dialog.
class TreeCollectionActions final : public CollectionActions {
 public:
  explicit TreeCollectionActions(std::shared_ptr<CollectionActions> inner) : inner_(std::move(inner)) {}
  // Only this call reaches the wrapped family; both prompts are answered here.
  QCoro::Task<> runCollectionAction(Json action) override { return inner_->runCollectionAction(std::move(action)); }
  // The namespace is needed: the bare name would find this member and call it again without end.
  QCoro::Task<> promptNewCollection(QPointer<StudioViewState> view) override { return korvane::promptNewCollection(view); }
  QCoro::Task<> promptSaveToCollection(QPointer<StudioViewState> view) override { return promptSaveRequest(view); }

 private:
  std::shared_ptr<CollectionActions> inner_;
};

// Compares addresses, not ids, so a copy of a request is not found even when its id is the same.
bool holds(const std::vector<RequestPtr>& list, const RequestRecord* request) {
  return std::any_of(list.begin(), list.end(), [&](const RequestPtr& r) { return r.get() == request; });
}

// Searches the folder's own requests first, then goes down through the nested folders to any
// depth.
bool folderHolds(const FolderRecord& folder, const RequestRecord* request) {
  return holds(folder.requests, request) ||
         std::any_of(folder.folders.begin(), folder.folders.end(),
                     [&](const FolderPtr& inner) { return folderHolds(*inner, request); });
}

// Makes the collection that holds the record the active one.
void activateHolder(WorkspaceStore& store, const RequestPtr& request) {
  for (const CollectionPtr& collection : store.collections) {
    const bool here = holds(collection->requests, request.get()) ||
                      std::any_of(collection->folders.begin(), collection->folders.end(),
                                  [&](const FolderPtr& folder) { return folderHolds(*folder, request.get()); });
    if (here) {
      store.activeCollection = collection;
      return;
    }
  }
}

}  // namespace

void CommandCollectionTreeEvents::newCollectionRequested(StudioViewState& view) {
  // The task takes the view as a QPointer, so it can notice that the view went away while the
  // dialog was open.
  startDetached(promptNewCollection(&view), QStringLiteral("new collection"));
}

void CommandCollectionTreeEvents::newFolderRequested(StudioViewState& view, std::string collectionId,
                                                     std::optional<TreeItemRef> parent) {
  startDetached(promptNewFolder(&view, std::move(collectionId), std::move(parent)), QStringLiteral("new folder"));
}

void CommandCollectionTreeEvents::deleteRequested(StudioViewState& view, TreeItemRef item, std::string shownName) {
  startDetached(confirmDeleteItem(&view, std::move(item), std::move(shownName)), QStringLiteral("delete tree item"));
}

void CommandCollectionTreeEvents::moveRequested(StudioViewState& view, TreeItemRef item) {
  startDetached(promptMoveItem(&view, std::move(item)), QStringLiteral("move tree item"));
}

void CommandCollectionTreeEvents::nodeActionRequested(StudioViewState& view, Json action) {
  startDetached(runTreeNodeAction(&view, std::move(action)), QStringLiteral("collection tree action"));
}

void CommandCollectionTreeEvents::requestOpened(StudioViewState& view, RequestPtr request) {
  WorkspaceStore* store = view.store();
  if (!store || !request) return;
  // With neither tabs nor an active request there is no tab to open beside: the copy becomes the
  // active request and the initial tab.
  activateHolder(*store, request);
  // True means a tab has been opened and the work is done. The holder is activated before this
  // call so that the active collection is right on both paths.
  if (openNewRequestTab(view, request.get())) return;
  openTreeRequest(*store, request);
  // Comes after `openTreeRequest`, because the tab is made from the active request set there.
  syncActiveRequestIntoTabs(view);
}

// The tree's rename does not pass through the name field, so the new name is put there as well,
// and then the tabs are matched to the active request.
void CommandCollectionTreeEvents::activeRequestRenamed(StudioViewState& view, std::string name) {
  StudioServicesPtr services = studioServicesOf(view);
  services->view->setLiveInputText(kRequestNameInputId, name);
  services->requests->syncActiveRequestIntoTabs();
}

// The active request becomes a clone, so editing it leaves the record in the tree alone.
// `activateHolder` must be given the record itself: it searches by address and would not find the
// clone.
void openTreeRequest(WorkspaceStore& store, const RequestPtr& request) {
  activateHolder(store, request);
  store.activeRequest = cloneRequest(*request);
  scheduleSave(store);
  store.notify();
}

ActionFamilyMaker collectionTreeFamilyMaker() {
  return [](const ActionFamilyContext&, ActionFamilies& families) {
    // The right side is evaluated first, so the new object wraps the family that was there before.
    // That family must already be set when the maker runs, since `runCollectionAction` calls it
    // without a check.
    families.collections = std::make_shared<TreeCollectionActions>(families.collections);
  };
}

}  // namespace korvane
