/*
 * Loads the browser module on the first webEngine call and keeps the outcome, engine or error
 * text, in one function-local state for the process.
 */
#include "renderer/web_engine_module.h"

#include "core/debug_log.h"
#include "core/program_module.h"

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

constexpr ProgramModule kModule{kWebEngineModuleFile, kWebEngineModuleVariable};

WebEngine* open(QString& error) {
  using Entry = WebEngine* (*)();
  // The cast is unchecked: the module's entry must be a function without arguments that returns a
  // WebEngine pointer.
  auto entry = reinterpret_cast<Entry>(programModuleEntry(kModule, kWebEngineModuleEntry, &error));
  if (!entry) return nullptr;
  WebEngine* engine = entry();
  if (!engine) error = QStringLiteral("%1 made no browser").arg(programModulePath(kModule));
  return engine;
}

}  // namespace

WebEngine* webEngine() {
  ModuleState& s = state();
  if (!s.tried) {
    // Set before opening, so a failed load is neither retried nor logged again.
    s.tried = true;
    s.engine = open(s.error);
    if (!s.engine) logDebug(QStringLiteral("%1 MODULE NOT LOADED %2").arg(kLogTag, s.error));
  }
  return s.engine;
}

void preloadWebEngineModule() { preloadProgramModule(kModule); }

// Does not load anything: the text is empty until webEngine has run and failed.
QString webEngineLoadError() { return state().error; }

bool webEngineLoaded() { return state().engine != nullptr; }

bool webViewProfileAlive() { return webEngineLoaded() && state().engine->profileAlive(); }

}  // namespace korvane
