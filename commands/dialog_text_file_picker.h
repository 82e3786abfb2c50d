#pragma once
// The open-file dialog behind the "pickTextFile" action: one file of any type, read as text through
// the shared reader for picked files, so a FIFO or a device is refused with a sentence instead of
// blocking the window or filling the memory.

#include "core/text_file_picker.h"

namespace korvane {

// Larger than any collection or document a command is handed as text.
inline constexpr qint64 kMaxPickedTextFileBytes = 16 * 1024 * 1024;

class DialogTextFilePicker final : public TextFilePicker {
 public:
  QCoro::Task<std::optional<PickedTextFile>> pickTextFile() override;
};

}  // namespace korvane
