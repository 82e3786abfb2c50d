/*
 * Wraps QSettings for reading and changing preferences, and reports an access error as an
 * exception from sync().
 */
#include "core/preferences.h"

#include "core/error.h"

#include <QSettings>

namespace korvane {

namespace {
const char kPreferencesUnwritable[] = "The preference store could not be written.";
}  // namespace

// QSettings takes the organisation and application names from QCoreApplication here, so they must
// be set earlier. With fallbacks off, a missing key is not looked up in wider settings.
Preferences::Preferences() : settings_(std::make_unique<QSettings>()) {
  // Keys hold "." and plain names only; QSettings' own "/" groups are not used.
  settings_->setFallbacksEnabled(false);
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

// Changes are otherwise written later by QSettings itself, so a caller that must know about an
// access error has to call this.
void Preferences::sync() {
  settings_->sync();
  if (settings_->status() == QSettings::AccessError) throw AppException(kPreferencesUnwritable);
}

}  // namespace korvane
