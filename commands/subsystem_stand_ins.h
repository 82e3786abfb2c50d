#pragma once
// The stand-ins for subsystems that are not built yet: each fails with FeatureUnavailable, which the
// router answers with a "not available yet" message.

#include "commands/feature_unavailable.h"
#include "core/text_file_picker.h"

namespace korvane {

class WorkspaceStore;

class TextFilePickerStandIn final : public TextFilePicker {
 public:
  QCoro::Task<std::optional<PickedTextFile>> pickTextFile() override;
};

}  // namespace korvane
