// Long texts in the preference store: each in a file of its own beside the settings file, written
// only when it changed, still readable from the settings file where an earlier version put it, and
// the profiles of support directories that are gone removed by the start-up tidy.
#include "core/error.h"
#include "core/preference_tidy.h"
#include "core/preferences.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvane {
namespace {

// Has no directory part between "release" and the name, so it belongs to the default profile and
// the tidy never takes its directory for missing.
const QString kKey = QStringLiteral("korvane.profile.release.plugin_runtime_collections");

// The fill is plain ASCII, one byte per character in UTF-8, so 512 kilobytes of text give a file
// of exactly 512 * 1024 bytes.
QString longText(char fill, int kilobytes = 512) { return QString(kilobytes * 1024, QLatin1Char(fill)); }

qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

// Tells whether a file was replaced: a new file put in its place has another inode, while a
// skipped write leaves the old one. Answers 0 if the file cannot be examined.
ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QStringList valueFiles(const Preferences& preferences) {
  return QDir(preferences.valueFileDirectory()).entryList({QStringLiteral("*.txt")}, QDir::Files);
}

QString settingsFile() { return QSettings().fileName(); }

TEST(PreferenceLongTexts, LiveInOwnFilesWhileTheSettingsFileStaysSmall) {
  test::TempSupportDir dir;
  Preferences preferences;
  preferences.setString(kKey, longText('a'));
  preferences.setString(QStringLiteral("korvane.profile.release.small"), QStringLiteral("short"));
  preferences.sync();

  // The long text alone is 512 kB, so a copy left in the settings file would break this bound.
  EXPECT_LT(sizeOf(settingsFile()), 4096);
  const QStringList files = valueFiles(preferences);
  ASSERT_EQ(files.size(), 1);
  const QString valueFile = QDir(preferences.valueFileDirectory()).filePath(files.first());
  EXPECT_EQ(sizeOf(valueFile), 512 * 1024);
  // The mask of rights for group and others. Nothing may remain after the &, as the texts are for
  // the owner alone; for the directory the right to enter it is checked too.
  const auto open = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_EQ(QFile::permissions(valueFile) & open, QFile::Permissions());
  EXPECT_EQ(QFile::permissions(preferences.valueFileDirectory()) & (open | QFile::ExeGroup | QFile::ExeOther),
            QFile::Permissions());

  // A second object has to find the values in the store, so nothing held in the first can answer
  // for it.
  Preferences reopened;
  EXPECT_TRUE(reopened.contains(kKey));
  EXPECT_EQ(reopened.getString(kKey), longText('a'));
  EXPECT_EQ(reopened.getString(QStringLiteral("korvane.profile.release.small")), QStringLiteral("short"));
  EXPECT_TRUE(reopened.keys().contains(kKey));

  // The same text again is not written again; a changed one replaces the file.
  const ino_t before = inodeOf(valueFile);
  reopened.setString(kKey, longText('a'));
  reopened.sync();
  EXPECT_EQ(inodeOf(valueFile), before);
  reopened.setString(kKey, longText('b'));
  reopened.sync();
  EXPECT_NE(inodeOf(valueFile), before);
  EXPECT_EQ(Preferences().getString(kKey), longText('b'));
}

TEST(PreferenceLongTexts, AShortValueOrRemovalDeletesTheFile) {
  struct Case {
    const char* name;
    bool remove;
  };
  // The key's long text ends in two ways, by a short value or by removal, and in both its file
  // must go with it.
  for (const Case& c : {Case{"short value", false}, Case{"removed", true}}) {
    test::TempSupportDir dir;
    Preferences preferences;
    preferences.setString(kKey, longText('c'));
    preferences.sync();
    // Without a file at this point, the empty listing further down would prove nothing.
    ASSERT_EQ(valueFiles(preferences).size(), 1) << c.name;
    if (c.remove) preferences.remove(kKey);
    else preferences.setString(kKey, QStringLiteral("[]"));
    preferences.sync();
    EXPECT_TRUE(valueFiles(preferences).isEmpty()) << c.name;
    Preferences reopened;
    // A removed key reads as nullopt, which differs from a key that holds an empty text.
    EXPECT_EQ(reopened.getString(kKey), c.remove ? std::nullopt : std::optional<QString>(QStringLiteral("[]"))) << c.name;
  }
}

TEST(PreferenceLongTexts, AFileThatCannotBeWrittenFailsTheWrite) {
  test::TempSupportDir dir;
  Preferences preferences;
  // A regular file where the directory of value files belongs.
  QDir().mkpath(QFileInfo(preferences.valueFileDirectory()).absolutePath());
  // Opening for writing creates the file, and while it holds this name no directory can be made
  // there.
  QFile blocker(preferences.valueFileDirectory());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  try {
    // The error has to come from setString itself, with no sync in between, so the caller learns
    // at once that the text was not kept.
    preferences.setString(kKey, longText('d'));
    FAIL() << "no error";
  } catch (const AppException& error) {
    EXPECT_EQ(error.sentence(), kPreferencesUnwritable);
  }
  // The failed write must not leave a key that refers to a file which was never written.
  EXPECT_FALSE(preferences.contains(kKey));
}

TEST(PreferenceLongTexts, BackgroundWriteReachesTheStoreOrFails) {
  test::TempSupportDir dir;
  test::waitForTask(writePreferenceInBackground(kKey, longText('e')));
  EXPECT_EQ(Preferences().getString(kKey), longText('e'));

  // rmdir removes only an empty directory, so the value file goes first. Then the blocker can take
  // the directory's name.
  QFile::remove(QDir(Preferences().valueFileDirectory()).filePath(valueFiles(Preferences()).first()));
  QDir().rmdir(Preferences().valueFileDirectory());
  QFile blocker(Preferences().valueFileDirectory());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  try {
    // The failure happens in the background task and must reach this thread through waitForTask,
    // with the same sentence as a direct write.
    test::waitForTask(writePreferenceInBackground(kKey, longText('f')));
    FAIL() << "no error";
  } catch (const AppException& error) {
    EXPECT_EQ(error.sentence(), kPreferencesUnwritable);
  }
}

// What an earlier version wrote: the long text inside the settings file.
TEST(PreferenceLongTexts, TextsOfTheSettingsFileStillReadAndMoveOutWhenTidied) {
  test::TempSupportDir dir;
  {
    // Writes through QSettings directly, going around Preferences, so the long text really lands
    // in the settings file. The block closes this object before Preferences reads.
    QSettings old;
    old.setValue(kKey, longText('g'));
    old.setValue(QStringLiteral("korvane.profile.release.small"), QStringLiteral("kept"));
    old.sync();
  }
  // Confirms the starting state; otherwise the small size after the tidy could be met without
  // anything having moved.
  ASSERT_GT(sizeOf(settingsFile()), 512 * 1024);
  // Read before any tidy, so reading must not depend on the text having been moved out.
  EXPECT_EQ(Preferences().getString(kKey), longText('g'));

  // An old orphan goes; a young file may be a key's value about to be referred to, so it stays.
  Preferences preferences;
  QDir().mkpath(preferences.valueFileDirectory());
  const QString orphan = QDir(preferences.valueFileDirectory()).filePath(QStringLiteral("old.txt"));
  const QString young = QDir(preferences.valueFileDirectory()).filePath(QStringLiteral("young.txt"));
  for (const QString& path : {orphan, young}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  {
    QFile file(orphan);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Qt sets a file time only on an open file, hence the second opening. It comes after the
    // content is written and closed, since a later write would make the file young again. No key
    // refers to either file, so their age is what separates them.
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
  }

  tidyPreferences();
  EXPECT_LT(sizeOf(settingsFile()), 4096);
  EXPECT_FALSE(QFile::exists(orphan));
  EXPECT_TRUE(QFile::exists(young));
  Preferences reopened;
  EXPECT_EQ(reopened.getString(kKey), longText('g'));
  EXPECT_EQ(reopened.getString(QStringLiteral("korvane.profile.release.small")), QStringLiteral("kept"));
}

// Puts the directory into the key as URL-safe Base64: "/tmp" and "plugins" give
// "korvane.profile.release.L3RtcA==.plugins". That alphabet has no dot, so the next dot ends the
// directory part even if the path itself contains dots.
QString profileKey(const QString& directory, const char* name) {
  return QStringLiteral("korvane.profile.release.") +
         QString::fromLatin1(directory.toUtf8().toBase64(QByteArray::Base64UrlEncoding)) + QLatin1Char('.') +
         QString::fromLatin1(name);
}

TEST(PreferenceTidy, KeysOfMissingSupportDirectoriesOnly) {
  QTemporaryDir existing;
  const QString gone = existing.path() + QStringLiteral("/gone");
  struct Case {
    QString key;
    bool missing;
  };
  // Only a key that decodes to an absolute path with nothing there counts as missing. Every
  // doubtful key answers false, because a wrong true would cost a living profile its settings.
  const Case cases[] = {
      {profileKey(gone, "plugin_runtime_collections"), true},
      {profileKey(gone, "plugins"), true},
      {profileKey(existing.path(), "plugin_runtime_collections"), false},
      {QStringLiteral("korvane.profile.release.plugin_runtime_collections"), false},  // the default profile
      {profileKey(QStringLiteral("relative/dir"), "plugins"), false},                  // depends on the working directory
      {QStringLiteral("korvane.profile.release.%%%.plugins"), false},                  // not Base64
      {QStringLiteral("some.plugin.key"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isKeyOfMissingSupportDirectory(c.key), c.missing) << c.key.toStdString();
}

TEST(PreferenceTidy, RemovesTheMirrorsOfSupportDirectoriesThatAreGone) {
  test::TempSupportDir dir;
  QTemporaryDir kept;
  QString gone;
  {
    // QTemporaryDir deletes its directory when it is destroyed, so after this block gone names a
    // path that did exist and no longer does.
    QTemporaryDir removed;
    gone = removed.path();
  }
  Preferences preferences;
  for (const QString& directory : {kept.path(), gone}) {
    preferences.setString(profileKey(directory, "plugin_runtime_collections"), longText('h'));
    preferences.setString(profileKey(directory, "plugins"), QStringLiteral("[]"));
  }
  preferences.sync();
  // Four values but two files: the short "[]" texts stay in the settings file.
  ASSERT_EQ(valueFiles(preferences).size(), 2);

  tidyPreferences();
  Preferences reopened;
  EXPECT_FALSE(reopened.contains(profileKey(gone, "plugin_runtime_collections")));
  EXPECT_FALSE(reopened.contains(profileKey(gone, "plugins")));
  EXPECT_EQ(reopened.getString(profileKey(kept.path(), "plugin_runtime_collections")), longText('h'));
  EXPECT_EQ(reopened.getString(profileKey(kept.path(), "plugins")), QStringLiteral("[]"));
  // The file of the vanished directory is only moments old, yet it goes along with its key. The
  // grace for young files is for those no key refers to.
  EXPECT_EQ(valueFiles(reopened).size(), 1);
}

}  // namespace
}  // namespace korvane
