#pragma once
// Where plugin command scripts run: the command worker, or a fresh context on the calling thread in a
// test environment.

#include "plugins/js_worker.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace korvane {

class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;

  // True when scripts run in a fresh context, so a plugin's source goes inline with each script.
  virtual bool isTestEnvironment() const = 0;
  // Evaluates a plugin's source once per key into the worker's module cache.
  virtual QCoro::Task<> ensurePluginModuleCached(QString key, QString source) = 0;
  // The completion value's text, or the worker's failure.
  virtual QCoro::Task<QString> evaluateScript(QString script, QString sourceUrl) = 0;
  // The same for a script with texts set in its context first; by default the texts go in front of
  // the script as string literals.
  virtual QCoro::Task<QString> evaluateRun(ScriptRun run) {
    return evaluateScript(scriptWithTextsInline(run), std::move(run.sourceUrl));
  }
};

// The process-wide command worker as a ScriptRunner.
ScriptRunner& commandWorkerScripts();

}  // namespace korvane
