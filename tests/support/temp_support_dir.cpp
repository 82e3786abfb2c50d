#include "support/temp_support_dir.h"

#include <QSettings>

namespace korvane::test {

TempSupportDir::TempSupportDir() {
  hadPrevious_ = qEnvironmentVariableIsSet("KORVANE_SUPPORT_DIR");
  previous_ = qgetenv("KORVANE_SUPPORT_DIR");
  qputenv("KORVANE_SUPPORT_DIR", dir_.path().toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath("settings"));
}

TempSupportDir::~TempSupportDir() {
  if (hadPrevious_) qputenv("KORVANE_SUPPORT_DIR", previous_);
  else qunsetenv("KORVANE_SUPPORT_DIR");
}

}  // namespace korvane::test
