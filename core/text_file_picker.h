#pragma once
// The platform's dialog for one file of any type, read as text.

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace korvane {

struct PickedTextFile {
  std::string name;
  std::string text;
};

class TextFilePicker {
 public:
  virtual ~TextFilePicker() = default;

  // The chosen file's name and text; nothing when the user cancels.
  virtual QCoro::Task<std::optional<PickedTextFile>> pickTextFile() = 0;
};

}  // namespace korvane
