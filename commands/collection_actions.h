#pragma once
// The "collection.*" actions with which a plugin changes the workspace's collections directly:
// create, addRequest, rename and delete. They work on the store the studio view shows, keep the
// workspace with at least one collection, and refuse with one sentence before changing anything.

#include "core/json.h"
#include "commands/action_families.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace korvane {

class StudioViewAccess;

inline constexpr const char* kPluginCollectionName = "Plugin Collection";
inline constexpr const char* kAddRequestNoCollection = "collection.addRequest could not find collection: ";
inline constexpr const char* kRenameNoCollection = "collection.rename could not find collection: ";
inline constexpr const char* kDeleteRequiresId = "collection.delete requires collectionId";
inline constexpr const char* kDeleteNoCollection = "collection.delete could not find collection: ";
inline constexpr const char* kUnknownCollectionAction = "Unknown collection action: ";

// Carries out one action on the view's store. On success the store notifies, an immediate save starts
// (not awaited; its failure is logged) and the view rebuilds after the next frame. Failures throw
// before the store changes.
void applyCollectionAction(StudioViewAccess& view, const Json& action);

// The collection family of a studio view: the actions here, the prompts of the tree's buttons
// answered by the family this one wraps.
class StudioCollectionActions final : public CollectionActions {
 public:
  StudioCollectionActions(std::weak_ptr<StudioViewAccess> view, std::shared_ptr<CollectionActions> prompts)
      : view_(std::move(view)), prompts_(std::move(prompts)) {}

  QCoro::Task<> runCollectionAction(Json action) override;
  QCoro::Task<> promptNewCollection(QPointer<StudioViewState> view) override;
  QCoro::Task<> promptSaveToCollection(QPointer<StudioViewState> view) override;

 private:
  std::weak_ptr<StudioViewAccess> view_;
  std::shared_ptr<CollectionActions> prompts_;
};

}  // namespace korvane
