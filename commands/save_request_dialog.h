#pragma once
// The Save Request dialog: chooses a collection's root or one of its folders for the active request
// (usually a tab's detached copy), and whether a request of the same name there is overwritten; the
// save itself is saveRequestToLocation's. Its "Create Collection" button adds an empty collection.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane {

class StudioViewState;
class WorkspaceStore;
struct FolderRecord;
struct RequestRecord;

inline constexpr char kSaveRequestDialogName[] = "saveRequestDialog";
inline constexpr char kSaveRequestTitle[] = "Save Request";
inline constexpr char kSavingToPrefix[] = "Saving to: ";
inline constexpr char kSaveTargetCollectionRoot[] = "Collection root";
inline constexpr char kCreateCollectionText[] = "Create Collection";
inline constexpr char kOverwriteSwitchText[] = "Overwrite existing request";
inline constexpr char kOverwriteSwitchSubtitle[] = "If off, a duplicate request will be saved with the same name.";
inline constexpr char kSaveToRootSubtitle[] = "Save to collection root";
inline constexpr char kCurrentSaveTarget[] = "Current save target";
inline constexpr char kSaveButtonText[] = "Save";
inline constexpr char kOverwriteButtonText[] = "Overwrite";

struct SaveTarget {
  std::optional<std::string> collectionId;
  std::optional<std::string> folderId;  // none: the collection's root
  bool operator==(const SaveTarget&) const = default;
};

// Where the request is stored now (its collection and folder), else the active collection's root.
SaveTarget initialSaveTarget(const WorkspaceStore& store, const RequestRecord& request);
// "Saving to: " and the collection (and folder) name, or "Collection root" without a collection.
QString saveTargetSummary(const WorkspaceStore& store, const SaveTarget& target);
// Whether the folder is the target folder or holds it somewhere below.
bool folderContainsSaveTarget(const FolderRecord& folder, const std::string& targetFolderId);

class SaveRequestDialog : public QDialog {
  Q_OBJECT
 public:
  SaveRequestDialog(WorkspaceStore& store, SaveTarget target, QWidget* parent = nullptr);

  const SaveTarget& target() const { return target_; }
  bool overwrite() const;
  void setTarget(SaveTarget target);
  // Redraws the chooser from the store and the target.
  void redraw();

  QLabel* summary() const { return summary_; }
  QTreeWidget* chooser() const { return chooser_; }
  QCheckBox* overwriteSwitch() const { return overwrite_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* createCollectionButton() const { return create_; }

 signals:
  void createCollectionRequested();

 private:
  void addFolders(QTreeWidgetItem* parent, const std::string& collectionId, const FolderRecord& folder, int depth);

  QPointer<WorkspaceStore> store_;
  SaveTarget target_;
  QLabel* summary_;
  QPushButton* create_;
  QTreeWidget* chooser_;
  QCheckBox* overwrite_;
  QPushButton* save_;
  QTreeWidgetItem* targetItem_ = nullptr;
};

// Opens the dialog for the store's active request and, when confirmed with a target, saves that
// request there. Nothing happens without an active request.
QCoro::Task<> promptSaveRequest(QPointer<StudioViewState> view);

}  // namespace korvane
