#pragma once
// The command worker: every plugin script runs through it. One thread at a time (a "generation")
// owns a JavaScript context and evaluates scripts one by one in arrival order; the UI thread keeps
// the open requests, each with a time limit measured from when it was sent. A request that runs out
// of time fails, the generation is retired (its thread stops on its own and its late replies are
// dropped), every other open request fails, and the next request starts a new generation.

#include "core/shared_result.h"
#include "plugins/js_engine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace korvane {

class JsContext;
struct WorkerGeneration;

// A text set as a global string of the context before a script runs (see JsContext::setGlobalText):
// large host values cross this way, once, instead of as script source. Either the text itself, or a
// writer that writes it on the thread that sets it, straight from the value it is written from, so
// that no whole copy of a large text is made on the way (`bytes`: its length, at least).
struct ScriptText {
  QString name;
  std::shared_ptr<const std::string> utf8;
  TextWriter write;
  std::size_t bytes = 0;
  // Kept in the context after the script, so that the same text handed over again later is not
  // crossed again (a long text that most runs hand over unchanged). Only for a text given whole.
  bool keep = false;
  // Kept under this name instead of one made from its content: for a text whose giver knows when its
  // content is the same (a text of that name is only ever that content). A text kept under it already
  // is not written again, so such a text may come from a writer, which then runs only when it crosses.
  std::string keptKey;

  std::size_t size() const { return utf8 ? utf8->size() : bytes; }
  // The whole text, written out when it comes from a writer.
  std::string wholeText() const;
};

// Sets the text as a global of the context.
void setScriptText(JsContext& context, const ScriptText& text);
// Sets a run's texts as globals of the context. The texts the context kept from earlier runs are let
// go unless this run hands them over again (then they do not cross again); a run with no texts
// leaves them. When a text that crosses is longer than `collectAbove` bytes, what earlier scripts left
// is collected first, so the heap does not grow past it.
// `heldKeys` name kept texts that stay kept though this run does not hand them over.
void setScriptTexts(JsContext& context, const std::vector<ScriptText>& texts,
                    std::size_t collectAbove = static_cast<std::size_t>(-1),
                    const std::vector<std::string>& heldKeys = {});
// The key a kept text is kept under when its giver names none: its length and a hash of its bytes.
std::string keptTextKey(std::string_view text);

// Scripts that keep one context between them where every script would otherwise get a fresh one
// (a test environment): the scripts of one rebuild pass. On the worker all scripts share the
// generation's context anyway. Used on one thread only.
class ScriptSession {
 public:
  ScriptSession();
  ~ScriptSession();
  JsContext& context();

 private:
  std::unique_ptr<JsContext> context_;
};

// One script with what it needs in its context. It runs in the realm of the plugin its source URL
// names (see realmOfSourceUrl), so what one plugin's scripts change is seen by its own scripts only.
struct ScriptRun {
  QString code;
  QString sourceUrl;
  std::vector<ScriptText> texts;
  // Texts the script reads only if it needs them (see TextOnRead): written then, on the thread that
  // runs it, and never kept.
  std::vector<ScriptText> textsOnRead;
  // Texts kept in the context from earlier runs that stay kept though this run does not use them.
  std::vector<std::string> heldTexts;
  std::shared_ptr<ScriptSession> session;
  // A full collection after it ran: it handled large values that should not wait for the heap.
  bool collectAfter = false;
  // A realm of its own, let go after it: for code no plugin owns yet (a source being installed).
  bool freshRealm = false;
  // Steps of the host around the script, in the host realm (see RealmScript): what the host keeps
  // between scripts of different plugins lives there, and only strings cross to and from the script.
  // The texts are set in the host realm; without a `hostBefore` they are handed to the script's realm.
  QString hostBefore;
  QString hostAfter;
};

// The realm of a script by its source URL: "plugin:<id>" for the plugin URLs the host gives
// (korvane-plugin://<id>, plugin-module:<id>:<hash>, plugin-command:<id>:<hash>), else one realm
// shared by the scripts that name no plugin.
QString realmOfSourceUrl(const QString& sourceUrl);
// The realm a run goes to (empty: a fresh one).
QString realmOfRun(const ScriptRun& run);
// The engine's form of a run: its realm, code and host steps (the texts are set apart).
RealmScript realmScriptOf(const ScriptRun& run);

// The script with its texts written in front of it as string literals (`var <name> = "...";`), for an
// evaluation that cannot take texts of its own.
QString scriptWithTextsInline(const ScriptRun& run);

inline constexpr const char* kWorkerRestarted = "Plugin command worker restarted.";
// The start of "Plugin command exceeded <s>s.", the failure of a request that ran out of time.
inline constexpr const char* kWorkerExceededPrefix = "Plugin command exceeded ";
inline constexpr const char* kWorkerCommandFailed = "Plugin command failed.";
inline constexpr const char* kWorkerStartTimedOut = "Plugin command worker did not start in time.";
inline constexpr const char* kWorkerSpawnFailed = "Plugin command worker could not be started.";

struct CommandWorkerLimits {
  std::chrono::milliseconds start{5000};
  std::chrono::milliseconds script{8000};
  std::chrono::milliseconds module{30000};
  // How much the process may grow while one script runs before the script is stopped (0: no limit).
  std::size_t memory = std::size_t{1} << 30;
  // How long the worker rests after scripts before it collects what they left (0: it does not).
  std::chrono::milliseconds collectAtRest{1000};
};

class CommandWorker : public QObject {
  Q_OBJECT
 public:
  explicit CommandWorker(QObject* parent = nullptr);
  ~CommandWorker() override;

  // The process-wide worker, created on first use and never destroyed.
  static CommandWorker& shared();

  // Evaluates a script on the worker thread; the completion value's text. Fails with the worker's
  // failure text, "Plugin command exceeded <s>s." or "Plugin command worker restarted.".
  QCoro::Task<QString> runOnWorker(QString code, std::chrono::milliseconds timeLimit, QString sourceUrl = {});
  // The same with the run's texts set in the context first (its session is not needed here).
  QCoro::Task<QString> runOnWorker(ScriptRun run, std::chrono::milliseconds timeLimit);

  // Evaluates a plugin's source once per key into the worker's module cache (30 s limit).
  QCoro::Task<> cachePluginModule(QString key, QString source);

  QCoro::Task<> startWorker();
  void resetWorker();

  const CommandWorkerLimits& limits() const { return limits_; }
  void setLimits(const CommandWorkerLimits& limits) { limits_ = limits; }

  // Holds a new thread's announcement back, so tests can see a start run out of time.
  void setAnnounceDelayForTesting(std::chrono::milliseconds delay) { announceDelay_ = delay; }

  bool isReady() const { return endpoint_ != nullptr; }
  // The running thread's state, held by that thread until it has ended: a handle that expires then.
  std::weak_ptr<const void> threadHandle() const { return generation_; }
  qint64 nextRequestId() const { return nextRequestId_; }
  int generationsStarted() const { return generationsStarted_; }
  int openRequests() const { return static_cast<int>(pendingRequests_.size()); }
  // Collections the running thread made at rest (see CommandWorkerLimits::collectAtRest).
  int collectionsAtRest() const { return collectionsAtRest_; }
  bool isModuleCached(const QString& key) const { return cachedModuleKeys_.contains(key.trimmed()); }

  // Queued calls from a worker thread, run on the UI thread. Calls of a retired generation are dropped.
  void handleWorkerReady(int generation);
  void handleWorkerReply(int generation, qint64 id, bool ok, QString text);
  void handleWorkerRested(int generation);

 private:
  struct Open {
    std::shared_ptr<SharedResult<QString>> result;
    QTimer* timer = nullptr;
    std::chrono::milliseconds limit{};
  };

  void onWorkerRequestTimeout(qint64 id);
  Open takeOpen(qint64 id);

  CommandWorkerLimits limits_;
  std::chrono::milliseconds announceDelay_{0};
  std::shared_ptr<WorkerGeneration> generation_;  // the running thread, or none
  std::shared_ptr<WorkerGeneration> endpoint_;    // set once that thread announced itself
  std::shared_ptr<SharedResult<>> readySignal_;
  QTimer* startTimer_ = nullptr;
  qint64 nextRequestId_ = 1;
  int generationsStarted_ = 0;
  int collectionsAtRest_ = 0;
  QHash<qint64, Open> pendingRequests_;
  QSet<QString> cachedModuleKeys_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// True when scripts run in a fresh context on the calling thread instead of on the worker.
bool isTestEnvironment();
void setTestEnvironment(bool on);

// The one entry for plugin scripts: the worker with the script limit (8 s), or a fresh context in a
// test environment. `sourceUrl` names the plugin in stack traces.
QCoro::Task<QString> evaluateScript(QString code, QString sourceUrl = {});
// The same for a script with texts; in a test environment it runs in its session's context when it has one.
QCoro::Task<QString> evaluateScript(ScriptRun run);
// The same on a given worker instead of the shared one (a scratch worker that tries code out).
QCoro::Task<QString> evaluateScriptOn(CommandWorker& worker, ScriptRun run);

// Worker threads of every CommandWorker that have not ended yet, retired ones included.
int liveWorkerThreads();

// The module cache entry used by plugin commands; nothing in a test environment.
QCoro::Task<> ensurePluginModuleCached(QString key, QString source);

// The script that evaluates a plugin source into globalThis.__pluginModules[key].
QString moduleCacheScript(const QString& key, const QString& source);

}  // namespace korvane
