/*
 * Finds the support directory encoded in a preference key and drops the keys whose directory is
 * gone. The worker started at most once per process makes one pass: it removes those keys, lets
 * the store sort its long texts, then syncs both changes together.
 */
#include "core/preference_tidy.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "core/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace korvane {

namespace {

// "korvane.profile.release.<Base64 of the directory>.<name>"; the default profile has no directory part.
constexpr char kDirectoryProfilePrefix[] = "korvane.profile.release.";
constexpr char kTidyFailed[] = "Preference store tidy failed: ";

}  // namespace

bool isKeyOfMissingSupportDirectory(const QString& key) {
  const QString prefix = QString::fromLatin1(kDirectoryProfilePrefix);
  if (!key.startsWith(prefix)) return false;
  // Base64url has no dot, so the first dot after the prefix ends the directory part: in
  // "korvane.profile.release.L3RtcC94.name" the part is "L3RtcC94", which decodes to "/tmp/x".
  const qsizetype dot = key.indexOf(QLatin1Char('.'), prefix.size());
  if (dot < 0) return false;  // a key of the default profile
  const QByteArray encoded = key.mid(prefix.size(), dot - prefix.size()).toLatin1();
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding |
                                                                   QByteArray::AbortOnBase64DecodingErrors);
  // A default-profile name may hold a dot too; text before it that is not strict Base64url, or
  // does not decode to an absolute path, keeps its key.
  if (!decoded) return false;
  const QString directory = QString::fromUtf8(*decoded);
  if (directory.isEmpty() || !QDir::isAbsolutePath(directory)) return false;
  return !QFileInfo(directory).isDir();
}

void tidyPreferences() {
  try {
    Preferences preferences;
    int removed = 0;
    for (const QString& key : preferences.keys()) {
      if (!isKeyOfMissingSupportDirectory(key)) continue;
      preferences.remove(key);
      ++removed;
    }
    preferences.keepLongTextsInFiles();
    preferences.sync();
    if (removed > 0) logDebug(QStringLiteral("Preference keys of missing support directories removed: %1").arg(removed));
  } catch (...) {
    // Nobody waits on the worker's future, so a failure that left this function would go
    // unnoticed.
    logLine(QString::fromLatin1(kTidyFailed) + QString::fromStdString(currentErrorText()));
  }
}

void startPreferenceTidy() {
  static std::once_flag once;
  std::call_once(once, [] { (void)QtConcurrent::run(tidyPreferences); });
}

}  // namespace korvane
