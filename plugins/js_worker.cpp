#include "plugins/js_worker.h"

#include "core/error.h"
#include "core/error_sentence.h"
#include "core/heap_release.h"
#include "core/json.h"
#include "plugins/js_engine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <vector>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace korvane {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The engine's own limit runs a little past the UI thread's timer, so that the UI side decides a
// time-out and the engine only makes sure a retired thread stops.
constexpr double kEngineLimitGraceSeconds = 0.5;

bool testEnvironment = false;

// Scripts longer than this (in UTF-16 units) carry large host values: what they leave behind is
// collected at once instead of piling up over the next scripts.
constexpr qsizetype kLargeScriptLength = 1 << 20;

// Worker threads still alive. At process exit the retired ones are given a moment to leave the
// engine, so the engine's own static teardown never runs under a script.
struct LiveThreads {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
  std::vector<std::weak_ptr<WorkerGeneration>> generations;
};
LiveThreads& liveThreads() {
  static auto* live = new LiveThreads();
  return *live;
}
constexpr auto kExitWait = std::chrono::seconds(3);

QString exceededText(std::chrono::milliseconds limit) {
  return QLatin1String(kWorkerExceededPrefix) + QStringLiteral("%1s.").arg(limit.count() / 1000);
}

void postToUi(std::function<void()> call) {
  if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

}  // namespace

struct WorkerRequest {
  qint64 id = 0;
  RealmScript script;
  std::vector<ScriptText> texts;
  bool collectAfter = false;
  SteadyTime deadline;
  std::size_t memoryLimit = 0;
  std::vector<std::string> heldTexts;
};

// The state shared by the UI thread and one worker thread.
struct WorkerGeneration {
  int number = 0;
  std::chrono::milliseconds announceDelay{0};
  std::chrono::milliseconds collectAtRest{0};
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<WorkerRequest> queue;
  bool retired = false;

  void post(WorkerRequest request) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(request));
    }
    wake.notify_one();
  }
  void retire() {
    {
      std::lock_guard lock(mutex);
      retired = true;
      queue.clear();
    }
    wake.notify_one();
  }
  enum class Wait { Request, Rested, Retired };
  // Blocks until a request arrives, or until `rest` passed without one when it is given.
  Wait next(WorkerRequest* out, std::optional<std::chrono::milliseconds> rest = std::nullopt) {
    std::unique_lock lock(mutex);
    const auto ready = [this] { return retired || !queue.empty(); };
    if (!rest) wake.wait(lock, ready);
    else if (!wake.wait_for(lock, *rest, ready)) return Wait::Rested;
    if (retired) return Wait::Retired;
    *out = std::move(queue.front());
    queue.pop_front();
    return Wait::Request;
  }
  bool isRetired() {
    std::lock_guard lock(mutex);
    return retired;
  }
};

namespace {

void retireAllAtExit() {
  auto& live = liveThreads();
  std::vector<std::shared_ptr<WorkerGeneration>> generations;
  {
    std::lock_guard lock(live.mutex);
    for (auto& weak : live.generations)
      if (auto generation = weak.lock()) generations.push_back(generation);
  }
  for (auto& generation : generations) generation->retire();
  std::unique_lock lock(live.mutex);
  live.ended.wait_for(lock, kExitWait, [&] { return live.count == 0; });
}

void trackThread(const std::shared_ptr<WorkerGeneration>& generation) {
  static const bool registered = [] {
    std::atexit(&retireAllAtExit);
    return true;
  }();
  (void)registered;
  auto& live = liveThreads();
  std::lock_guard lock(live.mutex);
  ++live.count;
  std::erase_if(live.generations, [](const auto& weak) { return weak.expired(); });
  live.generations.push_back(generation);
}

void untrackThread() {
  auto& live = liveThreads();
  {
    std::lock_guard lock(live.mutex);
    --live.count;
  }
  live.ended.notify_all();
}

// The worker thread: owns one context for its whole life and answers requests one at a time.
void workerThreadMain(std::shared_ptr<WorkerGeneration> generation, CommandWorker* owner, std::weak_ptr<bool> alive) {
  struct Untrack {
    ~Untrack() { untrackThread(); }
  } untrack;  // declared before the context, so it runs after the context is gone
  JsContext context;
  const int number = generation->number;
  if (generation->announceDelay.count() > 0) std::this_thread::sleep_for(generation->announceDelay);
  postToUi([owner, alive, number] {
    if (alive.lock()) owner->handleWorkerReady(number);
  });
  WorkerRequest request;
  // The thread runs no event loop, so the engine's own timers never collect what scripts leave behind:
  // once the worker has rested a while after scripts that were not collected after, it collects then.
  bool garbageLeft = false;
  for (;;) {
    const bool restFirst = garbageLeft && generation->collectAtRest.count() > 0;
    const WorkerGeneration::Wait wait =
        generation->next(&request, restFirst ? std::optional(generation->collectAtRest) : std::nullopt);
    if (wait == WorkerGeneration::Wait::Retired) break;
    if (wait == WorkerGeneration::Wait::Rested) {
      context.collectGarbage();
      garbageLeft = false;
      postToUi([owner, alive, number] {
        if (alive.lock()) owner->handleWorkerRested(number);
      });
      continue;
    }
    const double remaining =
        std::chrono::duration<double>(request.deadline - std::chrono::steady_clock::now()).count();
    context.setTimeLimit(std::max(0.0, remaining) + kEngineLimitGraceSeconds, request.memoryLimit);
    bool ok = true;
    QString text;
    bool large = request.collectAfter || request.script.code.size() > kLargeScriptLength;
    for (const ScriptText& global : request.texts)
      large = large || global.size() > static_cast<std::size_t>(kLargeScriptLength);
    // Large values coming in: what earlier scripts left goes first, so the heap does not grow past it.
    setScriptTexts(context, request.texts, static_cast<std::size_t>(kLargeScriptLength), request.heldTexts);
    request.texts.clear();
    const std::size_t readBefore = textOnReadBytes();
    try {
      text = evaluateOrThrow(context, request.script);
    } catch (...) {
      ok = false;
      text = QString::fromStdString(currentErrorSentence());
    }
    context.clearTimeLimit();
    request.script = RealmScript();
    // A large text the script asked for is garbage now.
    large = large || textOnReadBytes() - readBefore > static_cast<std::size_t>(kLargeScriptLength);
    // A failed script is collected after too: what it built is garbage now, and may be large (an
    // answer refused for its size), while the engine, seeing little new of its own, waits to collect.
    if (large || !ok) context.collectGarbage();
    garbageLeft = !(large || !ok);
    if (generation->isRetired()) break;
    postToUi([owner, alive, number, id = request.id, ok, text = std::move(text)]() mutable {
      if (alive.lock()) owner->handleWorkerReply(number, id, ok, std::move(text));
    });
  }
}

}  // namespace

CommandWorker::CommandWorker(QObject* parent) : QObject(parent) {}

CommandWorker::~CommandWorker() {
  alive_.reset();
  if (generation_) generation_->retire();
}

CommandWorker& CommandWorker::shared() {
  static CommandWorker* worker = new CommandWorker();
  return *worker;
}

QCoro::Task<> CommandWorker::startWorker() {
  if (endpoint_) co_return;
  if (readySignal_) {
    co_await SharedResult<>::wait(readySignal_);
    co_return;
  }
  auto signal = std::make_shared<SharedResult<>>();
  readySignal_ = signal;
  auto generation = std::make_shared<WorkerGeneration>();
  generation->number = ++generationsStarted_;
  generation->announceDelay = announceDelay_;
  generation->collectAtRest = limits_.collectAtRest;
  generation_ = generation;
  trackThread(generation);
  try {
    std::thread(workerThreadMain, generation, this, std::weak_ptr<bool>(alive_)).detach();
  } catch (const std::system_error&) {
    untrackThread();
    resetWorker();
    throw AppException(std::string(kWorkerSpawnFailed));
  }
  auto timedOut = std::make_shared<bool>(false);
  startTimer_ = new QTimer(this);
  startTimer_->setSingleShot(true);
  connect(startTimer_, &QTimer::timeout, this, [this, timedOut] {
    *timedOut = true;
    resetWorker();
  });
  startTimer_->start(limits_.start);
  try {
    co_await SharedResult<>::wait(signal);
  } catch (...) {
    if (*timedOut) throw AppException(std::string(kWorkerStartTimedOut));
    throw;
  }
}

void CommandWorker::handleWorkerRested(int generation) {
  if (!generation_ || generation_->number != generation) return;
  ++collectionsAtRest_;
  // The scripts' work is done for now: the heap that their values and answers left free goes back too.
  releaseFreeHeapLater();
}

void CommandWorker::handleWorkerReady(int generation) {
  if (!generation_ || generation_->number != generation) return;
  endpoint_ = generation_;
  if (startTimer_) {
    startTimer_->stop();
    startTimer_->deleteLater();
    startTimer_ = nullptr;
  }
  if (auto signal = std::exchange(readySignal_, nullptr)) signal->complete();
}

QCoro::Task<QString> CommandWorker::runOnWorker(QString code, std::chrono::milliseconds timeLimit, QString sourceUrl) {
  ScriptRun run;
  run.code = std::move(code);
  run.sourceUrl = std::move(sourceUrl);
  return runOnWorker(std::move(run), timeLimit);
}

QCoro::Task<QString> CommandWorker::runOnWorker(ScriptRun run, std::chrono::milliseconds timeLimit) {
  QPointer<CommandWorker> self(this);
  co_await startWorker();
  if (!self || !endpoint_) throw AppException(std::string(kWorkerRestarted));
  const qint64 id = nextRequestId_++;
  auto result = std::make_shared<SharedResult<QString>>();
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this, id] { onWorkerRequestTimeout(id); });
  pendingRequests_.insert(id, Open{result, timer, timeLimit});
  timer->start(timeLimit);
  RealmScript script = realmScriptOf(run);
  run.textsOnRead.clear();  // the script holds them while it may ask for them, no longer
  endpoint_->post(WorkerRequest{id, std::move(script), std::move(run.texts), run.collectAfter,
                               std::chrono::steady_clock::now() + timeLimit, limits_.memory, std::move(run.heldTexts)});
  co_return co_await SharedResult<QString>::wait(result);
}

CommandWorker::Open CommandWorker::takeOpen(qint64 id) {
  Open open = pendingRequests_.take(id);
  if (open.timer) {
    open.timer->stop();
    open.timer->deleteLater();
  }
  return open;
}

void CommandWorker::handleWorkerReply(int generation, qint64 id, bool ok, QString text) {
  if (!endpoint_ || endpoint_->number != generation) return;  // a retired thread's late reply
  Open open = takeOpen(id);
  if (!open.result || open.result->isDone()) return;
  if (ok) {
    open.result->complete(std::move(text));
  } else {
    const std::string message = text.isEmpty() ? std::string(kWorkerCommandFailed) : text.toStdString();
    open.result->fail(std::make_exception_ptr(AppException(message)));
  }
}

void CommandWorker::onWorkerRequestTimeout(qint64 id) {
  Open open = takeOpen(id);
  // The reset comes first so that a waiter resumed by the failure already meets a fresh worker.
  resetWorker();
  if (open.result && !open.result->isDone())
    open.result->fail(std::make_exception_ptr(AppException(exceededText(open.limit))));
}

void CommandWorker::resetWorker() {
  endpoint_.reset();
  if (auto generation = std::exchange(generation_, nullptr)) generation->retire();
  if (startTimer_) {
    startTimer_->stop();
    startTimer_->deleteLater();
    startTimer_ = nullptr;
  }
  auto signal = std::exchange(readySignal_, nullptr);
  auto open = std::exchange(pendingRequests_, {});
  for (auto& entry : open) {
    if (entry.timer) {
      entry.timer->stop();
      entry.timer->deleteLater();
    }
  }
  cachedModuleKeys_.clear();
  const auto restarted = std::make_exception_ptr(AppException(std::string(kWorkerRestarted)));
  if (signal && !signal->isDone()) signal->fail(restarted);
  for (auto& entry : open)
    if (entry.result && !entry.result->isDone()) entry.result->fail(restarted);
}

QString moduleCacheScript(const QString& key, const QString& source) {
  const QString keyLiteral = QString::fromStdString(jsonStringLiteral(key.toStdString()));
  return QStringLiteral(
             "if (typeof globalThis.__pluginModules !== \"object\" || globalThis.__pluginModules === null) {\n"
             "  globalThis.__pluginModules = {};\n"
             "}\n"
             "if (!Object.prototype.hasOwnProperty.call(globalThis.__pluginModules, %1)) {\n"
             "  globalThis.__pluginModules[%1] = (function () {\n"
             "    var module = { exports: {} };\n"
             "    var exports = module.exports;\n")
             .arg(keyLiteral) +
         source +
         QStringLiteral(
             "\n;\n"
             "    return module.exports;\n"
             "  })();\n"
             "}\n"
             "\"ok\";\n");
}

QCoro::Task<> CommandWorker::cachePluginModule(QString key, QString source) {
  const QString k = key.trimmed();
  if (k.isEmpty() || cachedModuleKeys_.contains(k)) co_return;
  QPointer<CommandWorker> self(this);
  co_await runOnWorker(moduleCacheScript(k, source), limits_.module, QStringLiteral("plugin-module:") + k);
  if (self) cachedModuleKeys_.insert(k);
}

bool isTestEnvironment() { return testEnvironment; }
void setTestEnvironment(bool on) { testEnvironment = on; }

QCoro::Task<QString> evaluateScript(QString code, QString sourceUrl) {
  if (isTestEnvironment()) co_return evaluateInFreshRuntime(code, sourceUrl);
  auto& worker = CommandWorker::shared();
  co_return co_await worker.runOnWorker(std::move(code), worker.limits().script, std::move(sourceUrl));
}

QCoro::Task<QString> evaluateScript(ScriptRun run) { return evaluateScriptOn(CommandWorker::shared(), std::move(run)); }

int liveWorkerThreads() {
  auto& live = liveThreads();
  std::lock_guard lock(live.mutex);
  return live.count;
}

QCoro::Task<QString> evaluateScriptOn(CommandWorker& worker, ScriptRun run) {
  if (isTestEnvironment()) {
    std::unique_ptr<JsContext> fresh;
    JsContext* context = run.session ? &run.session->context() : (fresh = std::make_unique<JsContext>()).get();
    setScriptTexts(*context, run.texts, static_cast<std::size_t>(-1), run.heldTexts);
    const RealmScript script = realmScriptOf(run);
    run.texts.clear();
    QString result = evaluateOrThrow(*context, script);
    if (run.collectAfter && !fresh) context->collectGarbage();
    co_return result;
  }
  co_return co_await worker.runOnWorker(std::move(run), worker.limits().script);
}

namespace {

// The realm of the scripts that name no plugin.
constexpr const char* kUnnamedRealm = "scripts";
constexpr const char* kPluginRealmPrefix = "plugin:";

}  // namespace

QString realmOfSourceUrl(const QString& sourceUrl) {
  QString id;
  if (sourceUrl.startsWith(QLatin1String("korvane-plugin://"))) {
    id = sourceUrl.mid(17);
  } else {
    for (const char* prefix : {"plugin-module:", "plugin-command:"}) {
      if (!sourceUrl.startsWith(QLatin1String(prefix))) continue;
      id = sourceUrl.mid(static_cast<qsizetype>(std::strlen(prefix)));
      const qsizetype hash = id.lastIndexOf(u':');  // the key is "<id>:<hash of the source>"
      if (hash > 0) id.truncate(hash);
    }
  }
  id = id.trimmed();
  return id.isEmpty() ? QLatin1String(kUnnamedRealm) : QLatin1String(kPluginRealmPrefix) + id;
}

QString realmOfRun(const ScriptRun& run) { return run.freshRealm ? QString() : realmOfSourceUrl(run.sourceUrl); }

RealmScript realmScriptOf(const ScriptRun& run) {
  RealmScript script;
  script.realm = realmOfRun(run);
  script.code = run.code;
  script.sourceUrl = run.sourceUrl;
  script.before = run.hostBefore;
  script.after = run.hostAfter;
  if (run.hostBefore.isEmpty())
    for (const ScriptText& text : run.texts) script.handOver.push_back(text.name);
  for (const ScriptText& text : run.textsOnRead) {
    TextWriter write = text.write;
    if (text.utf8 || !write) {
      write = [utf8 = text.utf8](const std::function<void(std::string_view)>& out) {
        if (utf8) out(*utf8);
      };
    }
    script.onRead.push_back(TextOnRead{text.name, std::move(write)});
  }
  return script;
}

std::string ScriptText::wholeText() const {
  if (utf8) return *utf8;
  std::string text;
  text.reserve(bytes);
  if (write) write([&text](std::string_view part) { text += part; });
  return text;
}

void setScriptText(JsContext& context, const ScriptText& text) {
  if (text.utf8 || !text.write) context.setGlobalText(text.name, text.utf8 ? *text.utf8 : std::string());
  else context.setGlobalText(text.name, text.write);
}

std::string keptTextKey(std::string_view text) {
  return std::to_string(text.size()) + ':' + std::to_string(std::hash<std::string_view>{}(text));
}

void setScriptTexts(JsContext& context, const std::vector<ScriptText>& texts, std::size_t collectAbove,
                    const std::vector<std::string>& heldKeys) {
  if (texts.empty()) return;
  std::vector<std::string> keys(texts.size());
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i].keptKey.empty()) keys[i] = texts[i].keptKey;
    else if (texts[i].keep && texts[i].utf8) keys[i] = keptTextKey(*texts[i].utf8);
    else continue;
    kept.push_back(keys[i]);
  }
  // Held texts only keep their place: they are not set, and a text not kept does not cross for them.
  for (const std::string& held : heldKeys) kept.push_back(held);
  // What is no longer handed over goes first, so it is not kept beside what replaces it.
  context.keepOnlyTexts(kept);
  bool largeCrossing = false;
  for (std::size_t i = 0; i < texts.size(); ++i)
    largeCrossing = largeCrossing || (texts[i].size() > collectAbove && (keys[i].empty() || !context.hasKeptText(keys[i])));
  if (largeCrossing) context.collectGarbage();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (keys[i].empty()) setScriptText(context, texts[i]);
    else if (texts[i].utf8) context.setGlobalText(texts[i].name, *texts[i].utf8, keys[i]);
    else context.setGlobalText(texts[i].name, context.hasKeptText(keys[i]) ? std::string() : texts[i].wholeText(), keys[i]);
  }
}

ScriptSession::ScriptSession() = default;
ScriptSession::~ScriptSession() = default;

JsContext& ScriptSession::context() {
  if (!context_) context_ = std::make_unique<JsContext>();
  return *context_;
}

QString scriptWithTextsInline(const ScriptRun& run) {
  QString script;
  // One realm holds it all: the texts on read are there from the start.
  std::vector<const ScriptText*> globals;
  for (const ScriptText& global : run.texts) globals.push_back(&global);
  for (const ScriptText& global : run.textsOnRead) globals.push_back(&global);
  for (const ScriptText* text : globals) {
    const ScriptText& global = *text;
    script += QStringLiteral("var ") + global.name + QStringLiteral(" = ");
    script += QString::fromStdString(jsonStringLiteral(global.wholeText()));
    script += QStringLiteral(";\n");
  }
  if (run.hostBefore.isEmpty() && run.hostAfter.isEmpty()) return script + run.code;
  // One realm holds it all: the host steps and the code are evaluated in turn at the global scope.
  const auto literal = [](const QString& text) { return QString::fromStdString(jsonStringLiteral(text.toStdString())); };
  if (!run.hostBefore.isEmpty()) {
    script += QStringLiteral("(function (pairs) { for (var i = 0; i < pairs.length; i++) globalThis[pairs[i][0]] = pairs[i][1]; })"
                             "((0, eval)(") + literal(run.hostBefore) + QStringLiteral("));\n");
  }
  script += QStringLiteral("var __kvCompletion = (0, eval)(") + literal(run.code) + QStringLiteral(");\n");
  if (run.hostAfter.isEmpty()) return script + QStringLiteral("__kvCompletion;\n");
  return script + QStringLiteral("if (typeof __kvCompletion !== 'string') __kvCompletion = undefined;\n") + run.hostAfter;
}

QCoro::Task<> ensurePluginModuleCached(QString key, QString source) {
  if (isTestEnvironment()) co_return;
  co_await CommandWorker::shared().cachePluginModule(std::move(key), std::move(source));
}

}  // namespace korvane
