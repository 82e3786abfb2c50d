// What the collection tree lists under a search, how it remembers expansion, which row is selected
// where ids repeat, and where a drop puts an item.
#include "renderer/collection_tree_model.h"

#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvane {
namespace {

// Folders are listed as "name[...]", requests by name; collections joined by " | ".
void describe(std::ostringstream& out, const std::vector<ListedFolder>& folders, const std::vector<RequestPtr>& requests) {
  bool first = true;
  auto sep = [&] {
    if (!first) out << ' ';
    first = false;
  };
  for (const ListedFolder& f : folders) {
    sep();
    out << f.folder->name << '[';
    describe(out, f.folders, f.requests);
    out << ']';
  }
  for (const RequestPtr& r : requests) {
    sep();
    out << r->name;
  }
}

std::string listing(const std::vector<CollectionPtr>& collections, const QString& search) {
  std::ostringstream out;
  bool first = true;
  for (const ListedCollection& c : listCollectionTree(collections, collectionSearchQuery(search))) {
    if (!first) out << " | ";
    first = false;
    out << c.collection->name << '[';
    describe(out, c.folders, c.requests);
    out << ']';
  }
  return out.str();
}

constexpr const char* kTree = R"([
  {"id":"c1","name":"Shop","requests":[{"id":"r1","name":"List items","method":"GET","url":"https://shop.test/items"},
                                      {"id":"r2","name":"Add item","method":"post","url":"https://shop.test/items"}],
   "folders":[{"id":"f1","name":"Users","requests":[{"id":"r3","name":"Me","method":"GET","url":"https://shop.test/me"}],
               "folders":[{"id":"f2","name":"Admin","requests":[{"id":"r4","name":"Ban","method":"DELETE","url":"/ban"}]}]}]},
  {"id":"c2","name":"Weather","requests":[{"id":"r5","name":"Forecast","method":"PUT","url":"https://wx.test/Ünïcode"}]}
])";

class CollectionTreeModel : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Json& c : Json::parse(kTree)) store.collections.push_back(collectionFromJson(c));
    window.resize(400, 300);
    view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  }
  StudioViewState& state() { return view->state(); }

  test::TempSupportDir dir;
  WorkspaceStore store;
  QWidget window;
  StudioView* view = nullptr;
};

TEST_F(CollectionTreeModel, SearchListsMatchesWithTheirContainers) {
  struct Case {
    const char* name;
    QString search;
    std::string expected;
  } cases[] = {
      {"an empty search lists everything", "",
       "Shop[Users[Admin[Ban] Me] List items Add item] | Weather[Forecast]"},
      {"blanks only is no search", "   ",
       "Shop[Users[Admin[Ban] Me] List items Add item] | Weather[Forecast]"},
      {"a method with blanks around it, any case", "  get ", "Shop[Users[Me] List items]"},
      {"a lower-case stored method is found too", "POST", "Shop[Add item]"},
      {"a URL part", "/ban", "Shop[Users[Admin[Ban]]]"},
      {"a collection's name lists the whole collection", "weath", "Weather[Forecast]"},
      {"a folder's name lists all below it", "users", "Shop[Users[Admin[Ban] Me]]"},
      {"a text beyond ASCII, in any case", "ÜNÏ", "Weather[Forecast]"},
      {"nothing matches", "zzz", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(listing(store.collections, c.search), c.expected) << c.name;
}

TEST_F(CollectionTreeModel, ExpansionIsStoredOutsideASearchAndViewOnlyDuringOne) {
  using K = CollectionItemKind;
  EXPECT_FALSE(isTreeItemExpanded(state(), K::collection, "c1"));
  setTreeItemExpanded(state(), K::collection, "c1", true);
  setTreeItemExpanded(state(), K::folder, "f1", false);
  EXPECT_EQ(store.pluginData["collectionExpansionState"], (Json{{"c1", true}}));
  EXPECT_EQ(store.pluginData["folderExpansionState"], (Json{{"f1", false}}));
  EXPECT_TRUE(isTreeItemExpanded(state(), K::collection, "c1"));

  // A search opens every collection and folder; collapsing one touches no stored map.
  setCollectionSearch(state(), "me");
  EXPECT_TRUE(isTreeItemExpanded(state(), K::folder, "f1"));
  setTreeItemExpanded(state(), K::folder, "f1", false);
  EXPECT_FALSE(isTreeItemExpanded(state(), K::folder, "f1"));
  EXPECT_EQ(store.pluginData["folderExpansionState"], (Json{{"f1", false}}));
  // One more letter opens it again; requests keep their stored state during a search.
  setCollectionSearch(state(), "me ");
  EXPECT_TRUE(isTreeItemExpanded(state(), K::folder, "f1"));
  EXPECT_FALSE(isTreeItemExpanded(state(), K::request, "r3"));
  // Clearing the search brings the stored expansion back.
  setCollectionSearch(state(), "");
  EXPECT_FALSE(isTreeItemExpanded(state(), K::folder, "f1"));
  EXPECT_TRUE(isTreeItemExpanded(state(), K::collection, "c1"));

  // Anything but a map, or anything but true, reads as collapsed; the next change makes a map.
  store.pluginData["requestExpansionState"] = "broken";
  store.pluginData["collectionExpansionState"] = Json{{"c2", "true"}};
  EXPECT_FALSE(isTreeItemExpanded(state(), K::request, "r1"));
  EXPECT_FALSE(isTreeItemExpanded(state(), K::collection, "c2"));
  setTreeItemExpanded(state(), K::request, "r1", true);
  EXPECT_EQ(store.pluginData["requestExpansionState"], (Json{{"r1", true}}));
}

TEST_F(CollectionTreeModel, OneRowIsSelectedWhereIdsRepeat) {
  // A clone of "Me" with its id lies at the root of Weather (as saving to the first collection does).
  RequestPtr original = findRequestById(store, "r3");
  RequestPtr clone = cloneRequest(*original);
  clone->name = "Me copy";
  store.collections[1]->requests.push_back(clone);

  store.activeRequest = nullptr;
  EXPECT_EQ(selectedTreeRequest(state()), nullptr);
  // The active request is a record of the tree: that record.
  store.activeRequest = clone;
  EXPECT_EQ(selectedTreeRequest(state()), clone);
  // A detached copy: the record the user opened, else the first of its id.
  store.activeRequest = cloneRequest(*clone);
  EXPECT_EQ(selectedTreeRequest(state()), original);
  rememberOpenedTreeRequest(state(), clone);
  EXPECT_EQ(selectedTreeRequest(state()), clone);
  // The opened record left the tree: back to the first of the id.
  store.collections[1]->requests.pop_back();
  EXPECT_EQ(selectedTreeRequest(state()), original);
}

TEST_F(CollectionTreeModel, MovesOpenTheDestinationAndRefuseWhatCanMoveItemRefuses) {
  using K = CollectionItemKind;
  RequestPtr ban = findRequestById(store, "r4");
  FolderPtr users = findFolderById(store, "f1");
  const TreeDropTarget intoUsers{"c1", treeItemOf(users), std::nullopt};
  const TreeDropTarget beforeForecast{"c2", std::nullopt, treeItemOf(findRequestById(store, "r5"))};

  EXPECT_TRUE(canAcceptTreeDrop(store, treeItemOf(ban), beforeForecast));
  // A folder or a collection is never placed in front of a request.
  EXPECT_FALSE(canAcceptTreeDrop(store, treeItemOf(users), beforeForecast));
  EXPECT_FALSE(canAcceptTreeDrop(store, treeItemOf(store.collections[0]), beforeForecast));
  // A folder never goes into itself.
  EXPECT_FALSE(moveTreeItem(state(), treeItemOf(users), intoUsers));

  ASSERT_TRUE(moveTreeItem(state(), treeItemOf(ban), intoUsers));
  EXPECT_EQ(users->requests.back(), ban);
  EXPECT_TRUE(isTreeItemExpanded(state(), K::collection, "c1"));
  EXPECT_TRUE(isTreeItemExpanded(state(), K::folder, "f1"));

  // Moving a collection opens nothing.
  ASSERT_TRUE(moveTreeItem(state(), treeItemOf(store.collections[1]), TreeDropTarget{"c1", std::nullopt, std::nullopt}));
  EXPECT_EQ(store.collections[0]->id, "c2");
  EXPECT_FALSE(isTreeItemExpanded(state(), K::collection, "c2"));
}

TEST_F(CollectionTreeModel, ExportActionsAndRequestDetails) {
  EXPECT_EQ(exportTreeItemAction(TreeItemRef{CollectionItemKind::folder, "f1"}).dump(),
            R"({"command":"collection.exportItemById","payload":{"kind":"folder","itemId":"f1"}})");
  EXPECT_EQ(exportTreeItemAction(TreeItemRef{CollectionItemKind::collection, "c1"}).dump(),
            R"({"command":"collection.exportById","payload":{"collectionId":"c1"}})");

  RequestRecord request;
  EXPECT_EQ(requestDetailsText(request), "Headers\nNo headers\n\nBody\nNo body");
  request.headers = Json{{"Accept", "json"}, {"X-Id", "7"}};
  request.body = "{}";
  EXPECT_EQ(requestDetailsText(request), "Headers\nAccept: json\nX-Id: 7\n\nBody\n{}");

  EXPECT_EQ(shownRequestName("   "), kUntitledRequestName);
  EXPECT_EQ(shownRequestName(" a "), " a ");
}

}  // namespace
}  // namespace korvane
