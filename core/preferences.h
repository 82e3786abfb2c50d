#pragma once
// The key-value preference store of the user's profile, a thin layer over QSettings. Keys are the
// full profile keys (see profilePreferenceKey); values are texts, booleans and numbers. Instances in
// one process share what they read and write, so each owner may open its own, on any thread.
//
// Long texts (the workspace and plugin mirrors, megabytes each) are kept each in a file of its own in
// a directory beside the settings file, written atomically when set; the settings file holds only a
// reference to it. Writing one key then costs what that key holds, not what the whole store holds,
// and a text equal to the one this process last wrote or read is not written again. Texts stored in
// the settings file itself by earlier versions still read, and move to a file of their own when set.

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace korvane {

inline constexpr char kPreferencesUnwritable[] = "The preference store could not be written.";

// Texts of at least this many UTF-8 bytes are kept in a file of their own.
inline constexpr qsizetype kPreferenceOwnFileBytes = 16 * 1024;

class Preferences {
 public:
  Preferences();
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  bool contains(const QString& key) const;
  QVariant value(const QString& key) const;  // an invalid QVariant when absent
  std::optional<QString> getString(const QString& key) const;
  QStringList keys() const;

  // A long text is written to its own file at once; throws AppException when that fails.
  void setValue(const QString& key, const QVariant& value);
  void setString(const QString& key, const QString& value) { setValue(key, value); }
  void remove(const QString& key);

  // Writes pending changes to disk; throws AppException when the store cannot be written.
  void sync();

  // Moves long texts still held in the settings file into files of their own and deletes files that
  // no key refers to. Pending changes are written with the next sync.
  void keepLongTextsInFiles();

  // The directory of the files of long texts.
  QString valueFileDirectory() const;

 private:
  std::unique_ptr<QSettings> settings_;
  QStringList filesToRemove_;  // value files of keys removed or replaced, deleted once the sync succeeded
};

// Sets a text and writes the store on a worker thread, so that a long text does not hold up the
// caller's thread; fails with the store's error.
QCoro::Task<> writePreferenceInBackground(QString key, QString text);

}  // namespace korvane
