/*
 * Turns exceptions into text in two forms, the full one and one without its leading prefix for
 * embedding in another failure's message. The two current forms rethrow the exception being
 * handled and then take the same path.
 */
#include "core/error.h"

#include "core/error_sentence.h"
#include "core/unsupported_operation.h"

#include <exception>

namespace korvane {

std::string errorText(const std::exception& error) {
  if (auto* app = dynamic_cast<const AppException*>(&error)) return app->textForm();
  if (auto* refused = dynamic_cast<const UnsupportedOperation*>(&error)) return refused->textForm();
  return error.what();
}

namespace {
constexpr std::string_view kExceptionPrefix = "Exception: ";

std::string withoutExceptionPrefix(std::string text) {
  while (text.starts_with(kExceptionPrefix)) text.erase(0, kExceptionPrefix.size());
  return text;
}
}  // namespace

std::string errorSentence(const std::exception& error) { return withoutExceptionPrefix(errorText(error)); }

std::string currentErrorText() {
  try {
    // A bare throw with no exception being handled ends the program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return "Unknown error";
  }
}

std::string currentErrorSentence() { return withoutExceptionPrefix(currentErrorText()); }

}  // namespace korvane
