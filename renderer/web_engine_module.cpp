#include "renderer/web_engine_module.h"

#include "core/debug_log.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace korvane {

namespace {

constexpr char kLogTag[] = "WEBENGINE";

struct ModuleState {
  bool tried = false;
  WebEngine* engine = nullptr;
  QString error;
};

ModuleState& state() {
  static ModuleState instance;
  return instance;
}

// The folder of the library this code is in (the program's library), where the module sits beside
// it in the build tree and after install.
QString ownLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&webEngine), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString modulePath() {
  const QString given = qEnvironmentVariable(kWebEngineModuleVariable);
  if (!given.isEmpty()) return given;
  return ownLibraryFolder() + QLatin1Char('/') + QString::fromLatin1(kWebEngineModuleFile);
}

WebEngine* open(QString& error) {
  const QString path = modulePath();
  QLibrary library(path);
  // Once open, the module stays for the rest of the run.
  library.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library.load()) {
    error = library.errorString();
    return nullptr;
  }
  using Entry = WebEngine* (*)();
  auto entry = reinterpret_cast<Entry>(library.resolve(kWebEngineModuleEntry));
  if (!entry) {
    error = QStringLiteral("%1 has no entry %2").arg(path, QString::fromLatin1(kWebEngineModuleEntry));
    return nullptr;
  }
  WebEngine* engine = entry();
  if (!engine) error = QStringLiteral("%1 made no browser").arg(path);
  return engine;
}

}  // namespace

WebEngine* webEngine() {
  ModuleState& s = state();
  if (!s.tried) {
    s.tried = true;
    s.engine = open(s.error);
    if (!s.engine) logDebug(QStringLiteral("%1 MODULE NOT LOADED %2").arg(kLogTag, s.error));
  }
  return s.engine;
}

void preloadWebEngineModule() {
  QLibrary library(modulePath());
  library.setLoadHints(QLibrary::PreventUnloadHint);
  library.load();  // a failure shows when webEngine() opens it
}

QString webEngineLoadError() { return state().error; }

bool webEngineLoaded() { return state().engine != nullptr; }

bool webViewProfileAlive() { return webEngineLoaded() && state().engine->profileAlive(); }

}  // namespace korvane
