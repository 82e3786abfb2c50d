/*
 * Holds a fixed list of service names and copies it into the process-wide registry when
 * registerAll runs; until then the registry's list is empty.
 */
#include "core/platform_services.h"

namespace korvane {

const QStringList& platformServiceOrder() {
  static const QStringList order = {
      QStringLiteral("fileDialogs"),    QStringLiteral("webView"),      QStringLiteral("javaScriptEngine"),
      QStringLiteral("secureStorage"),  QStringLiteral("camera"),       QStringLiteral("standardDirectories"),
      QStringLiteral("audioRecorder"),  QStringLiteral("preferences"),  QStringLiteral("sqlite"),
      QStringLiteral("bluetoothLe"),    QStringLiteral("videoPlayer")};
  return order;
}

PlatformServices& PlatformServices::instance() {
  static PlatformServices services;
  return services;
}

// Assigns instead of appending, so a repeated call leaves the same eleven names.
void PlatformServices::registerAll() { registered_ = platformServiceOrder(); }

}  // namespace korvane
