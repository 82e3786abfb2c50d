#pragma once
// The platform's dialog for choosing one directory.

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace korvane {

class DirectoryPicker {
 public:
  virtual ~DirectoryPicker() = default;

  // The chosen directory's path, with no initial directory; nothing when the user cancels.
  virtual QCoro::Task<std::optional<std::string>> pickDirectory() = 0;
};

}  // namespace korvane
