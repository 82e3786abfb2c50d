#pragma once
// The file save action ("saveTextFile", "exportTextFile", "downloadTextFile"): the native save
// dialog with a suggested name, then the text written to the chosen file and "Saved <name>" shown.

#include "bridges/platform_facilities.h"
#include "commands/action_families.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

class StudioViewAccess;

inline constexpr const char* kDefaultExportName = "korvane-export.json";
inline constexpr const char* kDefaultSaveTitle = "Save file";
inline constexpr const char* kSavedNoticePrefix = "Saved ";
inline constexpr const char* kExtensionsMustBeTexts = "allowedExtensions must be a list of texts.";

// Completes after the write and the notice, or at once when the user cancels. Failures of the
// dialog or the write go to the caller.
QCoro::Task<> saveFileAction(std::shared_ptr<FileDialogs> dialogs, std::shared_ptr<StudioViewAccess> view, Json action);

// The file actions of a view: saving here, the rest answered by the family it replaces.
class FileSaveActions final : public FileActions {
 public:
  FileSaveActions(std::shared_ptr<FileDialogs> dialogs, std::shared_ptr<StudioViewAccess> view,
                  std::shared_ptr<FileActions> others)
      : dialogs_(std::move(dialogs)), view_(std::move(view)), others_(std::move(others)) {}

  QCoro::Task<> saveFile(Json action) override { return saveFileAction(dialogs_, view_, std::move(action)); }
  QCoro::Task<> showForm(Json action) override { return others_->showForm(std::move(action)); }
  QCoro::Task<> editPluginData(Json action) override { return others_->editPluginData(std::move(action)); }
  QCoro::Task<> scanDirectoryPicker(Json action) override { return others_->scanDirectoryPicker(std::move(action)); }

 private:
  std::shared_ptr<FileDialogs> dialogs_;
  std::shared_ptr<StudioViewAccess> view_;
  std::shared_ptr<FileActions> others_;
};

}  // namespace korvane
