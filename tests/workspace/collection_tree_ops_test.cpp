/*
 * Exercises lookups, moves, renames, deletes and saves on a small collection tree held by a store.
 * Each fixture test starts from the same tree, names items by id, and then checks three things:
 * the order of the lists, the active collection and request, and how often listeners were told.
 * Ids repeat in the tree on purpose, so the tests also pin down which of several equal ids is
 * meant. Deletes that save are coroutines and have to be waited for; folder deletes, moves and
 * renames take effect at once.
 */
#include "workspace/collection_tree_ops.h"

#include "core/error.h"
#include "workspace/workspace_store.h"
#include "support/doomed_store.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDir>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Two requests share the id "dup": one at the root of "one", one in folder f1, one at the root of "two".
constexpr const char* kOpsTree = R"([
  {"id":"one","name":"One","requests":[{"id":"r1","name":"R1"},{"id":"r2","name":"R2"},{"id":"dup","name":"Dup A"}],
   "folders":[{"id":"f1","name":"F1","requests":[{"id":"r3","name":"R3"},{"id":"dup","name":"Dup B"}],
               "folders":[{"id":"f2","name":"F2","requests":[{"id":"r4","name":"R4"}],"folders":[]}]}]},
  {"id":"two","name":"Two","requests":[{"id":"dup","name":"Dup C"},{"id":"r5","name":"R5"}],
   "folders":[{"id":"f3","name":"F3","requests":[{"id":"r6","name":"R6"}]}]},
  {"id":"three","name":"Three"}
])";

// Fixture with a fresh tree per test. The support directory is declared before the store, so it
// exists first and goes last, and a save by the store finds its directory.
class TreeOps : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Json& c : Json::parse(kOpsTree)) store.collections.push_back(collectionFromJson(c));
    // The selection starts at collection "one" and its request "r1". activeRequest shares the
    // record in the tree and is not a copy, which matters to the tests that compare pointers.
    store.activeCollection = store.collections.front();
    store.activeRequest = store.collections.front()->requests.front();
    // Counts the notifications; a refused or empty operation must leave the number as it was.
    store.addListener([this] { ++notifications; });
  }
  // Ids in list order, so that one comparison covers both membership and position.
  std::vector<std::string> ids(const std::vector<RequestPtr>& list) const {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r->id);
    return out;
  }
  std::vector<std::string> ids(const std::vector<FolderPtr>& list) const {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f->id);
    return out;
  }
  std::vector<std::string> collectionIds() const {
    std::vector<std::string> out;
    for (const auto& c : store.collections) out.push_back(c->id);
    return out;
  }
  // Looks the record up anew at each call and takes the first match in the tree. The id must
  // exist, as the result is dereferenced without a check.
  CollectionRecord& collection(const char* id) { return *findCollectionById(store, id); }
  FolderRecord& folder(const char* id) { return *findFolderById(store, id); }

  test::TempSupportDir dir;
  WorkspaceStore store;
  int notifications = 0;
};

TEST_F(TreeOps, LookupsTakeTheFirstMatchInTreeOrder) {
  // "dup" occurs three times; the one at the root of "one" comes before the one in f1 and the one
  // in "two".
  EXPECT_EQ(findRequestById(store, "dup")->name, "Dup A");
  EXPECT_EQ(findRequestById(store, "r4")->name, "R4");
  EXPECT_EQ(findRequestById(store, "nope"), nullptr);
  EXPECT_EQ(locateRequest(store, "dup"), (TreeLocation{"one", std::nullopt}));
  // A location names the collection and the innermost folder only: r4 lies in f1/f2, and f1 is not
  // mentioned.
  EXPECT_EQ(locateRequest(store, "r4"), (TreeLocation{"one", "f2"}));
  EXPECT_EQ(locateRequest(store, "r6"), (TreeLocation{"two", "f3"}));
  EXPECT_FALSE(locateRequest(store, "nope"));
  EXPECT_EQ(findFolderById(store, "f2")->name, "F2");
  // f2 exists, but in "one"; this lookup does not leave the collection it is given.
  EXPECT_EQ(findFolderIn(collection("two"), "f2"), nullptr);
  // For a folder the location holds its parent folder, and no folder at the top level.
  EXPECT_EQ(locateFolder(store, "f2"), (TreeLocation{"one", "f1"}));
  EXPECT_EQ(locateFolder(store, "f1"), (TreeLocation{"one", std::nullopt}));
  EXPECT_EQ(treeLocationToJson({"one", std::nullopt}).dump(), R"({"collectionId":"one","folderId":null})");
}

TEST_F(TreeOps, CanMoveItemRules) {
  using K = CollectionItemKind;
  using O = std::optional<std::string>;
  struct Case {
    const char* name;
    TreeItemRef item;
    std::string collection;
    O folder, before;
    bool allowed;
  };
  // Each row gives the item, then the target collection, target folder and the sibling to go
  // before. The sibling must be in the exact target list: r3 lies in f1, so it is refused at the
  // root of "one" and accepted with folder f1. Folders take no sibling, and may not go into
  // themselves or below themselves. For a collection the target is the other collection, and both
  // folder and sibling must be empty.
  const Case cases[] = {
      {"request to another collection's end", {K::request, "r1"}, "two", {}, {}, true},
      {"request before a sibling", {K::request, "r1"}, "one", {}, "r2", true},
      {"request before itself", {K::request, "r1"}, "one", {}, "r1", false},
      {"before id not in the target list", {K::request, "r1"}, "one", {}, "r3", false},
      {"before id in the target folder", {K::request, "r1"}, "one", "f1", "r3", true},
      {"missing request", {K::request, "ghost"}, "one", {}, {}, false},
      {"missing target collection", {K::request, "r1"}, "ghost", {}, {}, false},
      {"target folder in another collection", {K::request, "r1"}, "two", "f1", {}, false},
      {"folder to a collection's top level", {K::folder, "f2"}, "two", {}, {}, true},
      {"folder into another folder", {K::folder, "f3"}, "one", "f2", {}, true},
      {"folder into itself", {K::folder, "f1"}, "one", "f1", {}, false},
      {"folder into its descendant", {K::folder, "f1"}, "one", "f2", {}, false},
      {"folder with a before id", {K::folder, "f2"}, "one", {}, "r1", false},
      {"folder into its own list", {K::folder, "f2"}, "one", "f1", {}, true},
      {"missing folder", {K::folder, "ghost"}, "one", {}, {}, false},
      {"collection before another", {K::collection, "three"}, "one", {}, {}, true},
      {"collection onto itself", {K::collection, "one"}, "one", {}, {}, false},
      {"collection with a folder", {K::collection, "three"}, "one", "f1", {}, false},
      {"collection with a before id", {K::collection, "three"}, "one", {}, "r1", false},
      {"missing collection", {K::collection, "ghost"}, "one", {}, {}, false},
  };
  // All rows run against the same tree, so they rely on the check changing nothing.
  for (const auto& c : cases) EXPECT_EQ(canMoveItem(store, c.item, c.collection, c.folder, c.before), c.allowed) << c.name;
}

TEST_F(TreeOps, MoveRequestPlacesBeforeTheSiblingOrAtTheEnd) {
  // The id picks the first "dup", so [r1, r2, dup] becomes [dup, r1, r2] and f1 keeps its own.
  EXPECT_TRUE(moveRequest(store, "dup", "one", std::nullopt, std::string("r1")));
  EXPECT_EQ(ids(collection("one").requests), (std::vector<std::string>{"dup", "r1", "r2"}));
  // Without a sibling the request goes to the end, also within the list it is already in.
  EXPECT_TRUE(moveRequest(store, "dup", "one", std::nullopt, std::nullopt));
  EXPECT_EQ(ids(collection("one").requests), (std::vector<std::string>{"r1", "r2", "dup"}));
  EXPECT_EQ(store.activeCollection->id, "one");  // the active request did not move

  EXPECT_FALSE(moveRequest(store, "r1", "one", std::nullopt, std::string("r1")));
  // One notification for each of the two moves, none for the refused one.
  EXPECT_EQ(notifications, 2);
}

TEST_F(TreeOps, MovingTheActiveRequestMakesItsNewCollectionActive) {
  // r1 is the active request, so the active collection has to follow it from "one" to "two";
  // otherwise the selection would name a collection that no longer holds the request.
  EXPECT_TRUE(moveRequest(store, "r1", "two", std::string("f3"), std::nullopt));
  EXPECT_EQ(ids(folder("f3").requests), (std::vector<std::string>{"r6", "r1"}));
  EXPECT_EQ(store.activeCollection->id, "two");
  EXPECT_EQ(store.activeRequest->id, "r1");
}

TEST_F(TreeOps, MoveFolderGoesToTheEndAndFollowsTheActiveRequest) {
  // The active request lies inside the folder to be moved, while the active collection is still
  // "one".
  store.activeRequest = findRequestById(store, "r4");
  EXPECT_TRUE(moveFolder(store, "f2", "two", std::nullopt));
  EXPECT_EQ(ids(collection("two").folders), (std::vector<std::string>{"f3", "f2"}));
  EXPECT_TRUE(folder("f1").folders.empty());
  // Moving f2 took r4 along, so the selection follows although the request itself was not the
  // moved item.
  EXPECT_EQ(store.activeCollection->id, "two");

  // Taking the folder out before adding it again turns [f3, f2] into [f2, f3], with no duplicate
  // left behind.
  EXPECT_TRUE(moveFolder(store, "f3", "two", std::nullopt));  // its own list: to the end
  EXPECT_EQ(ids(collection("two").folders), (std::vector<std::string>{"f2", "f3"}));
  EXPECT_FALSE(moveFolder(store, "f1", "one", std::string("f1")));
}

TEST_F(TreeOps, MoveCollection) {
  // Collections are placed before the named one, or last when none is named.
  EXPECT_TRUE(moveCollection(store, "three", std::string("one")));
  EXPECT_EQ(collectionIds(), (std::vector<std::string>{"three", "one", "two"}));
  EXPECT_TRUE(moveCollection(store, "three", std::nullopt));
  EXPECT_EQ(collectionIds(), (std::vector<std::string>{"one", "two", "three"}));
  // A move before itself, before an unknown collection, or of an unknown collection is refused.
  EXPECT_FALSE(moveCollection(store, "one", std::string("one")));
  EXPECT_FALSE(moveCollection(store, "one", std::string("ghost")));
  EXPECT_FALSE(moveCollection(store, "ghost", std::nullopt));
  // Reordering leaves the selection alone.
  EXPECT_EQ(store.activeCollection->id, "one");
}

TEST_F(TreeOps, RenameTrimsAndReachesTheActiveCopy) {
  store.activeRequest = cloneRequest(*findRequestById(store, "dup"));  // a detached copy, as request tabs hold
  // Only the ends are trimmed; the two spaces inside the name stay.
  renameItem(store, CollectionItemKind::request, "dup", "  New  name ");
  EXPECT_EQ(collection("one").requests[2]->name, "New  name");
  EXPECT_EQ(folder("f1").requests[1]->name, "Dup B");  // only the first occurrence
  // The active request is a separate object with the same id. Were only the tree record renamed,
  // an open tab would go on showing the old name.
  EXPECT_EQ(store.activeRequest->name, "New  name");
  renameItem(store, CollectionItemKind::folder, "f2", "Deep");
  renameItem(store, CollectionItemKind::collection, "two", "Second");
  EXPECT_EQ(folder("f2").name, "Deep");
  EXPECT_EQ(collection("two").name, "Second");
  EXPECT_EQ(notifications, 3);

  // A name that is blank after trimming and an unknown id both do nothing: the name stays "Deep"
  // and the count stays at 3.
  renameItem(store, CollectionItemKind::folder, "f2", "   ");
  renameItem(store, CollectionItemKind::folder, "ghost", "Name");
  EXPECT_EQ(folder("f2").name, "Deep");
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(store.saveState().saveTimer != nullptr, true);  // the renames scheduled a save
}

TEST_F(TreeOps, DeleteRequestRemovesOneAndRepairsTheActiveRequest) {
  // The active request is the very record about to be deleted.
  store.activeRequest = findRequestById(store, "dup");
  EXPECT_TRUE(test::waitForTask(deleteRequest(store, "dup")));
  EXPECT_EQ(ids(collection("one").requests), (std::vector<std::string>{"r1", "r2"}));
  // One delete removes one record, so the lookup now reaches the next "dup", the one in f1.
  EXPECT_EQ(findRequestById(store, "dup")->name, "Dup B");
  // The selection falls to the first request of the collection, not to the remaining request with
  // the deleted id.
  EXPECT_EQ(store.activeRequest->id, "r1");
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(test::waitForTask(deleteRequest(store, "ghost")));
  EXPECT_EQ(notifications, 1);
}

TEST_F(TreeOps, DeletingTheLastRequestsMovesOnThenLeavesNone) {
  // Starts with an active collection that is empty, so the repair cannot simply take a request
  // from it.
  store.collections.erase(store.collections.begin());  // keep "two" and "three"
  store.activeCollection = store.collections.back();   // "three", empty
  for (const char* id : {"dup", "r5"}) test::waitForTask(deleteRequest(store, id));
  store.activeRequest = findRequestById(store, "r6");
  // r6 is the last request anywhere in the tree. Nothing can take its place, so the active request
  // becomes null while a collection stays active.
  test::waitForTask(deleteRequest(store, "r6"));
  EXPECT_EQ(store.activeRequest, nullptr);
  EXPECT_EQ(store.activeCollection->id, "two");

  // With another collection holding a request, that one becomes active.
  store.collections.back()->requests.push_back(newDefaultRequest());
  // Both collections now hold one request, and the one about to be deleted is in the first.
  // Afterwards "two" is empty again and the selection has to cross over to "three".
  store.collections.front()->requests.push_back(newDefaultRequest());
  store.activeRequest = store.collections.front()->requests.front();
  test::waitForTask(deleteRequest(store, store.activeRequest->id));
  EXPECT_EQ(store.activeCollection->id, "three");
  EXPECT_EQ(store.activeRequest, store.collections.back()->requests.front());
}

TEST_F(TreeOps, DeleteRequestNotifiesEvenWhenTheSaveFails) {
  // The directory blocks the file name, which makes the save fail for real.
  ASSERT_TRUE(QDir(dir.path()).mkpath("app_state.json"));  // a directory where the state file goes
  EXPECT_ANY_THROW(test::waitForTask(deleteRequest(store, "r2")));
  // The error reaches the caller, but the request is already out of the tree and is not put back.
  // Listeners must be told all the same, or the views would still show it.
  EXPECT_EQ(ids(collection("one").requests), (std::vector<std::string>{"r1", "dup"}));
  EXPECT_EQ(notifications, 1);
}

TEST_F(TreeOps, DeleteFolderClearsAnActiveRequestInsideIt) {
  // r4 lies two levels down, in f2 inside f1, so the repair must look through the whole deleted
  // subtree.
  store.activeRequest = findRequestById(store, "r4");
  deleteFolder(store, "f1");
  EXPECT_TRUE(collection("one").folders.empty());
  EXPECT_EQ(store.activeRequest->id, "r1");
  EXPECT_EQ(notifications, 1);

  // With no active collection, the delete picks the one the folder was in, without touching a
  // request that is still in the tree.
  store.activeCollection = nullptr;
  deleteFolder(store, "f3");
  EXPECT_EQ(store.activeCollection->id, "two");
  EXPECT_EQ(store.activeRequest->id, "r1");  // still in the tree: kept
  deleteFolder(store, "ghost");
  EXPECT_EQ(notifications, 2);
}

TEST_F(TreeOps, DeleteCollectionRepairsTheSelectionAndExpansionState) {
  // Expansion is stored by collection id; the entry of a deleted collection has to go and the
  // others stay.
  store.pluginData["collectionExpansionState"] = Json{{"two", true}, {"one", false}};
  // The active collection and the active request disagree here: "three" is active, but the request
  // belongs to "two".
  store.activeCollection = findCollectionById(store, "three");
  store.activeRequest = findRequestById(store, "r6");  // lies in "two": counts as active
  EXPECT_TRUE(test::waitForTask(deleteCollection(store, "two")));
  EXPECT_EQ(collectionIds(), (std::vector<std::string>{"one", "three"}));
  // Deleting "two" took the active request away, so both halves of the selection move to the first
  // collection and its first request, even though "three" still exists.
  EXPECT_EQ(store.activeCollection->id, "one");
  EXPECT_EQ(store.activeRequest->id, "r1");
  EXPECT_EQ(store.pluginData["collectionExpansionState"].dump(), R"({"one":false})");

  test::waitForTask(deleteCollection(store, "three"));  // not active: the selection stays
  EXPECT_EQ(store.activeRequest->id, "r1");
  // This was the last collection. The tree is never left empty by this: a default collection with
  // one request takes its place and becomes active.
  test::waitForTask(deleteCollection(store, "one"));
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->name, "My Collection");
  EXPECT_EQ(store.activeCollection, store.collections[0]);
  EXPECT_EQ(store.activeRequest->name, "New Request 1");
  EXPECT_FALSE(test::waitForTask(deleteCollection(store, "ghost")));
}

// The store may be destroyed while a delete waits for its save (the workspace closes).
TEST(TreeOpsStoreGone, DeletesEndQuietlyWhenTheStoreGoesDuringTheSave) {
  test::TempSupportDir dir;
  const std::vector<TreeItemRef> items = {{CollectionItemKind::request, "r1"},
                                          {CollectionItemKind::collection, "one"}};
  // A new store for each item, as each run destroys its own.
  for (const TreeItemRef& item : items) {
    test::DoomedStore store;
    for (const Json& c : Json::parse(kOpsTree)) store->collections.push_back(collectionFromJson(c));
    // The call runs up to its first wait before it returns the task, so the store is destroyed in
    // the middle of the delete. The rest of the coroutine must then finish without using the
    // store.
    QCoro::Task<> task = deleteTreeItem(*store, item);
    store.destroy();
    test::waitForTask(std::move(task));
  }
  test::DoomedStore store;
  for (const Json& c : Json::parse(kOpsTree)) store->collections.push_back(collectionFromJson(c));
  QCoro::Task<bool> task = deleteRequest(*store, "r2");
  store.destroy();
  // The result is still true, since the request had been removed before the store went.
  EXPECT_TRUE(test::waitForTask(std::move(task)));
}

TEST_F(TreeOps, DeleteTreeItemDispatchesByKind) {
  // Folder deletion needs no wait of its own, but behind this common entry each kind is awaited
  // alike.
  test::waitForTask(deleteTreeItem(store, {CollectionItemKind::folder, "f3"}));
  test::waitForTask(deleteTreeItem(store, {CollectionItemKind::request, "r5"}));
  test::waitForTask(deleteTreeItem(store, {CollectionItemKind::collection, "three"}));
  EXPECT_TRUE(collection("two").folders.empty());
  EXPECT_EQ(ids(collection("two").requests), (std::vector<std::string>{"dup"}));
  EXPECT_EQ(collectionIds(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(itemKindLabel(CollectionItemKind::collection), "Collection");
  EXPECT_EQ(itemKindLabel(CollectionItemKind::request), "Request");
}

TEST_F(TreeOps, SaveActiveRequestToFirstCollection) {
  // The active collection is "two", to show that the copy goes to the first collection and not to
  // the active one.
  store.activeCollection = findCollectionById(store, "two");
  store.activeRequest = findRequestById(store, "r6");
  EXPECT_EQ(saveActiveRequestToFirstCollection(store), "Saved \"R6\" to collection.");
  EXPECT_EQ(notifications, 1);  // the tree views show the copy at once
  ASSERT_EQ(collection("one").requests.size(), 4u);
  EXPECT_EQ(collection("one").requests.back()->id, "r6");  // same id: a lookup finds the earlier one
  // The tree gets a copy; the active request remains the original record in f3.
  EXPECT_NE(collection("one").requests.back(), store.activeRequest);
  // Original and copy share the id r6, and "one" is searched first, so from now on the id leads to
  // the copy.
  EXPECT_EQ(findRequestById(store, "r6"), collection("one").requests.back());

  store.activeRequest = nullptr;
  EXPECT_EQ(saveActiveRequestToFirstCollection(store), kNoRequestToSaveNotice);
  EXPECT_EQ(notifications, 1);
}

TEST_F(TreeOps, SaveActiveRequestWithAnEmptyTreeCreatesMyCollection) {
  // Cloned before the tree is cleared, so the active request belongs to no collection.
  RequestPtr detached = cloneRequest(*findRequestById(store, "r1"));
  store.collections.clear();
  store.activeCollection = nullptr;
  store.activeRequest = detached;
  EXPECT_EQ(saveActiveRequestToFirstCollection(store), "Saved \"R1\" to collection.");
  ASSERT_EQ(store.collections.size(), 1u);
  const auto& requests = store.collections[0]->requests;
  // The new collection brings its own default request, and the saved one is added after it.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]->name, "New Request 1");
  EXPECT_EQ(requests[1]->id, "r1");
  // The default request becomes active, not the saved copy.
  EXPECT_EQ(store.activeRequest, requests[0]);
}

TEST_F(TreeOps, SaveRequestToLocation) {
  // A copy of r5 under the name R3: overwriting goes by name, so the differing ids must not
  // matter.
  RequestRecord q = *findRequestById(store, "r5");
  q.name = "R3";
  q.url = "https://example.test/new";
  q.headers = Json{{"A", "1"}};

  // Into a folder of the chosen collection, overwriting the first request of that name.
  folder("f1").requests.push_back(requestFromJson(Json{{"id", "r3b"}, {"name", "R3"}}));
  saveRequestToLocation(store, "one", std::string("f1"), true, q);
  // With two requests called R3 in the folder, the first is overwritten in its place. It keeps its
  // id r3 and nothing is added.
  EXPECT_EQ(ids(folder("f1").requests), (std::vector<std::string>{"r3", "dup", "r3b"}));
  EXPECT_EQ(folder("f1").requests[0]->url, "https://example.test/new");
  EXPECT_EQ(folder("f1").requests[0]->name, "R3");
  EXPECT_EQ(store.activeRequest, folder("f1").requests[0]);
  EXPECT_EQ(store.activeCollection->id, "one");
  q.headers["A"] = "2";
  EXPECT_EQ(folder("f1").requests[0]->headers["A"], "1");  // its own copy

  // Without overwrite: always a new copy with a fresh id.
  saveRequestToLocation(store, "one", std::nullopt, false, q);
  // The root had three requests; the copy is the fourth, and it becomes the active request.
  ASSERT_EQ(collection("one").requests.size(), 4u);
  EXPECT_NE(collection("one").requests.back()->id, q.id);
  EXPECT_EQ(collection("one").requests.back()->name, "R3");
  EXPECT_EQ(store.activeRequest, collection("one").requests.back());

  // An unknown collection or folder saves nothing and tells nobody; there is no fallback to the
  // collection's root.
  const int before = notifications;
  saveRequestToLocation(store, "ghost", std::nullopt, false, q);
  saveRequestToLocation(store, "one", std::string("ghost"), false, q);
  EXPECT_EQ(notifications, before);
}

// A folder id names a folder of the chosen collection only: a folder of that id in another
// collection is no place to save into, and a folder id present in both takes the chosen one's.
TEST_F(TreeOps, SaveRequestToLocationLooksTheFolderUpInTheChosenCollection) {
  RequestRecord q = *findRequestById(store, "r5");
  q.name = "Saved";
  const size_t inF1 = folder("f1").requests.size();
  const int before = notifications;
  // f1 exists only in "one" at this point, so the save into "two" does nothing and the selection
  // stays.
  saveRequestToLocation(store, "two", std::string("f1"), false, q);
  EXPECT_EQ(folder("f1").requests.size(), inF1);
  EXPECT_EQ(notifications, before);
  EXPECT_EQ(store.activeCollection->id, "one");

  // "two" gets a folder that shares the id f1 with the folder of "one".
  collection("two").folders.push_back(folderFromJson(Json{{"id", "f1"}, {"name", "Two F1"}}));
  saveRequestToLocation(store, "two", std::string("f1"), false, q);
  // The folder helper still finds the f1 of "one", the first in the tree, so this checks that the
  // other folder of that id gained nothing.
  EXPECT_EQ(folder("f1").requests.size(), inF1);
  ASSERT_EQ(collection("two").folders.back()->requests.size(), 1u);
  EXPECT_EQ(collection("two").folders.back()->requests[0]->name, "Saved");
  EXPECT_EQ(store.activeCollection->id, "two");
}

TEST(CopyRequestAs, MakesANewRequestWithItsOwnHeaders) {
  RequestRecord source;
  source.id = "src";
  source.method = "POST";
  source.url = "u";
  source.headers = Json{{"H", "v"}};
  source.body = "b";
  RequestPtr a = copyRequestAs(source, "Copy");
  // The same source and name twice: only the ids may differ between copies, or lookups by id would
  // mix them up.
  RequestPtr b = copyRequestAs(source, "Copy");
  EXPECT_EQ(requestToJson(*a)["name"], "Copy");
  EXPECT_EQ(a->method, "POST");
  EXPECT_EQ(a->body, "b");
  EXPECT_EQ(a->headers, source.headers);
  EXPECT_NE(a->id, b->id);
}

}  // namespace
}  // namespace korvane
