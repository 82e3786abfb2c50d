#pragma once
// The collection tree's dialogs and the operations that open them: New Collection, New Folder (and
// New Subfolder), the Delete confirmation and the Move dialog. Each dialog is opened over the studio
// view with open() and awaited on its close; closing it any other way answers like Cancel. The store
// operations run only when an answer came and the view is still shown.

#include "workspace/collection_tree_ops.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace korvane {

class StudioViewState;
class WorkspaceStore;

inline constexpr char kNewCollectionTitle[] = "New Collection";
inline constexpr char kCollectionNameLabel[] = "Collection Name";
inline constexpr char kNewFolderTitle[] = "New Folder";
inline constexpr char kNewSubfolderTitle[] = "New Subfolder";
inline constexpr char kFolderNameLabel[] = "Folder Name";
inline constexpr char kCreateButtonText[] = "Create";
inline constexpr char kCancelButtonText[] = "Cancel";
inline constexpr char kDeleteButtonText[] = "Delete";
inline constexpr char kMoveButtonText[] = "Move";
inline constexpr char kPlaceBeforeCollectionSubtitle[] = "Place before this collection";
inline constexpr char kEndOfCollectionsTitle[] = "End of collections";
inline constexpr char kEndOfCollectionsSubtitle[] = "Place after the last collection";
inline constexpr char kCollectionRootSubtitle[] = "Collection root";

// Object names by which the dialogs and their controls are found.
inline constexpr char kNewCollectionDialogName[] = "newCollectionDialog";
inline constexpr char kFolderNameDialogName[] = "folderNameDialog";
inline constexpr char kDeleteDialogName[] = "deleteTreeItemDialog";
inline constexpr char kMoveDialogName[] = "moveTreeItemDialog";

// "Delete \"<name>\" and its contents?" (without " and its contents" for a request).
QString deleteQuestion(CollectionItemKind kind, const QString& shownName);

// One row of the Move dialog. `collectionId` none is the end of the collection list; for a folder or
// request `folder` none is the collection's root.
struct MoveDestination {
  std::optional<std::string> collectionId;
  std::optional<TreeItemRef> folder;
  bool placesCollection = false;  // a place among the collections (the moved item is a collection)
  QString title;
  QString subtitle;
  // "moveDestination.<collection id or end>.<folder id or root>".
  std::string key() const;
  // {collectionId} for a place among the collections, else {collectionId, folderId}.
  Json toJson() const;
  bool sameAs(const MoveDestination& other) const;
};
// The rows, in order, built from the store's collections.
std::vector<MoveDestination> moveDestinations(const WorkspaceStore& store, const TreeItemRef& item);

// The dialogs; each answers when closed.
QCoro::Task<std::optional<QString>> askNewCollectionName(QPointer<QWidget> parent);
QCoro::Task<std::optional<QString>> promptFolderName(QPointer<QWidget> parent, QString title);
QCoro::Task<bool> askDeleteConfirmation(QPointer<QWidget> parent, CollectionItemKind kind, QString shownName);
QCoro::Task<std::optional<MoveDestination>> askMoveDestination(QPointer<QWidget> parent,
                                                               QPointer<WorkspaceStore> store, TreeItemRef item);

// The operations of the tree.
QCoro::Task<> promptNewCollection(QPointer<StudioViewState> view);
QCoro::Task<> promptNewFolder(QPointer<StudioViewState> view, std::string collectionId,
                              std::optional<TreeItemRef> parent);
QCoro::Task<> confirmDeleteItem(QPointer<StudioViewState> view, TreeItemRef item, std::string shownName);
QCoro::Task<> promptMoveItem(QPointer<StudioViewState> view, TreeItemRef item);

}  // namespace korvane
