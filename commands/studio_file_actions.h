#pragma once
// The file family of a studio view as far as this layer serves it: plugin forms and the plugin data
// editor. Saving files and the directory scan, and forms on a view that cannot show dialogs, are
// answered by the family this one wraps.

#include "commands/action_families.h"
#include "commands/plugin_data_editor.h"
#include "commands/plugin_forms.h"

#include <memory>

namespace korvane {

struct StudioServices;

class StudioFileActions final : public FileActions {
 public:
  // `services` is held weakly: the services own this family.
  StudioFileActions(std::weak_ptr<StudioServices> services, std::shared_ptr<FormDialogs> forms,
                    std::shared_ptr<VariablesEditorDialogs> editors, std::shared_ptr<FileActions> others)
      : services_(std::move(services)), forms_(std::move(forms)), editors_(std::move(editors)),
        others_(std::move(others)) {}

  QCoro::Task<> saveFile(Json action) override { return others_->saveFile(std::move(action)); }
  QCoro::Task<> showForm(Json action) override;
  QCoro::Task<> editPluginData(Json action) override;
  QCoro::Task<> scanDirectoryPicker(Json action) override { return others_->scanDirectoryPicker(std::move(action)); }

 private:
  std::weak_ptr<StudioServices> services_;
  std::shared_ptr<FormDialogs> forms_;
  std::shared_ptr<VariablesEditorDialogs> editors_;
  std::shared_ptr<FileActions> others_;
};

}  // namespace korvane
