#pragma once
// An operation the application refuses outright (as opposed to one that failed). Its text form,
// wherever it is shown or stored, is "Unsupported operation: " + message.

#include <stdexcept>
#include <string>

namespace korvane {

class UnsupportedOperation : public std::runtime_error {
 public:
  explicit UnsupportedOperation(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
  std::string textForm() const { return "Unsupported operation: " + message(); }
};

}  // namespace korvane
