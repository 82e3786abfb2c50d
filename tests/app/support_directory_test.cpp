#include "core/support_directory.h"

#include "core/error.h"
#include "core/preferences.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Sets KORVANE_SUPPORT_DIR (or unsets it) for one test.
class SupportVariable {
 public:
  explicit SupportVariable(const char* value) : had_(qEnvironmentVariableIsSet(kSupportDirVariable)),
                                                 previous_(qgetenv(kSupportDirVariable)) {
    if (value) qputenv(kSupportDirVariable, value);
    else qunsetenv(kSupportDirVariable);
  }
  ~SupportVariable() {
    if (had_) qputenv(kSupportDirVariable, previous_);
    else qunsetenv(kSupportDirVariable);
  }

 private:
  bool had_;
  QByteArray previous_;
};

TEST(SupportDirectory, ProfileKeysFollowTheVariable) {
  struct Case {
    const char* variable;  // nullptr: unset
    const char* key;
  };
  const Case cases[] = {
      {nullptr, "korvane.profile.release.plugin_runtime_collections"},
      {"   ", "korvane.profile.release.plugin_runtime_collections"},
      {"  /tmp/ab  ", "korvane.profile.release.L3RtcC9hYg==.plugin_runtime_collections"},
      {"/tmp/x", "korvane.profile.release.L3RtcC94.plugin_runtime_collections"},
      {"/tmp/??>", "korvane.profile.release.L3RtcC8_Pz4=.plugin_runtime_collections"},
      {"/tmp/~~~", "korvane.profile.release.L3RtcC9-fn4=.plugin_runtime_collections"},
  };
  for (const auto& c : cases) {
    SupportVariable variable(c.variable);
    EXPECT_EQ(profilePreferenceKey("plugin_runtime_collections"), QString::fromLatin1(c.key)) << c.key;
  }
}

TEST(SupportDirectory, VariableNamesTheDirectoryTrimmedAndCreated) {
  QTemporaryDir root;
  QString target = root.filePath("a/b");
  SupportVariable variable(("  " + target + " ").toUtf8().constData());
  EXPECT_EQ(resolveSupportDirectory(), target);
  EXPECT_TRUE(QDir(target).exists());
  EXPECT_EQ(appStateFile(), target + "/app_state.json");
  EXPECT_FALSE(QFile::exists(appStateFile()));
}

TEST(SupportDirectory, BlankVariableUsesTheProfilesDirectory) {
  SupportVariable variable(" ");
  QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/profiles/release";
  EXPECT_EQ(resolveSupportDirectory(), expected);
  EXPECT_TRUE(QDir(expected).exists());
}

TEST(SupportDirectory, UncreatableDirectoryFails) {
  QTemporaryDir root;
  QFile blocker(root.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SupportVariable variable(root.filePath("file/sub").toUtf8().constData());
  EXPECT_THROW(resolveSupportDirectory(), AppException);
}

TEST(WriteUtf8File, ReplacesContentsOwnerOnly) {
  test::TempSupportDir dir;
  QString path = dir.file("out.txt");
  writeUtf8File(path, QStringLiteral("first, longer text"));
  writeUtf8File(path, QStringLiteral("é\U0001F600"), true);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("\xc3\xa9\xf0\x9f\x98\x80"));
  EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

TEST(WriteUtf8File, FailedWriteKeepsTheOldFile) {
  test::TempSupportDir dir;
  QString path = dir.file("keep.txt");
  writeUtf8File(path, QStringLiteral("old"));
  // A directory in the file's place cannot be replaced by a file.
  QDir(dir.path()).mkpath("taken/inner");
  EXPECT_THROW(writeUtf8File(dir.file("taken"), QStringLiteral("x")), AppException);
  EXPECT_THROW(test::waitForTask(writeUtf8FileAsync(dir.file("keep.txt/sub"), "x")), AppException);
  EXPECT_TRUE(QDir(dir.file("taken/inner")).exists());
  test::waitForTask(writeUtf8FileAsync(path, "new"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "new");
}

TEST(Preferences, InstancesShareValuesAndSurviveReopening) {
  test::TempSupportDir dir;
  {
    Preferences first;
    first.setString("korvane.profile.release.x", "{\"a\":1}");
    Preferences second;
    EXPECT_EQ(second.getString("korvane.profile.release.x"), QString("{\"a\":1}"));
    first.sync();
  }
  Preferences reopened;
  EXPECT_EQ(reopened.getString("korvane.profile.release.x"), QString("{\"a\":1}"));
  EXPECT_FALSE(reopened.getString("korvane.profile.release.missing").has_value());
  reopened.remove("korvane.profile.release.x");
  EXPECT_FALSE(reopened.contains("korvane.profile.release.x"));
}

}  // namespace
}  // namespace korvane
