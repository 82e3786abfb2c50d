/*
 * Adapts the worker's free functions to the ScriptRunner interface through one shared object that
 * holds no state.
 */
#include "plugins/script_runner.h"

#include "plugins/js_worker.h"

namespace korvane {

namespace {

class CommandWorkerScripts final : public ScriptRunner {
 public:
  // Without the korvane:: qualifier the method would call itself without end.
  bool isTestEnvironment() const override { return korvane::isTestEnvironment(); }
  QCoro::Task<> ensurePluginModuleCached(QString key, QString source) override {
    return korvane::ensurePluginModuleCached(std::move(key), std::move(source));
  }
  QCoro::Task<QString> evaluateScript(QString script, QString sourceUrl) override {
    return korvane::evaluateScript(std::move(script), std::move(sourceUrl));
  }
  // Hands the run over whole, where the base version would write its texts into the script.
  QCoro::Task<QString> evaluateRun(ScriptRun run) override { return korvane::evaluateScript(std::move(run)); }
};

}  // namespace

ScriptRunner& commandWorkerScripts() {
  // Built on the first call; callers borrow it and must not delete it.
  static CommandWorkerScripts scripts;
  return scripts;
}

}  // namespace korvane
