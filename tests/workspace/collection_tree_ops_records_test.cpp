// Tree operations on items named by their records, where ids repeat (clones keep their id, imported
// slugs repeat), and the two additions of the tree view: a new collection and a new folder.
#include "workspace/collection_tree_ops.h"

#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// "dup" is a request id twice in the root of "one" and once in its folder "users"; "users" is a
// folder id twice in "one" (once nested) and once in "two".
constexpr const char* kTree = R"([
  {"id":"one","name":"One","requests":[{"id":"dup","name":"Dup A"},{"id":"r1","name":"R1"},{"id":"dup","name":"Dup B"}],
   "folders":[{"id":"users","name":"Users A","requests":[{"id":"dup","name":"Dup C"}],
               "folders":[{"id":"users","name":"Users B","requests":[],"folders":[]}]}]},
  {"id":"two","name":"Two","requests":[{"id":"r2","name":"R2"}],
   "folders":[{"id":"users","name":"Users C"}]}
])";

class TreeRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Json& c : Json::parse(kTree)) store.collections.push_back(collectionFromJson(c));
    store.activeCollection = store.collections.front();
    store.activeRequest = store.collections.front()->requests[1];
    store.addListener([this] { ++notifications; });
  }
  CollectionRecord& one() { return *store.collections[0]; }
  CollectionRecord& two() { return *store.collections[1]; }
  FolderPtr usersA() { return one().folders[0]; }
  FolderPtr usersB() { return one().folders[0]->folders[0]; }
  static std::vector<std::string> names(const std::vector<RequestPtr>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r->name);
    return out;
  }

  test::TempSupportDir dir;
  WorkspaceStore store;
  int notifications = 0;
};

TEST_F(TreeRecords, RenameAndDeleteActOnTheNamedRecordAmongEqualIds) {
  const RequestPtr dupB = one().requests[2];
  renameItem(store, treeItemOf(dupB), "Renamed B");
  EXPECT_EQ(names(one().requests), (std::vector<std::string>{"Dup A", "R1", "Renamed B"}));

  renameItem(store, treeItemOf(usersB()), "Inner");
  EXPECT_EQ(usersA()->name, "Users A");
  EXPECT_EQ(usersB()->name, "Inner");

  test::waitForTask(deleteTreeItem(store, treeItemOf(dupB)));
  EXPECT_EQ(names(one().requests), (std::vector<std::string>{"Dup A", "R1"}));
  EXPECT_EQ(usersA()->requests.size(), 1u);

  test::waitForTask(deleteTreeItem(store, treeItemOf(usersB())));
  ASSERT_EQ(one().folders.size(), 1u);
  EXPECT_TRUE(usersA()->folders.empty());
}

TEST_F(TreeRecords, MovesNameTheDraggedRecordTheTargetFolderAndTheSibling) {
  const RequestPtr dupB = one().requests[2];
  const RequestPtr dupA = one().requests[0];
  const RequestPtr r1 = one().requests[1];

  // The second "dup" goes in front of R1; by id the first one would have moved.
  ASSERT_TRUE(moveTreeItemTo(store, treeItemOf(dupB), "one", std::nullopt, treeItemOf(r1)));
  EXPECT_EQ(one().requests, (std::vector<RequestPtr>{dupA, dupB, r1}));

  // R1 goes in front of the second "dup" of its list, not the first.
  ASSERT_TRUE(moveTreeItemTo(store, treeItemOf(r1), "one", std::nullopt, treeItemOf(dupB)));
  EXPECT_EQ(one().requests, (std::vector<RequestPtr>{dupA, r1, dupB}));

  // A request may go in front of another record of the same id, never in front of itself.
  EXPECT_TRUE(canMoveItem(store, treeItemOf(dupA), "one", std::nullopt, treeItemOf(dupB)));
  EXPECT_FALSE(canMoveItem(store, treeItemOf(dupB), "one", std::nullopt, treeItemOf(dupB)));

  // Into the nested "users" folder, which shares its id with its parent.
  ASSERT_TRUE(moveTreeItemTo(store, treeItemOf(r1), "one", treeItemOf(usersB()), std::nullopt));
  EXPECT_EQ(names(usersB()->requests), (std::vector<std::string>{"R1"}));
  EXPECT_EQ(names(usersA()->requests), (std::vector<std::string>{"Dup C"}));
}

TEST_F(TreeRecords, FolderMovesCheckTheRecordsNotTheirIds) {
  // The outer "users" cannot go into the inner one, which lies below it.
  EXPECT_FALSE(canMoveItem(store, treeItemOf(usersA()), "one", treeItemOf(usersB()), std::nullopt));
  // The inner one may go to the collection's top level, although an outer folder has its id.
  ASSERT_TRUE(moveTreeItemTo(store, treeItemOf(usersB()), "one", std::nullopt, std::nullopt));
  ASSERT_EQ(one().folders.size(), 2u);
  EXPECT_EQ(one().folders[1]->name, "Users B");
  // A target folder that is a record of another collection is refused.
  EXPECT_FALSE(canMoveItem(store, treeItemOf(one().requests[1]), "one", treeItemOf(two().folders[0]), std::nullopt));
  // The id-only forms keep their rules: before a request of the same id is refused.
  EXPECT_FALSE(canMoveItem(store, TreeItemRef{CollectionItemKind::request, "dup"}, "one", std::nullopt,
                           std::optional<std::string>("dup")));
}

TEST_F(TreeRecords, CreateCollectionMakesItAndItsRequestActive) {
  const int before = notifications;
  CollectionPtr created = createCollection(store, "Payments");
  ASSERT_EQ(store.collections.back(), created);
  EXPECT_EQ(created->name, "Payments");
  EXPECT_EQ(created->id.rfind("collection-", 0), 0u);
  ASSERT_EQ(created->requests.size(), 1u);
  EXPECT_EQ(created->requests[0]->name, "New Request 1");
  EXPECT_EQ(store.activeCollection, created);
  EXPECT_EQ(store.activeRequest, created->requests[0]);
  EXPECT_EQ(notifications, before + 1);
}

TEST_F(TreeRecords, AddFolderLooksTheParentUpInsideTheCollection) {
  // Without a parent: last of the collection's folders.
  FolderPtr top = addFolder(store, "two", "Top");
  ASSERT_TRUE(top);
  EXPECT_EQ(two().folders.back(), top);
  EXPECT_TRUE(top->folders.empty() && top->requests.empty());

  // The parent id "users" lies first in "one"; in "two" the folder of "two" is meant.
  FolderPtr sub = addFolder(store, "two", "Sub", TreeItemRef{CollectionItemKind::folder, "users"});
  ASSERT_TRUE(sub);
  EXPECT_EQ(two().folders[0]->folders.back(), sub);
  EXPECT_TRUE(usersA()->folders.size() == 1 && usersB()->folders.empty());

  // By record: the nested "users" of "one".
  FolderPtr inner = addFolder(store, "one", "Inner", treeItemOf(usersB()));
  ASSERT_TRUE(inner);
  EXPECT_EQ(usersB()->folders.back(), inner);

  // A parent of another collection, an unknown parent or collection: nothing at all.
  const int before = notifications;
  EXPECT_FALSE(addFolder(store, "two", "X", treeItemOf(usersA())));
  EXPECT_FALSE(addFolder(store, "two", "X", TreeItemRef{CollectionItemKind::folder, "ghost"}));
  EXPECT_FALSE(addFolder(store, "ghost", "X"));
  EXPECT_EQ(notifications, before);
}

}  // namespace
}  // namespace korvane
