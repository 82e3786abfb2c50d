#pragma once
// Finding, moving, renaming, deleting and saving items of the workspace's collection tree. Every
// operation works on the store's records in place, on the UI thread. Lookups by id take the first
// match in tree order: collections in list order, each collection's root requests before its folders,
// folders depth-first with a folder's own requests before its subfolders.

#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace korvane {

class WorkspaceStore;

// Names one item of the tree in drag, move, delete and export operations. Ids need not be unique
// (clones keep their id, imported slugs repeat), so a caller that holds the record itself (the tree
// view) passes it along: the operations then act on that record and on no other item of the same id.
struct TreeItemRef {
  CollectionItemKind kind;
  std::string id;
  std::shared_ptr<const void> record;  // the RequestRecord, FolderRecord or CollectionRecord, or null
  bool operator==(const TreeItemRef&) const = default;
};
TreeItemRef treeItemOf(const RequestPtr& request);
TreeItemRef treeItemOf(const FolderPtr& folder);
TreeItemRef treeItemOf(const CollectionPtr& collection);

// Where a request or folder lies: its collection, and the folder directly holding it (none at the
// collection's root; for a folder, its parent folder).
struct TreeLocation {
  std::string collectionId;
  std::optional<std::string> folderId;
  bool operator==(const TreeLocation&) const = default;
};
// {collectionId, folderId (text or null)}.
Json treeLocationToJson(const TreeLocation& location);

// Notices of saveActiveRequestToFirstCollection.
inline constexpr const char* kNoRequestToSaveNotice = "Create or select a request before saving.";
// "Saved \"<name>\" to collection."
std::string savedToCollectionNotice(const std::string& requestName);

// Lookups.
RequestPtr findRequestById(const WorkspaceStore& store, const std::string& id);
std::optional<TreeLocation> locateRequest(const WorkspaceStore& store, const std::string& requestId);
FolderPtr findFolderById(const WorkspaceStore& store, const std::string& folderId);
FolderPtr findFolderIn(const CollectionRecord& collection, const std::string& folderId);
std::optional<TreeLocation> locateFolder(const WorkspaceStore& store, const std::string& folderId);

// Moves; each answers true when the tree changed, then schedules a save and notifies.
bool canMoveItem(const WorkspaceStore& store, const TreeItemRef& item, const std::string& collectionId,
                 const std::optional<std::string>& folderId, const std::optional<std::string>& beforeId);
bool moveRequest(WorkspaceStore& store, const std::string& requestId, const std::string& collectionId,
                 const std::optional<std::string>& folderId, const std::optional<std::string>& beforeId);
// A moved folder always goes to the end of the target's folder list.
bool moveFolder(WorkspaceStore& store, const std::string& folderId, const std::string& collectionId,
                const std::optional<std::string>& targetFolderId);
bool moveCollection(WorkspaceStore& store, const std::string& movedId, const std::optional<std::string>& beforeId);

// The same rules and moves with the item, the target folder and the request to go in front of named
// as tree items (with their records where the caller has them). The target collection is named by id:
// collection ids are kept unique.
bool canMoveItem(const WorkspaceStore& store, const TreeItemRef& item, const std::string& collectionId,
                 const std::optional<TreeItemRef>& folder, const std::optional<TreeItemRef>& before);
// moveRequest, moveFolder or moveCollection (placed before the target collection) by the item's kind.
bool moveTreeItemTo(WorkspaceStore& store, const TreeItemRef& item, const std::string& collectionId,
                    const std::optional<TreeItemRef>& folder, const std::optional<TreeItemRef>& before);

// Renames the first item of that kind and id; a name of blanks changes nothing.
void renameItem(WorkspaceStore& store, CollectionItemKind kind, const std::string& id, const std::string& name);
void renameItem(WorkspaceStore& store, const TreeItemRef& item, const std::string& name);

// Deletes. deleteRequest and deleteCollection wait for their save and pass its failure on; the
// store's listeners hear of the change in every case.
QCoro::Task<bool> deleteRequest(WorkspaceStore& store, std::string requestId);
void deleteFolder(WorkspaceStore& store, const std::string& folderId);
QCoro::Task<bool> deleteCollection(WorkspaceStore& store, std::string collectionId);
// The delete that matches the item's kind, as run after the user confirmed it.
QCoro::Task<> deleteTreeItem(WorkspaceStore& store, TreeItemRef item);
// "Collection", "Folder", "Request": the label of the tree's dialogs.
std::string itemKindLabel(CollectionItemKind kind);

// Appends a copy of the active request (same id) to the first collection's root requests, saves and
// notifies. Returns the notice to show for 4 seconds.
std::string saveActiveRequestToFirstCollection(WorkspaceStore& store);
// Saves a request into a collection's root (no folder) or into a folder of that collection: a new
// copy, or with overwrite the first request of the same name takes its fields. A folder id that lies
// only in another collection saves nothing.
void saveRequestToLocation(WorkspaceStore& store, const std::string& collectionId,
                           const std::optional<std::string>& folderId, bool overwrite, const RequestRecord& request);
// A new request with a microsecond id, the given name and the source's method, url, headers and body.
RequestPtr copyRequestAs(const RequestRecord& request, const std::string& name);

// A new collection of that name holding one default request; both become active. Saves, notifies.
CollectionPtr createCollection(WorkspaceStore& store, const std::string& name);
// A new empty folder (microsecond id) at the end of the collection's folders, or of the parent's
// subfolders. The parent is looked up inside that collection only; without the collection or the
// parent nothing changes and null is returned. Saves, notifies.
FolderPtr addFolder(WorkspaceStore& store, const std::string& collectionId, const std::string& name,
                    const std::optional<TreeItemRef>& parent = std::nullopt);

}  // namespace korvane
