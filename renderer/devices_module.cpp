/*
 * Looks up entries of the device module through programModuleEntry. Any success sets a flag that
 * stays set for the process, while only the first failure is logged, so repeated attempts don't
 * fill the log.
 */
#include "renderer/devices_module.h"

#include "core/debug_log.h"

namespace korvane {

namespace {

bool& loaded() {
  static bool value = false;
  return value;
}

}  // namespace

QFunctionPointer devicesModuleEntry(const char* entry) {
  static bool failureLogged = false;
  QString error;
  QFunctionPointer function = programModuleEntry(kDevicesModule, entry, &error);
  if (function) {
    loaded() = true;
  } else if (!failureLogged) {
    failureLogged = true;
    logDebug(QStringLiteral("DEVICES MODULE NOT LOADED %1").arg(error));
  }
  return function;
}

bool devicesModuleLoaded() { return loaded(); }

}  // namespace korvane
