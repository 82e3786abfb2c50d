#include "core/preferences.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace korvane {

namespace {

// The store mirrors the workspace, stored header values included: its file and the directory that
// holds it are for their owner only. The file is made before QSettings first writes it, because
// QSettings replaces it through a temporary file that takes over an existing file's permissions.
void keepPrivate(const QString& fileName) {
  if (fileName.isEmpty()) return;
  const QString directory = QFileInfo(fileName).absolutePath();
  QDir().mkpath(directory);
  QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile file(fileName);
  if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.close();
  QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

Preferences::Preferences() : settings_(std::make_unique<QSettings>()) {
  // Keys hold "." and plain names only; QSettings' own "/" groups are not used.
  settings_->setFallbacksEnabled(false);
  keepPrivate(settings_->fileName());
}

Preferences::~Preferences() = default;

bool Preferences::contains(const QString& key) const { return settings_->contains(key); }

QVariant Preferences::value(const QString& key) const { return settings_->value(key); }

std::optional<QString> Preferences::getString(const QString& key) const {
  QVariant v = settings_->value(key);
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

QStringList Preferences::keys() const { return settings_->allKeys(); }

void Preferences::setValue(const QString& key, const QVariant& value) { settings_->setValue(key, value); }

void Preferences::remove(const QString& key) { settings_->remove(key); }

void Preferences::sync() {
  settings_->sync();
  // A malformed file (FormatError) is rewritten by the same sync; only a failed write is an error.
  if (settings_->status() == QSettings::AccessError) throw AppException(kPreferencesUnwritable);
  keepPrivate(settings_->fileName());
}

}  // namespace korvane
