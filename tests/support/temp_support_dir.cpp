#include "support/temp_support_dir.h"

#include <QSettings>

namespace korvane::test {

namespace {

// Where preferences go between two private directories (a write that comes late, or a test without
// one): a folder of this process, removed when it ends, never a removed directory brought back.
QString settingsBetweenTests() {
  static QTemporaryDir dir;
  return dir.filePath(QStringLiteral("settings"));
}

void pointSettingsAt(const QString& path) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace

TempSupportDir::TempSupportDir() {
  hadPrevious_ = qEnvironmentVariableIsSet("KORVANE_SUPPORT_DIR");
  previous_ = qgetenv("KORVANE_SUPPORT_DIR");
  qputenv("KORVANE_SUPPORT_DIR", dir_.path().toUtf8());
  pointSettingsAt(dir_.filePath("settings"));
}

TempSupportDir::~TempSupportDir() {
  if (hadPrevious_) qputenv("KORVANE_SUPPORT_DIR", previous_);
  else qunsetenv("KORVANE_SUPPORT_DIR");
  pointSettingsAt(settingsBetweenTests());
}

}  // namespace korvane::test
