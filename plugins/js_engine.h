#pragma once
// The engine layer over JavaScriptCore: one context of its own, script in, completion text out.
// A thrown exception comes back as the text "ERROR: <message> \n  at <stack>"; a result is an error
// exactly when its text begins with "ERROR:". No host function is installed in a context: plugin
// code sees only the pure JavaScript objects the scripts build themselves.

#include <QString>

#include <memory>

namespace korvane {

// The text of the termination exception raised when a script runs past its time limit.
inline constexpr const char* kJsExecutionTerminated = "JavaScript execution terminated.";

// A context group with one global context. Used only on the thread that created it.
class JsContext {
 public:
  JsContext();
  ~JsContext();
  JsContext(const JsContext&) = delete;
  JsContext& operator=(const JsContext&) = delete;

  // Evaluates a whole script; the completion value's text, or the "ERROR: ..." text.
  QString evaluate(const QString& code, const QString& sourceUrl = {});

  // Scripts entered after this call are terminated after `seconds` of running.
  void setTimeLimit(double seconds);
  void clearTimeLimit();

  // A full collection now, so that what a large script left behind is not kept until the heap
  // decides to grow no further.
  void collectGarbage();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

bool isEngineErrorText(const QString& result);

// Evaluates and raises an AppException carrying the engine's error text when the result is an error.
QString evaluateOrThrow(JsContext& context, const QString& code, const QString& sourceUrl = {});

// A fresh context for one script, disposed whether the script failed or not.
QString evaluateInFreshRuntime(const QString& code, const QString& sourceUrl = {});

}  // namespace korvane
