// A failure wrapped by another reads with one "Exception: " prefix.
#include "core/error.h"
#include "core/error_sentence.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ErrorText, WrappedFailuresKeepOnePrefix) {
  struct Case {
    const char* name;
    std::string inner;    // the sentence of the failure that is wrapped
    std::string wrapped;  // the text form of the failure wrapping it
  };
  const Case cases[] = {
      {"a plain sentence", "ERROR: SyntaxError: Unexpected token", "Exception: Invalid plugin: ERROR: SyntaxError: Unexpected token"},
      {"a sentence that already carries the text form", "Exception: ERROR: SyntaxError",
       "Exception: Invalid plugin: ERROR: SyntaxError"},
      {"one carried through two layers", "Exception: Exception: ERROR: x", "Exception: Invalid plugin: ERROR: x"},
  };
  for (const auto& c : cases) {
    std::string text;
    try {
      try {
        throw AppException(c.inner);
      } catch (...) {
        throw AppException("Invalid plugin: " + currentErrorSentence());
      }
    } catch (const std::exception& error) {
      text = errorText(error);
    }
    EXPECT_EQ(text, c.wrapped) << c.name;
  }
  EXPECT_EQ(errorSentence(std::runtime_error("plain")), "plain");
}

}  // namespace
}  // namespace korvane
