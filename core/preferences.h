#pragma once
// The key-value preference store of the user's profile, a thin layer over QSettings. Keys are the
// full profile keys (see profilePreferenceKey); values are texts, booleans and numbers. Instances in
// one process share what they read and write, so each owner may open its own.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace korvane {

inline constexpr char kPreferencesUnwritable[] = "The preference store could not be written.";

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

  void setValue(const QString& key, const QVariant& value);
  void setString(const QString& key, const QString& value) { setValue(key, value); }
  void remove(const QString& key);

  // Writes pending changes to disk; throws AppException when the store cannot be written.
  void sync();

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace korvane
