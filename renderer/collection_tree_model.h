#pragma once
// What the collection tree shows, apart from any control: the search over names, URLs and methods,
// which collections, folders and requests a query lists, the remembered expansion of each item, the
// one selected request row, the node maps of the tree's parts, and the rules of a drop. The tree
// node (collection_tree_node.h) draws what these functions decide.

#include "core/json.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/records.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

inline constexpr char kNoMatchingCollectionsText[] = "No matching collections or requests.";
inline constexpr char kUntitledRequestName[] = "Untitled request";

// The tree's own state in a studio view, besides the search fields of the view state: the lengths of
// its timers (tests shorten them) and the tree record the user opened last.
struct CollectionTreeViewState {
  int hoverExpandMs = 650;   // a dragged item hovering over a collapsed tile opens it after this
  int renameCommitMs = 450;  // a name being typed reaches the store after this pause
  std::weak_ptr<RequestRecord> lastOpened;
  std::shared_ptr<class CollectionTreeEvents> events;  // this view's own handler, when it has one
};
CollectionTreeViewState& collectionTreeStateOf(StudioViewState& view);

// The search text trimmed and lower-cased; empty when not searching.
QString collectionSearchQuery(const QString& searchText);

// Whether the lower-cased text contains the query (an empty query is in every text).
bool textContainsQuery(const std::string& text, const QString& query);
bool requestMatchesSearch(const RequestRecord& request, const QString& query);
bool folderMatchesSearch(const FolderRecord& folder, const QString& query);
bool collectionMatchesSearch(const CollectionRecord& collection, const QString& query);

// What one container lists under a query: folders first, then requests, each in stored order.
struct ListedFolder {
  FolderPtr folder;
  std::vector<ListedFolder> folders;
  std::vector<RequestPtr> requests;
};
struct ListedCollection {
  CollectionPtr collection;
  std::vector<ListedFolder> folders;
  std::vector<RequestPtr> requests;
};
// The collections that pass the query, each with what it lists (everything for an empty query).
std::vector<ListedCollection> listCollectionTree(const std::vector<CollectionPtr>& collections, const QString& query);

// The plugin data key of a kind's expansion map: "collectionExpansionState" and so on.
std::string expansionStateKey(CollectionItemKind kind);
// While searching, collections and folders are open unless collapsed during the search; otherwise
// (and for requests always) an item is open when its expansion map holds exactly true for its id.
bool isTreeItemExpanded(const StudioViewState& view, CollectionItemKind kind, const std::string& id);
// During a search a collection or folder changes only the view's search state; otherwise the kind's
// expansion map is written (notifying) and a save is scheduled.
void setTreeItemExpanded(StudioViewState& view, CollectionItemKind kind, const std::string& id, bool expanded);
// Sets the search text, reopens everything collapsed during the search and rebuilds the view.
void setCollectionSearch(StudioViewState& view, const QString& text);

// The request whose row is highlighted: the active request when it is a record of the tree; else the
// record of the active request's id that the view opened last, while it is in the tree; else the
// first record of that id in tree order. One row at most, also where ids repeat.
RequestPtr selectedTreeRequest(StudioViewState& view);
// Remembers which record of the tree the user opened (see selectedTreeRequest).
void rememberOpenedTreeRequest(StudioViewState& view, const RequestPtr& request);

// The name a request row shows: its name, or "Untitled request" when that is empty or blank.
std::string shownRequestName(const std::string& name);

// The node maps of the tree's parts (rendered as UI targets).
Json collectionsAccordionNode();
Json collectionSearchNode(const QString& searchText);
Json collectionTileNode(const CollectionRecord& collection, bool expanded);
Json folderTileNode(const FolderRecord& folder, bool expanded);
Json requestTileNode(const RequestRecord& request, bool selected, bool expanded);

// Where a tile puts what is dropped on it: a collection tile its collection (for a collection, the
// place before it), a folder tile that folder, a request row its container, in front of its request.
struct TreeDropTarget {
  std::string collectionId;
  std::optional<TreeItemRef> folder;
  std::optional<TreeItemRef> before;
};
bool canAcceptTreeDrop(const WorkspaceStore& store, const TreeItemRef& dragged, const TreeDropTarget& target);
// The one way drops and the Move dialog move items: the move when it is allowed, then the destination
// collection (and folder) opened for a folder or request. True when the tree changed.
bool moveTreeItem(StudioViewState& view, const TreeItemRef& item, const TreeDropTarget& target);

// The action map that exports a tree item through the plugins.
Json exportTreeItemAction(const TreeItemRef& item);

// The details panel text of an expanded request row.
QString requestDetailsText(const RequestRecord& request);

}  // namespace korvane
