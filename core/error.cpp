#include "core/error.h"

#include "core/unsupported_operation.h"

#include <exception>

namespace korvane {

std::string errorText(const std::exception& error) {
  if (auto* app = dynamic_cast<const AppException*>(&error)) return app->textForm();
  if (auto* refused = dynamic_cast<const UnsupportedOperation*>(&error)) return refused->textForm();
  return error.what();
}

std::string currentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace korvane
