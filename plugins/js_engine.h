#pragma once
// The engine layer over JavaScriptCore: one context of its own, script in, completion text out.
// A thrown exception comes back as the text "ERROR: <message> \n  at <stack>"; a result is an error
// exactly when its text begins with "ERROR:". Plugin code sees only the pure JavaScript objects the
// scripts build themselves, and the functions that answer its script's texts on read (TextOnRead),
// which answer strings alone: the one other native object, the node owner records of the rebuild
// (js_node_owner_records.h), is in the host realm alone, where no plugin code runs.

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The text of the termination exception raised when a script runs past its time limit.
inline constexpr const char* kJsExecutionTerminated = "JavaScript execution terminated.";
// The error of a script stopped because the process grew past its memory limit while it ran.
inline constexpr const char* kJsMemoryLimitExceeded = "JavaScript execution stopped: the script used too much memory.";

// The engine's process-wide options, as variables of the environment it reads them from once, when
// its first context is made: each one the environment does not set already. Plugin scripts are short
// runs over host values, for which the engine's optimizing tier gains nothing measurable (it compiles
// on threads of its own, mostly once a run is over) and costs megabytes of resident code. What is
// left compiles on one thread, and only code that runs many times: the start's single passes stay
// uncompiled (about 1.5 MB less at rest). The collector marks with two helper threads, not one per core.
struct ScriptEngineOption {
  const char* variable;
  const char* value;
};
inline constexpr ScriptEngineOption kScriptEngineOptions[] = {
    {"JSC_useDFGJIT", "false"},
    {"JSC_minNumberOfWorklistThreads", "1"},
    {"JSC_maxNumberOfWorklistThreads", "1"},
    {"JSC_thresholdForJITAfterWarmUp", "5000"},
    {"JSC_thresholdForJITSoon", "1000"},
    {"JSC_numberOfGCMarkers", "2"},
};

// Writes kScriptEngineOptions into the environment. Called at the program's entry, before any other
// thread runs (the environment is not safe to change with other threads reading it).
void configureScriptEngine();

// Resident size of the process in bytes (0 when it cannot be read).
std::size_t residentMemoryBytes();

// Writes a UTF-8 text in order, in as many parts as it likes, to the function it is given.
using TextWriter = std::function<void(const std::function<void(std::string_view)>&)>;

// A text a script reads only if it needs it: the global `name` of the script's realm is a function
// that answers the text, written by `write` on its first call in that script (later calls in the
// same script answer the same string; once the script is over, calls answer undefined).
struct TextOnRead {
  QString name;
  TextWriter write;
};

// One script run in a realm of a JsContext, with optional steps of the host around it.
struct RealmScript {
  QString realm;  // the realm's key; empty: a fresh realm for this script alone
  QString code;
  QString sourceUrl;
  // Run in the host realm before the code: its completion value is a list of [name, value] pairs,
  // set as globals of the realm (a value that is an object is left out). Its failure ends the run.
  QString before;
  // Run in the host realm after the code, with the code's completion value as the global
  // `__kvCompletion` when it is a string (else undefined); its completion value is the run's.
  QString after;
  // Globals of the host realm moved into the realm before the code runs (texts set for it).
  std::vector<QString> handOver;
  // Texts written only when the code asks for them.
  std::vector<TextOnRead> onRead;
};

// The bytes of the texts on read (TextOnRead) that scripts have asked for so far, in the process.
std::size_t textOnReadBytes();

// A context group with its global contexts ("realms"). The context's own realm, the host realm, runs
// only the host's scripts; each other realm is a global object of its own, made on first use, so
// what a script changes in its realm (its globals, the built-in prototypes, JSON) stays there.
// Strings cross between realms as they are (they cannot be changed); nothing else ever does. Time
// and memory limits are the group's, over every realm. Used only on the thread that created it.
class JsContext {
 public:
  JsContext();
  ~JsContext();
  JsContext(const JsContext&) = delete;
  JsContext& operator=(const JsContext&) = delete;

  // Evaluates a whole script in the host realm; the completion value's text, or the "ERROR: ..." text.
  QString evaluate(const QString& code, const QString& sourceUrl = {});
  // Evaluates a script in its realm, with its host steps; the completion text, or the "ERROR: ..." text.
  QString evaluate(const RealmScript& script);
  // Realms made so far (fresh ones are let go after their script).
  std::size_t realmCount() const;

  // Scripts entered after this call are terminated after `seconds` of running, or as soon as the
  // process has grown by more than `memoryBytes` while the script runs (0: no memory limit). The
  // resident size is looked at every 20 ms of running, the first look giving the baseline.
  void setTimeLimit(double seconds, std::size_t memoryBytes = 0);
  void clearTimeLimit();

  // Sets a global of the context to a string holding the UTF-8 text, without the text ever becoming
  // script source: large host values reach scripts this way. The text goes in pieces, so the engine
  // never widens the whole of it to UTF-16 on the way in.
  void setGlobalText(const QString& name, const std::string& utf8);
  // The same for a UTF-8 text that `write` writes in parts (in order, to the function it is given):
  // it goes into the engine piece by piece as it is written, never whole on this side.
  void setGlobalText(const QString& name, const TextWriter& write);

  // The same, kept in the engine under `key` (which names the text's content): setting a text under a
  // key already kept reuses the engine's string and nothing crosses. Kept texts stay until
  // `keepOnlyTexts` leaves their key out.
  void setGlobalText(const QString& name, const std::string& utf8, const std::string& key);
  // Lets go of every kept text whose key is not listed.
  void keepOnlyTexts(const std::vector<std::string>& keys);
  bool hasKeptText(const std::string& key) const;
  std::size_t keptTextCount() const;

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
QString evaluateOrThrow(JsContext& context, const RealmScript& script);

// A fresh context for one script, disposed whether the script failed or not.
QString evaluateInFreshRuntime(const QString& code, const QString& sourceUrl = {});

}  // namespace korvane
