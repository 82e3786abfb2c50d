/*
 * Asks where the active request should be saved and carries out the choice. promptSaveRequest
 * opens the dialog, copies the choice out when it is accepted and only then writes to the
 * workspace. Inside the dialog the chosen target is the one piece of state: clicks and a newly
 * created collection go through setTarget, which redraws the summary, button and tree from the
 * store. Dialog, view and store can all vanish during a wait, so they are held in guarded pointers
 * and tested again afterwards.
 */
#include "commands/save_request_dialog.h"

#include "commands/collection_tree_dialogs.h"
#include "commands/dialog_widgets.h"
#include "core/tasks.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/records.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QCoro/QCoroSignal>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr int kCollectionIdRole = Qt::UserRole;
constexpr int kFolderIdRole = Qt::UserRole + 1;
// Set only on rows that can be picked. The collection's own heading row lacks it, so a click there
// leaves the target alone.
constexpr int kIsTargetRowRole = Qt::UserRole + 2;

void setBold(QTreeWidgetItem* item, bool bold) {
  // The item hands out its font by value, so the changed copy has to be set back.
  QFont font = item->font(0);
  font.setBold(bold);
  item->setFont(0, font);
}

QCoro::Task<> createCollectionFromSaveDialog(QPointer<SaveRequestDialog> dialog, QPointer<StudioViewState> view,
                                             QPointer<WorkspaceStore> store) {
  const std::optional<QString> name = co_await askNewCollectionName(dialog.data());
  // The question may stay open for a long time; a cancelled one, or a dialog, view or store that
  // went away meanwhile, ends the work before anything is created.
  if (!name || !dialog || !view || !view->mounted() || !store) co_return;
  const std::string trimmed = name->trimmed().toStdString();
  if (trimmed.empty()) co_return;
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = newCollectionId();
  collection->name = trimmed;
  // Added before the save so that the save includes it, while listeners are told only once the
  // save has finished.
  store->collections.push_back(collection);
  co_await saveNow(*store);
  if (!store) co_return;
  store->notify();
  // Selects the root of the new collection. The redraw this causes also makes its row appear,
  // because the tree is rebuilt from the store.
  if (dialog) dialog->setTarget(SaveTarget{collection->id, std::nullopt});
}

}  // namespace

// Prefers the place where the request already lives, then the root of the active collection. With
// neither, the target stays empty and the save button is disabled until a collection is picked.
SaveTarget initialSaveTarget(const WorkspaceStore& store, const RequestRecord& request) {
  if (const std::optional<TreeLocation> at = locateRequest(store, request.id)) return {at->collectionId, at->folderId};
  if (store.activeCollection) return {store.activeCollection->id, std::nullopt};
  return {};
}

// A folder "Users" in a collection "API" reads "API / Users" after the prefix. A folder id that no
// longer resolves leaves just "API"; an unknown collection gives the general root text.
QString saveTargetSummary(const WorkspaceStore& store, const SaveTarget& target) {
  const CollectionPtr collection = target.collectionId ? findCollectionById(store, *target.collectionId) : nullptr;
  if (!collection) return QString(kSavingToPrefix) + kSaveTargetCollectionRoot;
  const FolderPtr folder = target.folderId ? findFolderById(store, *target.folderId) : nullptr;
  QString text = QString(kSavingToPrefix) + QString::fromStdString(collection->name);
  if (folder) text += " / " + QString::fromStdString(folder->name);
  return text;
}

// Searches the whole subtree, the folder itself included, so addFolders can tell which branches
// lead to the target.
bool folderContainsSaveTarget(const FolderRecord& folder, const std::string& targetFolderId) {
  if (folder.id == targetFolderId) return true;
  for (const FolderPtr& inner : folder.folders)
    if (inner && folderContainsSaveTarget(*inner, targetFolderId)) return true;
  return false;
}

SaveRequestDialog::SaveRequestDialog(WorkspaceStore& store, SaveTarget target, QWidget* parent)
    : QDialog(parent), store_(&store), target_(std::move(target)), summary_(new QLabel(this)),
      create_(new QPushButton(kCreateCollectionText, this)), chooser_(new QTreeWidget(this)),
      overwrite_(new QCheckBox(kOverwriteSwitchText, this)), save_(new QPushButton(kSaveButtonText, this)) {
  setObjectName(kSaveRequestDialogName);
  setWindowTitle(kSaveRequestTitle);
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // The dialog deletes itself on closing, so the choice has to be copied out while it is being
  // accepted.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(600, 620);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(kSaveRequestTitle, this);
  QFont font = title->font();
  font.setBold(true);
  font.setPixelSize(18);
  title->setFont(font);
  layout->addWidget(title);
  summary_->setObjectName("saveTargetSummary");
  // The summary contains names typed by the user; plain text keeps markup-like characters in them
  // visible as typed.
  summary_->setTextFormat(Qt::PlainText);
  layout->addWidget(summary_);
  layout->addSpacing(10);
  create_->setObjectName("createCollectionButton");
  create_->setFlat(true);
  layout->addWidget(create_, 0, Qt::AlignLeft);
  layout->addSpacing(12);
  chooser_->setObjectName("saveTargetChooser");
  chooser_->setHeaderHidden(true);
  chooser_->setColumnCount(1);
  layout->addWidget(chooser_, 1);
  layout->addSpacing(10);
  overwrite_->setObjectName("overwriteSwitch");
  layout->addWidget(overwrite_);
  auto* subtitle = new QLabel(kOverwriteSwitchSubtitle, this);
  layout->addWidget(subtitle);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancelButton");
  save_->setObjectName("confirmButton");
  for (QPushButton* button : {cancel, save_, create_}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  actions->addWidget(cancel);
  actions->addWidget(save_);
  layout->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] {
    if (target_.collectionId) accept();
  });
  connect(overwrite_, &QCheckBox::toggled, this,
          [this](bool on) { save_->setText(on ? kOverwriteButtonText : kSaveButtonText); });
  connect(create_, &QPushButton::clicked, this, &SaveRequestDialog::createCollectionRequested);
  connect(chooser_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (!item->data(0, kIsTargetRowRole).toBool()) return;
    const QVariant folder = item->data(0, kFolderIdRole);
    // A null folder value means the collection root. Both ids are read from the row before
    // setTarget runs, because its redraw deletes every row, this one included.
    setTarget(SaveTarget{item->data(0, kCollectionIdRole).toString().toStdString(),
                         folder.isNull() ? std::nullopt : std::optional<std::string>(folder.toString().toStdString())});
  });
  redraw();
}

bool SaveRequestDialog::overwrite() const { return overwrite_->isChecked(); }

void SaveRequestDialog::setTarget(SaveTarget target) {
  target_ = std::move(target);
  redraw();
}

void SaveRequestDialog::addFolders(QTreeWidgetItem* parent, const std::string& collectionId,
                                   const FolderRecord& folder, int depth) {
  // Both ids must match, so a folder with the same id in another collection is not marked.
  const bool isTarget = target_.collectionId == collectionId && target_.folderId == folder.id;
  auto* item = new QTreeWidgetItem(parent);
  item->setText(0, QString::fromStdString(folder.name) + (isTarget ? QString(" — ") + kCurrentSaveTarget : QString()));
  item->setData(0, kCollectionIdRole, QString::fromStdString(collectionId));
  item->setData(0, kFolderIdRole, QString::fromStdString(folder.id));
  item->setData(0, kIsTargetRowRole, true);
  item->setSelected(isTarget);
  setBold(item, isTarget);
  if (isTarget) targetItem_ = item;
  for (const FolderPtr& inner : folder.folders)
    if (inner) addFolders(item, collectionId, *inner, depth + 1);
  // Opens each folder on the way to the target and the target itself. With the target C in A / B /
  // C, all three are expanded and their sibling folders stay closed.
  item->setExpanded(target_.collectionId == collectionId && target_.folderId &&
                    folderContainsSaveTarget(folder, *target_.folderId));
}

void SaveRequestDialog::redraw() {
  if (!store_) return;
  const WorkspaceStore& store = *store_;
  summary_->setText(saveTargetSummary(store, target_));
  save_->setEnabled(target_.collectionId.has_value());
  chooser_->clear();
  // Clearing the tree has just deleted the row this pointed to; a scroll timer still pending from
  // an earlier redraw must not find the old address.
  targetItem_ = nullptr;
  for (const CollectionPtr& collection : store.collections) {
    const bool isTargetCollection = target_.collectionId == collection->id;
    auto* tile = new QTreeWidgetItem(chooser_);
    tile->setText(0, QString::fromStdString(collection->name));
    setBold(tile, isTargetCollection);
    auto* root = new QTreeWidgetItem(tile);
    // Picking the root means a collection without a folder, so at most one of the root row and the
    // folder rows is the target.
    const bool rootIsTarget = isTargetCollection && !target_.folderId;
    root->setText(0, QString::fromStdString(collection->name) + " — " + kSaveToRootSubtitle);
    root->setData(0, kCollectionIdRole, QString::fromStdString(collection->id));
    root->setData(0, kFolderIdRole, QVariant());
    root->setData(0, kIsTargetRowRole, true);
    root->setSelected(rootIsTarget);
    if (rootIsTarget) targetItem_ = root;
    for (const FolderPtr& folder : collection->folders)
      if (folder) addFolders(tile, collection->id, *folder, 1);
    tile->setExpanded(isTargetCollection);
  }
  // The scroll waits for the first layout. A later redraw rebuilds the rows, so the timer reads the
  // target row when it fires instead of keeping a row that may be gone by then.
  if (targetItem_) {
    // With the chooser as context object, the timer's call is dropped if the chooser is destroyed
    // first.
    QTimer::singleShot(0, chooser_, [this] {
      if (targetItem_) chooser_->scrollToItem(targetItem_, QAbstractItemView::PositionAtCenter);
    });
  }
}

QCoro::Task<> promptSaveRequest(QPointer<StudioViewState> view) {
  if (!view || !view->store() || !view->store()->activeRequest) co_return;
  QPointer<WorkspaceStore> store(view->store());
  // The shared pointer keeps this request for the final save, even if another one becomes active
  // while the dialog is open.
  const RequestPtr request = store->activeRequest;
  QPointer<SaveRequestDialog> dialog = new SaveRequestDialog(*store, initialSaveTarget(*store, *request), view->view());
  QObject::connect(dialog, &SaveRequestDialog::createCollectionRequested, dialog, [dialog, view, store] {
    // A slot cannot await, so the creation runs detached and reports back through setTarget if the
    // dialog still exists.
    startDetached(createCollectionFromSaveDialog(dialog, view, store), QStringLiteral("create collection"));
  });
  // These copies are shared with the accepted handler, so they can still be read once the dialog
  // has deleted itself.
  auto accepted = std::make_shared<bool>(false);
  auto target = std::make_shared<SaveTarget>();
  auto overwrite = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, accepted, target, overwrite] {
    *accepted = true;
    *target = dialog->target();
    *overwrite = dialog->overwrite();
  });
  co_await openAndAwait(dialog);
  // Cancelling never runs the accepted handler, so the flag stays false and nothing is written.
  // The store is tested again because it may have gone during the wait.
  if (!*accepted || !target->collectionId || !store) co_return;
  saveRequestToLocation(*store, *target->collectionId, target->folderId, *overwrite, *request);
}

}  // namespace korvane
