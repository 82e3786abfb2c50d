/*
 * Checks that a resource is loaded once and kept, while a failed load leaves nothing behind and is
 * logged and thrown anew at each call.
 */
#include "core/error.h"
#include "core/resource_text.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(ResourceText, AMissingResourceIsLoggedAndRaisedEveryTime) {
  const char* path = ":/plugins/no_such_wrapper.js";
  const std::string sentence = std::string(kResourceMissing) + path;
  test::LogCapture log;
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failure is not remembered as an empty text
    try {
      resourceText(path);
      ADD_FAILURE() << "no failure for a missing resource";
    } catch (const AppException& error) {
      EXPECT_EQ(error.sentence(), sentence);
    }
  }
  EXPECT_EQ(log.lines, (QStringList{QString::fromStdString(sentence), QString::fromStdString(sentence)}));
}

TEST(ResourceText, ACompiledInScriptIsReadWholeAndKept) {
  const QString& first = resourceText(":/plugins/transform_pass_check.js");
  EXPECT_TRUE(first.startsWith(QLatin1Char('\n')));
  EXPECT_TRUE(first.endsWith(QStringLiteral("}\n")));
  // Equal addresses, not just equal texts, show that the second call returns the kept string, so a
  // reference from an earlier call still names the same text.
  EXPECT_EQ(&resourceText(":/plugins/transform_pass_check.js"), &first);
}

}  // namespace
}  // namespace korvane
