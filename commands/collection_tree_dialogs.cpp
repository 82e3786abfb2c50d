/*
 * Builds the collection tree's dialogs for naming, deleting and moving, and applies their answers
 * to the workspace store. Each `ask` or name prompt builds a dialog, waits for it to close and
 * returns the answer, or none if it was dismissed. The prompt tasks on top hold the view and the
 * store as QPointers and test them again after the wait, because either may disappear while a
 * dialog is open. Possible move targets are worked out once, before the move dialog opens.
 */
#include "commands/collection_tree_dialogs.h"

#include "commands/dialog_widgets.h"
#include "renderer/collection_tree_model.h"
#include "renderer/line_edits.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

namespace korvane {
namespace {

constexpr int kMoveListWidth = 440;
constexpr int kMoveListMaxHeight = 420;

// Gives the dialogs here their common frame: a vertical layout with a heading, to which callers
// add their widgets. With a parent the dialog blocks only that window, without one the whole
// application.
QDialog* newTreeDialog(QWidget* parent, const char* objectName, const QString& title) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QString::fromLatin1(objectName));
  dialog->setWindowTitle(title);
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // The dialog deletes itself when it closes, so callers keep the answer in shared state outside
  // it and do not read its widgets after the wait.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  QFont font = heading->font();
  font.setBold(true);
  font.setPixelSize(18);
  heading->setFont(font);
  layout->addWidget(heading);
  return dialog;
}

// A text button and a filled button at the end of the dialog.
std::pair<QPushButton*, QPushButton*> addActions(QDialog* dialog, const QString& cancelText, const QString& okText) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new QPushButton(cancelText, dialog);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setFlat(true);
  auto* ok = new QPushButton(okText, dialog);
  ok->setObjectName(QStringLiteral("confirmButton"));
  // Enter in a field is handled by the field itself, never by a default button.
  for (QPushButton* button : {cancel, ok}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  row->addWidget(cancel);
  row->addWidget(ok);
  // The cast holds because `newTreeDialog` installs a QVBoxLayout. The row is created without a
  // parent and gets its owner here.
  static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
  return {cancel, ok};
}

// Ends editing in whichever widget has the focus, before the dialog closes. Does nothing when no
// widget has it.
void dropFocus() {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

// Lists a folder before its subfolders, so the rows come in tree order. `path` names what lies
// above the folder: with "Admin" inside "Users" inside the collection "Shop", the row for "Admin"
// has the subtitle "Shop / Users".
void visitFolders(const WorkspaceStore& store, const TreeItemRef& item, const CollectionPtr& collection,
                  const std::vector<FolderPtr>& folders, const QString& path, std::vector<MoveDestination>& out) {
  for (const FolderPtr& folder : folders) {
    if (!canMoveItem(store, item, collection->id, std::optional<TreeItemRef>(treeItemOf(folder)), std::nullopt))
      continue;  // not a destination, and neither is anything below it
    MoveDestination row;
    row.collectionId = collection->id;
    row.folder = treeItemOf(folder);
    row.title = QString::fromStdString(folder->name);
    row.subtitle = path;
    out.push_back(row);
    visitFolders(store, item, collection, folder->folders, path + " / " + QString::fromStdString(folder->name), out);
  }
}

}  // namespace

// Only a request is asked about without its contents: Delete "Login"? as against Delete "Users"
// and its contents?
QString deleteQuestion(CollectionItemKind kind, const QString& shownName) {
  return QStringLiteral("Delete \"") + shownName + "\"" +
         (kind == CollectionItemKind::request ? QString() : QStringLiteral(" and its contents")) + "?";
}

// Serves as the object name of the row's button. Folder "f2" in collection "c1" gives
// "moveDestination.c1.f2", the root of "c1" gives "moveDestination.c1.root" and the end of the
// list "moveDestination.end.root". A row that places a collection before "c1" has the same key as
// the root of "c1", but the two kinds do not occur in one list.
std::string MoveDestination::key() const {
  return "moveDestination." + collectionId.value_or("end") + "." + (folder ? folder->id : std::string("root"));
}

// `folderId` is left out for a row that places a collection, while null there means the
// collection's root. A null `collectionId` stands for the end of the list.
Json MoveDestination::toJson() const {
  Json out{{"collectionId", collectionId ? Json(*collectionId) : Json(nullptr)}};
  if (!placesCollection) out["folderId"] = folder ? Json(folder->id) : Json(nullptr);
  return out;
}

// Title and subtitle are not compared. The folder's record counts as well as its id, so two
// folders that share an id are still told apart.
bool MoveDestination::sameAs(const MoveDestination& other) const {
  if (collectionId != other.collectionId || folder.has_value() != other.folder.has_value()) return false;
  return !folder || (folder->id == other.folder->id && folder->record == other.folder->record);
}

// The kind of item decides what a row means. For a collection, a row is a place in the list,
// before another collection or at the end; for a folder or request, it is a container to move
// into.
std::vector<MoveDestination> moveDestinations(const WorkspaceStore& store, const TreeItemRef& item) {
  std::vector<MoveDestination> out;
  if (item.kind == CollectionItemKind::collection) {
    for (const CollectionPtr& collection : store.collections) {
      // Leaves out the moved collection itself. A known record is compared by address, so another
      // collection with the same id is still offered; the id decides only when there is no record.
      if (item.record ? collection.get() == item.record.get() : collection->id == item.id) continue;
      MoveDestination row;
      row.collectionId = collection->id;
      row.placesCollection = true;
      row.title = QString::fromStdString(collection->name);
      row.subtitle = QString::fromLatin1(kPlaceBeforeCollectionSubtitle);
      out.push_back(row);
    }
    // Has no `collectionId`, which is how `promptMoveItem` recognises a move to the end. It is
    // added each time, even when there is no other collection.
    MoveDestination end;
    end.placesCollection = true;
    end.title = QString::fromLatin1(kEndOfCollectionsTitle);
    end.subtitle = QString::fromLatin1(kEndOfCollectionsSubtitle);
    out.push_back(end);
    return out;
  }
  for (const CollectionPtr& collection : store.collections) {
    if (canMoveItem(store, item, collection->id, std::optional<TreeItemRef>(), std::optional<TreeItemRef>())) {
      MoveDestination row;
      row.collectionId = collection->id;
      row.title = QString::fromStdString(collection->name);
      row.subtitle = QString::fromLatin1(kCollectionRootSubtitle);
      out.push_back(row);
    }
    // Runs even when the root was refused just above, since a folder below it may still accept the
    // item.
    visitFolders(store, item, collection, collection->folders, QString::fromStdString(collection->name), out);
  }
  return out;
}

// Returns the trimmed name, or none when the dialog is closed in any way other than a valid
// submit.
QCoro::Task<std::optional<QString>> askNewCollectionName(QPointer<QWidget> parent) {
  QPointer<QDialog> dialog = newTreeDialog(parent, kNewCollectionDialogName, QString::fromLatin1(kNewCollectionTitle));
  auto answer = std::make_shared<std::optional<QString>>();
  auto* label = new QLabel(QString::fromLatin1(kCollectionNameLabel), dialog);
  auto* field = newLineEdit({}, dialog);
  field->setObjectName(QStringLiteral("collectionNameField"));
  field->setPlaceholderText(QString::fromLatin1(kCollectionNameLabel));
  field->setFocusPolicy(Qt::ClickFocus);  // it does not take the focus by itself
  static_cast<QVBoxLayout*>(dialog->layout())->addWidget(label);
  static_cast<QVBoxLayout*>(dialog->layout())->addWidget(field);
  auto [cancel, create] = addActions(dialog, QString::fromLatin1(kCancelButtonText), QString::fromLatin1(kCreateButtonText));
  QDialog* raw = dialog;
  // Shared by the Create button and Enter in the field. Blank text is ignored and the dialog stays
  // open; otherwise the answer is stored before `accept` closes the dialog, as the waiting task
  // reads it afterwards.
  auto submit = [raw, field, answer] {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return;
    dropFocus();
    *answer = text;
    raw->accept();
  };
  QObject::connect(create, &QPushButton::clicked, raw, submit);
  QObject::connect(field, &QLineEdit::returnPressed, raw, submit);
  QObject::connect(cancel, &QPushButton::clicked, raw, [raw] {
    dropFocus();
    raw->reject();
  });
  // The signal connections have the dialog as their context, so they end with it. From here on
  // only `answer` is used.
  co_await openAndAwait(dialog);
  co_return *answer;
}

// Works like `askNewCollectionName`, but the field takes the focus by itself and the text is
// followed while it changes.
QCoro::Task<std::optional<QString>> promptFolderName(QPointer<QWidget> parent, QString title) {
  QPointer<QDialog> dialog = newTreeDialog(parent, kFolderNameDialogName, title);
  auto answer = std::make_shared<std::optional<QString>>();
  auto remembered = std::make_shared<QString>();
  auto* label = new QLabel(QString::fromLatin1(kFolderNameLabel), dialog);
  auto* field = newLineEdit({}, dialog);
  field->setObjectName(QStringLiteral("folderNameField"));
  field->setPlaceholderText(QString::fromLatin1(kFolderNameLabel));
  static_cast<QVBoxLayout*>(dialog->layout())->addWidget(label);
  static_cast<QVBoxLayout*>(dialog->layout())->addWidget(field);
  auto [cancel, create] = addActions(dialog, QString::fromLatin1(kCancelButtonText), QString::fromLatin1(kCreateButtonText));
  QDialog* raw = dialog;
  // `submit` reads this copy and not the field. It starts out empty, as the field does, so
  // submitting before anything is typed is ignored.
  QObject::connect(field, &QLineEdit::textChanged, raw, [remembered](const QString& text) { *remembered = text; });
  auto submit = [raw, remembered, answer] {
    const QString text = remembered->trimmed();
    if (text.isEmpty()) return;
    *answer = text;
    raw->accept();
  };
  QObject::connect(create, &QPushButton::clicked, raw, submit);
  QObject::connect(field, &QLineEdit::returnPressed, raw, submit);
  QObject::connect(cancel, &QPushButton::clicked, raw, &QDialog::reject);
  field->setFocus();
  co_await openAndAwait(dialog);
  co_return *answer;
}

QCoro::Task<bool> askDeleteConfirmation(QPointer<QWidget> parent, CollectionItemKind kind, QString shownName) {
  const QString title = QStringLiteral("Delete ") + QString::fromStdString(itemKindLabel(kind));
  QPointer<QDialog> dialog = newTreeDialog(parent, kDeleteDialogName, title);
  // Starts as false and only the Delete button changes it, so Cancel, Escape and closing the
  // window all count as a no.
  auto answer = std::make_shared<bool>(false);
  auto* question = new QLabel(deleteQuestion(kind, shownName), dialog);
  question->setObjectName(QStringLiteral("deleteQuestion"));
  // QLabel would otherwise guess the format and render a name containing HTML tags as rich text
  // instead of showing it as typed.
  question->setTextFormat(Qt::PlainText);
  question->setWordWrap(true);
  static_cast<QVBoxLayout*>(dialog->layout())->addWidget(question);
  auto [cancel, remove] = addActions(dialog, QString::fromLatin1(kCancelButtonText), QString::fromLatin1(kDeleteButtonText));
  QDialog* raw = dialog;
  QObject::connect(cancel, &QPushButton::clicked, raw, &QDialog::reject);
  QObject::connect(remove, &QPushButton::clicked, raw, [raw, answer] {
    *answer = true;
    raw->accept();
  });
  co_await openAndAwait(dialog);
  co_return *answer;
}

// Returns the chosen row, or none when dismissed. The rows are a snapshot: changes to the tree
// while the dialog is open do not alter them. Without a store the list is empty and Move stays
// disabled.
QCoro::Task<std::optional<MoveDestination>> askMoveDestination(QPointer<QWidget> parent, QPointer<WorkspaceStore> store,
                                                               TreeItemRef item) {
  const QString title = QStringLiteral("Move ") + QString::fromStdString(itemKindLabel(item.kind));
  QPointer<QDialog> dialog = newTreeDialog(parent, kMoveDialogName, title);
  auto rows = std::make_shared<std::vector<MoveDestination>>();
  if (store) *rows = moveDestinations(*store, item);
  // The row picked so far is kept apart from `answer`, which is set only by Move. Picking a row
  // and then cancelling therefore returns none.
  auto selected = std::make_shared<std::optional<MoveDestination>>();
  auto answer = std::make_shared<std::optional<MoveDestination>>();

  // Created without a parent; `setWidget` below hands it and its buttons to the scroll area.
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto buttons = std::make_shared<std::vector<QPushButton*>>();
  for (const MoveDestination& row : *rows) {
    auto* button = new QPushButton(row.title + "\n" + row.subtitle);
    button->setObjectName(QString::fromStdString(row.key()));
    button->setFlat(true);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 8px; }"));
    column->addWidget(button);
    buttons->push_back(button);
  }
  // Takes up the spare height, so that a few rows stay together at the top instead of spreading
  // out.
  column->addStretch(1);
  auto* area = new QScrollArea(dialog);
  area->setObjectName(QStringLiteral("moveDestinations"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(list);
  const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen();
  const int screenHeight = screen ? screen->availableGeometry().height() : 800;
  // The list takes 55 percent of the available screen height, but no more than the maximum: a
  // height of 600 gives 330, while 1080 would give 594 and is cut to 420. The assumed 800 for a
  // missing screen also ends at 420.
  area->setFixedSize(kMoveListWidth, std::min(kMoveListMaxHeight, static_cast<int>(screenHeight * 0.55)));
  static_cast<QVBoxLayout*>(dialog->layout())->addWidget(area);
  auto [cancel, move] = addActions(dialog, QString::fromLatin1(kCancelButtonText), QString::fromLatin1(kMoveButtonText));
  move->setEnabled(false);
  QDialog* raw = dialog;
  // A plain pointer for the lambda to capture, because before C++20 a structured binding cannot be
  // captured.
  QPushButton* moveButton = move;
  for (size_t i = 0; i < buttons->size(); ++i) {
    QObject::connect((*buttons)[i], &QPushButton::clicked, raw, [i, rows, buttons, selected, moveButton] {
      *selected = (*rows)[i];
      // The buttons are checkable but not exclusive, so each click sets the state of all of them.
      // That also keeps the chosen row checked when it is clicked again, which by itself would
      // uncheck it. The text is rebuilt from the row, so check marks do not pile up.
      for (size_t k = 0; k < buttons->size(); ++k) {
        const bool on = (*rows)[k].sameAs(**selected);
        (*buttons)[k]->setChecked(on);
        (*buttons)[k]->setIcon(QIcon());
        (*buttons)[k]->setText((on ? QStringLiteral("\u2713 ") : QString()) + (*rows)[k].title + "\n" + (*rows)[k].subtitle);
      }
      moveButton->setEnabled(true);
    });
  }
  QObject::connect(cancel, &QPushButton::clicked, raw, &QDialog::reject);
  QObject::connect(move, &QPushButton::clicked, raw, [raw, selected, answer] {
    // Guards the copy below, although the button is enabled only once a row is selected.
    if (!*selected) return;
    *answer = *selected;
    raw->accept();
  });
  co_await openAndAwait(dialog);
  co_return *answer;
}

QCoro::Task<> promptNewCollection(QPointer<StudioViewState> view) {
  if (!view) co_return;
  // Taken before the wait, so the answer goes to the store that was shown when the dialog opened.
  // Only the store is tested afterwards: the collection is created even if the view has closed
  // meanwhile.
  QPointer<WorkspaceStore> store(view->store());
  const std::optional<QString> name = co_await askNewCollectionName(view->view());
  if (!name || name->trimmed().isEmpty() || !store) co_return;
  createCollection(*store, name->trimmed().toStdString());
}

// A `parent` makes the new folder a subfolder and changes the dialog's title; without one the
// folder is added to the collection itself.
QCoro::Task<> promptNewFolder(QPointer<StudioViewState> view, std::string collectionId,
                              std::optional<TreeItemRef> parent) {
  if (!view) co_return;
  QPointer<WorkspaceStore> store(view->store());
  const QString title = QString::fromLatin1(parent ? kNewSubfolderTitle : kNewFolderTitle);
  const std::optional<QString> name = co_await promptFolderName(view->view(), title);
  if (!name || name->trimmed().isEmpty() || !view || !view->mounted() || !store) co_return;
  addFolder(*store, collectionId, name->trimmed().toStdString(), parent);
  // The view is tested again after `addFolder`, and once more before the parent is expanded, since
  // it is no longer certain to exist after those calls. Expanding the collection and the parent
  // brings the new folder into sight.
  if (!view) co_return;
  setTreeItemExpanded(*view, CollectionItemKind::collection, collectionId, true);
  if (parent && view) setTreeItemExpanded(*view, CollectionItemKind::folder, parent->id, true);
}

QCoro::Task<> confirmDeleteItem(QPointer<StudioViewState> view, TreeItemRef item, std::string shownName) {
  if (!view) co_return;
  QPointer<WorkspaceStore> store(view->store());
  const bool confirmed = co_await askDeleteConfirmation(view->view(), item.kind, QString::fromStdString(shownName));
  // The view has to be still mounted, not merely alive, before anything is deleted. The item was
  // taken by value, so it is still valid after the wait.
  if (!confirmed || !view || !view->mounted() || !store) co_return;
  co_await deleteTreeItem(*store, item);
}

QCoro::Task<> promptMoveItem(QPointer<StudioViewState> view, TreeItemRef item) {
  if (!view) co_return;
  QPointer<WorkspaceStore> store(view->store());
  const std::optional<MoveDestination> destination = co_await askMoveDestination(view->view(), store, item);
  if (!destination || !view || !view->mounted() || !store) co_return;
  // For a collection, a destination with an id means "before that one" and one without means the
  // end of the list, as `moveDestinations` builds them.
  if (item.kind == CollectionItemKind::collection) {
    if (destination->collectionId)
      moveTreeItemTo(*store, item, *destination->collectionId, std::nullopt, std::nullopt);
    else
      moveCollection(*store, item.id, std::nullopt);
    co_return;
  }
  // Rows for folders and requests carry a collection id, so this test only guards the dereference.
  // An empty `folder` drops the item at the collection's root, and no position inside the target
  // is given.
  if (destination->collectionId)
    moveTreeItem(*view, item, TreeDropTarget{*destination->collectionId, destination->folder, std::nullopt});
}

}  // namespace korvane
