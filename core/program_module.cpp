/*
 * Turns a module's description into a path, loads the library there and looks up a function by
 * name. Preloading and resolving build the same path, so an early preload leaves the later resolve
 * little to load.
 */
#include "core/program_module.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace korvane {

namespace {

// The folder of the library this code is in (the program's library).
QString ownLibraryFolder() {
  Dl_info info{};
  // dladdr names the library that holds the given address, and a function of this file lies in the
  // wanted one.
  if (dladdr(reinterpret_cast<void*>(&programModulePath), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

QString programModulePath(const ProgramModule& module) {
  const QString given = qEnvironmentVariable(module.variable);
  // A variable that is set but empty counts as unset.
  if (!given.isEmpty()) return given;
  return ownLibraryFolder() + QLatin1Char('/') + QString::fromLatin1(module.file);
}

QFunctionPointer programModuleEntry(const ProgramModule& module, const char* entry, QString* error) {
  const QString path = programModulePath(module);
  QLibrary library(path);
  // The returned pointer outlives this local QLibrary, so the module must stay mapped.
  library.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library.load()) {
    if (error) *error = library.errorString();
    return nullptr;
  }
  QFunctionPointer function = library.resolve(entry);
  if (!function && error) *error = QStringLiteral("%1 has no entry %2").arg(path, QString::fromLatin1(entry));
  return function;
}

void preloadProgramModule(const ProgramModule& module) {
  QLibrary library(programModulePath(module));
  library.setLoadHints(QLibrary::PreventUnloadHint);
  library.load();
}

}  // namespace korvane
