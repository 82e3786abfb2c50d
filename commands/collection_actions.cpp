/*
 * Changes the collections of the store behind a studio view as a plugin's action map asks. The
 * action's name picks one helper, which does its lookups first and throws if they fail, then edits
 * the store and, except for a rename, sets the active collection and request. Only after a helper
 * returns are listeners notified, the save started and the view rebuilt. Prompts are passed on to
 * the wrapped family.
 */
#include "commands/collection_actions.h"

#include "core/error.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/action_arguments.h"
#include "commands/studio_view_access.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr const char* kCreate = "collection.create";
constexpr const char* kAddRequest = "collection.addRequest";
constexpr const char* kRename = "collection.rename";
constexpr const char* kDelete = "collection.delete";

// Unlike the other dispatch paths, `action` is read before `__action` here.
std::string collectionActionName(const Json& action) {
  if (auto name = argumentText(action, "action")) return *name;
  return argumentText(action, "__action").value_or("");
}

bool idTaken(const WorkspaceStore& store, const std::string& id) {
  return std::any_of(store.collections.begin(), store.collections.end(),
                     [&](const CollectionPtr& c) { return matchesItemId(c->id, id); });
}

// Keeps the active pair consistent: the active request comes from the collection made active, and
// without a collection there is no active request either.
void activate(WorkspaceStore& store, const CollectionPtr& collection) {
  store.activeCollection = collection;
  store.activeRequest = collection ? firstRequestOf(*collection) : nullptr;
}

// Does not fail on an unusable description: a `collection` that is not an object counts as empty.
// The new collection starts with one default request, which gives `activate` something to select.
void create(WorkspaceStore& store, const Json& action) {
  const Json* given = find(action, "collection");
  const Json description = given && given->is_object() ? *given : Json::object();
  std::string id = argumentText(description, "id").value_or("");
  // A blank or already used id is replaced, not refused, so asking twice for "c1" gives one
  // collection "c1" and a second one with a generated id.
  if (trimmedText(id).empty() || idTaken(store, id)) id = newCollectionId();
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = id;
  collection->name = argumentText(description, "name").value_or(kPluginCollectionName);
  collection->requests.push_back(newDefaultRequest());
  store.collections.push_back(collection);
  activate(store, collection);
}

// The collection named by `collectionId`, or the active one when the action names none.
CollectionPtr namedOrActive(const WorkspaceStore& store, const Json& action, const char* notFound) {
  const std::optional<std::string> id = argumentText(action, "collectionId");
  CollectionPtr collection = id ? findCollectionById(store, *id) : store.activeCollection;
  // The id asked for ends the sentence. It reads "null" when the action named none and no
  // collection is active.
  if (!collection) throw AppException(notFound + id.value_or("null"));
  return collection;
}

// The collection is looked up before the request is built, so an unknown id leaves the store
// alone. The new request goes to the end of the list and becomes active together with its
// collection.
void addRequest(WorkspaceStore& store, const Json& action) {
  CollectionPtr collection = namedOrActive(store, action, kAddRequestNoCollection);
  const Json* given = find(action, "request");
  RequestPtr request = given && given->is_object() ? requestFromJson(*given) : newDefaultRequest();
  collection->requests.push_back(request);
  store.activeCollection = collection;
  store.activeRequest = request;
}

void rename(WorkspaceStore& store, const Json& action) {
  CollectionPtr collection = namedOrActive(store, action, kRenameNoCollection);
  // Without a `name` the collection keeps its old one, and the action still counts as carried out.
  if (auto name = argumentText(action, "name")) collection->name = *name;
}

// Unlike adding and renaming, this does not fall back to the active collection: an id must be
// given. Afterwards the first collection becomes active, whichever one was removed.
void remove(WorkspaceStore& store, const Json& action) {
  const std::optional<std::string> id = argumentText(action, "collectionId");
  if (!id) throw AppException(kDeleteRequiresId);
  auto it = std::find_if(store.collections.begin(), store.collections.end(),
                         [&](const CollectionPtr& c) { return matchesItemId(c->id, *id); });
  if (it == store.collections.end()) throw AppException(kDeleteNoCollection + *id);
  store.collections.erase(it);
  // The workspace never stays without a collection.
  if (store.collections.empty()) store.collections.push_back(newDefaultCollection());
  // Has to follow the refill above, since `front()` needs a list that is not empty.
  activate(store, store.collections.front());
}

}  // namespace

void applyCollectionAction(StudioViewAccess& view, const Json& action) {
  WorkspaceStore* store = view.store();
  // Without a store the action is dropped silently, before even its name is checked.
  if (!store) return;
  const std::string name = collectionActionName(action);
  if (name == kCreate) {
    create(*store, action);
  } else if (name == kAddRequest) {
    addRequest(*store, action);
  } else if (name == kRename) {
    rename(*store, action);
  } else if (name == kDelete) {
    remove(*store, action);
  } else {
    throw AppException(kUnknownCollectionAction + name);
  }
  store->notify();
  startSaveNow(*store);
  view.scheduleRebuild();
}

// The `co_return` makes this a coroutine, so a refusal is kept in the task and thrown where it is
// awaited. QCoro tasks start at once, so the store has already changed when the call returns. If
// the view is gone nothing happens.
QCoro::Task<> StudioCollectionActions::runCollectionAction(Json action) {
  if (std::shared_ptr<StudioViewAccess> view = view_.lock()) applyCollectionAction(*view, action);
  co_return;
}

QCoro::Task<> StudioCollectionActions::promptNewCollection(QPointer<StudioViewState> view) {
  return prompts_->promptNewCollection(std::move(view));
}

QCoro::Task<> StudioCollectionActions::promptSaveToCollection(QPointer<StudioViewState> view) {
  return prompts_->promptSaveToCollection(std::move(view));
}

}  // namespace korvane
