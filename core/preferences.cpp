#include "core/preferences.h"

#include "core/error.h"
#include "core/support_directory.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

namespace korvane {

namespace {

// The settings file's entry for a text kept in a file: this prefix, then the file's name. The
// control character keeps it apart from any text a user or plugin stores.
const QString& valueFileReference() {
  static const QString prefix = QStringLiteral("\x01korvane.valueFile:");
  return prefix;
}

// A value file younger than this is never taken for an orphan: its key may be about to refer to it.
constexpr qint64 kOrphanAgeSeconds = 60;

// The store mirrors the workspace, stored header values included: its files and the directories that
// hold them are for their owner only. The settings file is made before QSettings first writes it,
// because QSettings replaces it through a temporary file that takes over an existing file's permissions.
void keepPrivateDirectory(const QString& directory) {
  QDir().mkpath(directory);
  QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void keepPrivate(const QString& fileName) {
  if (fileName.isEmpty()) return;
  keepPrivateDirectory(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.close();
  QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
}

QString valueFileName(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) +
         QStringLiteral(".txt");
}

// The file name a settings value refers to, or empty when it is a value of its own.
QString referencedFile(const QVariant& stored) {
  if (stored.typeId() != QMetaType::QString) return {};
  const QString text = stored.toString();
  if (!text.startsWith(valueFileReference())) return {};
  const QString name = text.mid(valueFileReference().size());
  // Only a name this store makes: nothing in the settings file can point outside its directory.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) return {};
  return name;
}

bool isLongText(const QVariant& value, QByteArray* utf8) {
  if (value.typeId() != QMetaType::QString) return false;
  const QString text = value.toString();
  if (text.size() * 3 < kPreferenceOwnFileBytes) return false;  // short whatever its characters
  *utf8 = text.toUtf8();
  return utf8->size() >= kPreferenceOwnFileBytes;
}

// What this process last wrote to or read from each value file, so an unchanged text is not written
// again: its size and hash by path.
struct KnownContent {
  qsizetype size = -1;
  size_t hash = 0;
  bool operator==(const KnownContent&) const = default;
};

KnownContent contentOf(const QByteArray& bytes) { return {bytes.size(), qHash(bytes)}; }

QMutex& knownMutex() {
  static QMutex mutex;
  return mutex;
}

QHash<QString, KnownContent>& known() {
  static QHash<QString, KnownContent> contents;
  return contents;
}

void remember(const QString& path, const KnownContent& content) {
  QMutexLocker lock(&knownMutex());
  known().insert(path, content);
}

void forget(const QString& path) {
  QMutexLocker lock(&knownMutex());
  known().remove(path);
}

bool alreadyHolds(const QString& path, const KnownContent& content) {
  {
    QMutexLocker lock(&knownMutex());
    if (known().value(path) != content) return false;
  }
  return QFileInfo(path).size() == content.size;
}

}  // namespace

Preferences::Preferences() : settings_(std::make_unique<QSettings>()) {
  // Keys hold "." and plain names only; QSettings' own "/" groups are not used.
  settings_->setFallbacksEnabled(false);
  keepPrivate(settings_->fileName());
}

Preferences::~Preferences() = default;

QString Preferences::valueFileDirectory() const {
  const QFileInfo settingsFile(settings_->fileName());
  return settingsFile.absolutePath() + QLatin1Char('/') + settingsFile.completeBaseName() + QStringLiteral(".values");
}

bool Preferences::contains(const QString& key) const { return settings_->contains(key); }

QVariant Preferences::value(const QString& key) const {
  QVariant stored = settings_->value(key);
  const QString name = referencedFile(stored);
  if (name.isEmpty()) return stored;
  const QString path = QDir(valueFileDirectory()).filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};  // a lost value file is a value never written
  const QByteArray bytes = file.readAll();
  remember(path, contentOf(bytes));
  return QString::fromUtf8(bytes);
}

std::optional<QString> Preferences::getString(const QString& key) const {
  QVariant v = value(key);
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

QStringList Preferences::keys() const { return settings_->allKeys(); }

void Preferences::setValue(const QString& key, const QVariant& value) {
  const QString name = valueFileName(key);
  const QString path = QDir(valueFileDirectory()).filePath(name);
  QByteArray utf8;
  if (!isLongText(value, &utf8)) {
    if (!referencedFile(settings_->value(key)).isEmpty()) filesToRemove_.append(path);
    settings_->setValue(key, value);
    return;
  }
  filesToRemove_.removeAll(path);
  const KnownContent content = contentOf(utf8);
  if (!alreadyHolds(path, content)) {
    keepPrivateDirectory(valueFileDirectory());
    try {
      writeUtf8File(path, utf8);
    } catch (const AppException&) {
      forget(path);
      throw AppException(kPreferencesUnwritable);
    }
    remember(path, content);
  }
  settings_->setValue(key, QString(valueFileReference() + name));
}

void Preferences::remove(const QString& key) {
  if (!referencedFile(settings_->value(key)).isEmpty())
    filesToRemove_.append(QDir(valueFileDirectory()).filePath(valueFileName(key)));
  settings_->remove(key);
}

void Preferences::sync() {
  settings_->sync();
  // A malformed file (FormatError) is rewritten by the same sync; only a failed write is an error.
  if (settings_->status() == QSettings::AccessError) throw AppException(kPreferencesUnwritable);
  keepPrivate(settings_->fileName());
  for (const QString& path : std::as_const(filesToRemove_)) {
    forget(path);
    QFile::remove(path);
  }
  filesToRemove_.clear();
}

void Preferences::keepLongTextsInFiles() {
  QSet<QString> referenced;
  for (const QString& key : settings_->allKeys()) {
    const QVariant stored = settings_->value(key);
    QByteArray utf8;
    if (isLongText(stored, &utf8)) {
      setValue(key, stored);
      referenced.insert(valueFileName(key));
    } else if (const QString name = referencedFile(stored); !name.isEmpty()) {
      referenced.insert(name);
    }
  }
  const QDir directory(valueFileDirectory());
  const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-kOrphanAgeSeconds);
  for (const QFileInfo& file : directory.entryInfoList({QStringLiteral("*.txt")}, QDir::Files)) {
    if (referenced.contains(file.fileName()) || file.lastModified().toUTC() > settled) continue;
    forget(file.absoluteFilePath());
    QFile::remove(file.absoluteFilePath());
  }
}

QCoro::Task<> writePreferenceInBackground(QString key, QString text) {
  // The worker hands back the error text; the failure is raised again on the caller's thread.
  QFuture<QString> done = QtConcurrent::run([key, text]() -> QString {
    try {
      Preferences preferences;  // a thread's own handle on the shared store
      preferences.setString(key, text);
      preferences.sync();
      return {};
    } catch (const AppException& error) {
      return QString::fromStdString(error.sentence());
    }
  });
  const QString error = co_await done;
  if (!error.isEmpty()) throw AppException(error);
}

}  // namespace korvane
