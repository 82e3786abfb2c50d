#include "plugins/app_definition_rebuild.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "core/tasks.h"
#include "plugins/node_owners.h"
#include "plugins/plugin_script.h"
#include "plugins/plugin_state.h"
#include "plugins/transform_script.h"
#include "plugins/app_definition.h"
#include "requests/http_variables.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <coroutine>
#include <iterator>
#include <deque>
#include <set>
#include <vector>

namespace korvane {

namespace {

// Resumes the awaiting coroutine from a queued call: work already posted to the event loop runs first.
struct QueuedResume {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) const {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;  // no event loop to yield to: go on at once
    QMetaObject::invokeMethod(
        app, [handle]() mutable { handle.resume(); }, Qt::QueuedConnection);
    return true;
  }
  void await_resume() const noexcept {}
};

constexpr const char* kRebuildUnusable = "App definition rebuild produced no usable definition; the last one stays.";
constexpr const char* kRebuildContextLost =
    "App definition rebuild stopped: the plugin worker kept restarting; the last definition stays.";

// How often one pass starts again in a new context before it gives up.
constexpr int kPassRestartLimit = 3;

// The passes under way, by id: a pass handing its values to a context drops whatever passes no longer
// open left there (one whose rebuild was destroyed midway never ends its pass itself).
std::set<qint64>& openPassIds() {
  static std::set<qint64> ids;
  return ids;
}

class OpenPass {
 public:
  OpenPass() : id_(++lastId) { openPassIds().insert(id_); }
  ~OpenPass() { openPassIds().erase(id_); }
  OpenPass(const OpenPass&) = delete;
  OpenPass& operator=(const OpenPass&) = delete;
  qint64 id() const { return id_; }

 private:
  static inline qint64 lastId = 0;
  qint64 id_;
};

bool failureSays(const std::string& failure, const char* text) { return failure.find(text) != std::string::npos; }

// A failure after which the context is not the one the pass handed its values to.
bool replacedTheContext(const std::string& failure) {
  return failureSays(failure, kWorkerExceededPrefix) || failureSays(failure, kWorkerRestarted);
}

// The keys under which a transform shows the host's plugin data, in the order the shared value is kept.
constexpr const char* kPluginDataKeys[] = {"pluginData", "appData", "appdata"};
constexpr const char* kStatePluginDataEntry = "pluginData";

bool isHostValueKey(const std::string& key) {
  return std::any_of(std::begin(kTransformAddedKeys), std::end(kTransformAddedKeys),
                     [&](const char* added) { return key == added; });
}

// The added keys a transform's answer left for the host to put back, taken out of the answer.
std::vector<std::string> takeRestoreKeys(Json& definition) {
  std::vector<std::string> keys;
  auto marker = definition.find(kTransformRestoreKey);
  if (marker == definition.end()) return keys;
  const Json list = std::move(*marker);
  definition.erase(marker);
  if (!list.is_array()) return keys;
  for (const Json& key : list)
    if (key.is_string()) keys.push_back(key.get<std::string>());
  return keys;
}

// Puts the pass's own values under `hostKeys` (in that order, so each key stands where it would had
// every value been written in full), taking them out of the pass: the plugin data is kept once, under
// the first of kPluginDataKeys among them, and its other places are named in kSharedHostValuesKey.
OutsideHostValues putHostValues(Json& definition, const std::vector<std::string>& hostKeys,
                                TransformPassInputs& pass) {
  const auto has = [&hostKeys](const char* key) {
    return std::find(hostKeys.begin(), hostKeys.end(), key) != hostKeys.end();
  };
  // Every key this adds has its place made first, so no large value is copied as the map grows.
  reserveMembers(definition, hostKeys.size() + 2);
  for (const std::string& key : hostKeys)
    if (isHostValueKey(key)) definition[key] = nullptr;
  const char* source = nullptr;
  Json shared = Json::array();
  for (const char* key : kPluginDataKeys) {
    if (!has(key)) continue;
    if (source) shared.push_back(key);
    else source = key;
  }
  // The snapshot and the plugin data stay outside, shared with the pass; the snapshot's place holds
  // its plugin data view, the plugin data's place null.
  OutsideHostValues outside;
  Json outsideMarker = Json::object();
  bool stateShares = false;
  if (has("state")) {
    outside.state = pass.sharedStateWithoutPluginData();
    stateShares = source != nullptr;
    definition["state"] =
        Json{{kStatePluginDataEntry, stateShares ? Json(nullptr) : pluginDataForPlugins(pass.pluginData())}};
  }
  if (has("pluginBus")) definition["pluginBus"] = pass.takePluginBus();
  if (source) {
    outside.pluginData = pass.sharedPluginData();
    outsideMarker["pluginData"] = source;
  }
  if (outside.state) outsideMarker["state"] = true;
  if (!outsideMarker.empty()) definition[kOutsideValuesKey] = std::move(outsideMarker);
  if (source && (!shared.empty() || stateShares))
    definition[kSharedHostValuesKey] = Json{{"source", source}, {"keys", std::move(shared)}, {"state", stateShares}};
  return outside;
}

bool isOverlayNode(const Json& value) {
  if (!value.is_object()) return false;
  const std::string type = textOf(value, "type");
  return type == "panel" || type == "card" || type == "modal" || type == "dialog";
}

}  // namespace

bool isRobotRunActive(const Json& pluginData) {
  const Json* run = find(pluginData, "uiRobotLastRun");
  return run && run->is_object() && textOf(*run, "status") == "running";
}

QCoro::Task<> yieldToQueuedWork() { co_await QueuedResume{}; }

void fillOutsideValues(Json& definition, const OutsideHostValues& values) {
  if (!definition.is_object()) return;
  auto marker = definition.find(kOutsideValuesKey);
  if (marker == definition.end()) return;
  const Json outside = std::move(*marker);
  definition.erase(marker);
  if (const Json* key = find(outside, "pluginData"); key && key->is_string() && values.pluginData) {
    if (auto place = definition.find(key->get<std::string>()); place != definition.end()) *place = *values.pluginData;
  }
  const Json* state = find(outside, "state");
  auto place = definition.find("state");
  if (!state || !values.state || place == definition.end()) return;
  Json filled = values.state->is_object() ? *values.state : Json::object();
  reserveMembers(filled, 1);
  const Json* view = find(*place, kStatePluginDataEntry);
  filled[kStatePluginDataEntry] = view ? *view : Json::object();
  *place = std::move(filled);
}

void expandSharedHostValues(Json& definition) {
  if (!definition.is_object()) return;
  auto marker = definition.find(kSharedHostValuesKey);
  if (marker == definition.end()) return;
  const Json shared = std::move(*marker);
  definition.erase(marker);
  // Only keys already present are written, so the definition's storage stays where `source` points.
  const auto source = definition.find(textOf(shared, "source"));
  if (source == definition.end()) return;
  if (const Json* keys = find(shared, "keys"); keys && keys->is_array()) {
    for (const Json& key : *keys) {
      if (!key.is_string()) continue;
      const auto place = definition.find(key.get<std::string>());
      if (place != definition.end() && place != source) *place = *source;
    }
  }
  const Json* state = find(shared, "state");
  auto snapshot = definition.find("state");
  if (state && state->is_boolean() && state->get<bool>() && snapshot != definition.end() && snapshot->is_object())
    (*snapshot)[kStatePluginDataEntry] = pluginDataForPlugins(*source);
}

Json appDefinitionForPlugins(const Json& published) {
  Json definition = published;
  expandSharedHostValues(definition);
  return definition;
}

void appendPluginDataOverlays(const Json& pluginData, Json& definition) {
  Json* children = rightPanelChildren(definition);
  if (!children || !pluginData.is_object()) return;
  for (const auto& [key, value] : pluginData.items()) {
    if (!isOverlayNode(value)) continue;
    Json overlay = value;
    const Json* id = find(overlay, "id");
    const std::string overlayId = (id && !id->is_null()) ? idText(*id) : key;
    const auto sameId = hasIdEqualTo(overlayId);
    bool present = false;
    for (const Json& child : *children) present = present || sameId(child);
    if (present) continue;
    // The plugin data says nothing about which plugin wrote it: the overlay belongs to none.
    dropNodeOwners(overlay);
    overlay["id"] = overlayId;
    children->push_back(std::move(overlay));
  }
}

AppDefinitionRebuild::AppDefinitionRebuild(RebuildHost& host, QObject* parent)
    : QObject(parent), host_(host) {}

namespace {

// Whether `kept` is the plugin data as a transform shows it (see pluginDataForTransform).
bool isTransformViewOf(const Json& kept, const Json& pluginData) {
  if (!pluginData.is_object()) return kept.empty();
  auto at = kept.begin();
  for (auto it = pluginData.begin(); it != pluginData.end(); ++it) {
    if (it.key() == kOpenAiApiKeyEntry) continue;
    if (at == kept.end() || at.key() != it.key() || !(*at == it.value())) return false;
    ++at;
  }
  return at == kept.end();
}

}  // namespace

std::shared_ptr<TransformPassInputs> AppDefinitionRebuild::passInputs() const {
  const Json& pluginData = host_.pluginData();
  // The entry copies are the very same while no entry changed: then the kept copy is still the plugin
  // data as a transform shows it, and is not compared again.
  auto copies = pluginDataEntryCopies(pluginData);
  if (!keptPluginData_ || (copies != keptCopies_ && !isTransformViewOf(*keptPluginData_, pluginData))) {
    // The old copy goes before the new one is made: two copies of a large plugin data are never held.
    keptPluginData_.reset();
    keptPluginData_ = std::make_shared<Json>(pluginDataForTransform(pluginData));
  }
  keptCopies_ = copies;
  if (!keptState_ || !host_.isCurrentStateSnapshot(*keptState_)) {
    keptState_.reset();
    keptState_ = std::make_shared<Json>(host_.stateSnapshotWithoutPluginData());
  }
  return std::make_shared<TransformPassInputs>(keptPluginData_, std::move(copies), host_.busState(), keptState_);
}

QCoro::Task<std::optional<AppDefinitionRebuild::PassResult>> AppDefinitionRebuild::runTransformPass(
    std::vector<HostPlugin> plugins, std::shared_ptr<const std::string> startText,
    std::shared_ptr<const TransformPassInputs> pass) {
  QPointer<AppDefinitionRebuild> self(this);
  const OpenPass open;
  auto session = std::make_shared<ScriptSession>();
  std::deque<std::size_t> todo;
  for (std::size_t i = 0; i < plugins.size(); ++i) todo.push_back(i);
  std::vector<std::size_t> applied;  // in plugin order, since the values were last handed over
  bool handedOver = false;
  bool lastFailed = false;
  std::optional<QString> finalText;
  int restarts = 0;
  // The context lost the pass: its values go again, and the plugins that applied run again on the
  // starting definition, as the definition they left went with the context.
  const auto startAgain = [&](std::size_t current, bool retryCurrent) {
    handedOver = false;
    if (retryCurrent) todo.push_front(current);
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) todo.push_front(*it);
    applied.clear();
    return ++restarts <= kPassRestartLimit;
  };

  for (;;) {
    while (!todo.empty()) {
      const std::size_t index = todo.front();
      todo.pop_front();
      const HostPlugin& plugin = plugins[index];
      const bool lastPlugin = index + 1 == plugins.size();
      if (quarantine_.isQuarantined(plugin.id)) {
        if (lastPlugin) lastFailed = true;
        continue;
      }
      const bool last = todo.empty();
      ScriptRun run = buildTransformRun(plugin.id, plugin.source, open.id(), !handedOver, last,
                                        std::vector<qint64>(openPassIds().begin(), openPassIds().end()));
      run.sourceUrl = pluginSourceUrl(plugin.id);
      run.session = session;
      if (!handedOver) run.texts = pass->texts(startText);
      run.textsOnRead = pass->textsOnRead();
      // Large values leave garbage where they are read in and where the pass lets them go; the
      // transforms between only use what the context already holds.
      run.collectAfter = pass->isLarge() && (!handedOver || last);

      std::string failure;
      QString result;
      try {
        result = co_await host_.evaluateRun(std::move(run));
      } catch (...) {
        failure = transformFailureText(currentErrorText());
      }
      if (!self) co_return std::nullopt;
      if (failureSays(failure, kTransformPassMissing)) {
        // Not the plugin's doing: nothing of it ran.
        if (!startAgain(index, true)) break;
        continue;
      }
      handedOver = true;
      quarantine_.noteOutcome(plugin.id, plugin.name, failure);
      if (lastPlugin) lastFailed = !failure.empty();
      if (failure.empty()) {
        reportedFailures_.erase(plugin.id);
        applied.push_back(index);
        if (last) finalText = std::move(result);
      } else {
        reportFailure(plugin, failure);
        if (replacedTheContext(failure) && !startAgain(index, false)) break;
      }
      if (!todo.empty()) {
        co_await yieldToQueuedWork();
        if (!self || host_.isDisposed()) co_return std::nullopt;
      }
    }
    if (restarts > kPassRestartLimit) {
      logLine(QString::fromLatin1(kRebuildContextLost));
      co_return std::nullopt;
    }
    if (finalText || (applied.empty() && !handedOver)) break;
    // No last transform answered: the pass ends with the definition it holds.
    std::string failure;
    QString result;
    try {
      ScriptRun end = transformPassEndRun(open.id());
      end.sourceUrl = QStringLiteral("korvane-rebuild://pass");
      end.session = session;
      result = co_await host_.evaluateRun(std::move(end));
    } catch (...) {
      failure = currentErrorText();
    }
    if (!self) co_return std::nullopt;
    if (failure.empty()) {
      if (!applied.empty()) finalText = std::move(result);
      break;
    }
    if (applied.empty()) break;  // nothing of the pass was in it to lose
    if (!startAgain(0, false)) {
      logLine(QString::fromLatin1(kRebuildContextLost));
      co_return std::nullopt;
    }
  }
  PassResult outcome;
  outcome.text = finalText ? std::move(*finalText) : QString::fromStdString(*startText);
  outcome.lastFailed = lastFailed;
  outcome.anyApplied = !applied.empty();
  co_return outcome;
}

Json AppDefinitionRebuild::withTransformKeys(Json definition, TransformPassInputs& pass) {
  // The pass is over: its values move into the definition (the state's view made first).
  Json state = pass.takeState();
  reserveMembers(definition, 4);
  definition["pluginData"] = pass.pluginData();
  definition["appData"] = pass.takePluginData();
  definition["pluginBus"] = pass.takePluginBus();
  definition["state"] = std::move(state);
  return definition;
}

QCoro::Task<Json> AppDefinitionRebuild::runTransformApp(HostPlugin plugin, Json definition) {
  QPointer<AppDefinitionRebuild> self(this);
  auto pass = passInputs();
  auto start = std::make_shared<const std::string>(definitionTextForTransform(definition));
  std::vector<HostPlugin> only{plugin};
  std::optional<PassResult> result = co_await runTransformPass(std::move(only), std::move(start), pass);
  if (!self) co_return definition;
  if (result && result->anyApplied) {
    TransformOutcome outcome = decodeTransformResult(result->text, *pass);
    if (outcome.definition) co_return std::move(*outcome.definition);
    reportFailure(plugin, AppException(outcome.error).textForm());
  }
  // The definition as it was handed in: no node of it is this plugin's doing.
  applyNodeOwners(definition);
  co_return withTransformKeys(std::move(definition), *pass);
}

void AppDefinitionRebuild::reportFailure(const HostPlugin& plugin, const std::string& error) {
  // A plugin that fails the same way on every rebuild is reported once, until it works again.
  auto it = reportedFailures_.find(plugin.id);
  if (it != reportedFailures_.end() && it->second == error) return;
  reportedFailures_[plugin.id] = error;
  logLine(QStringLiteral("transformApp failed for %1: %2")
              .arg(QString::fromStdString(plugin.name), QString::fromStdString(error)));
  emit transformFailed(QString::fromStdString(plugin.id), QString::fromStdString(error));
}

QCoro::Task<> AppDefinitionRebuild::rebuildAppDefinition() {
  if (host_.isDisposed()) co_return;
  QPointer<AppDefinitionRebuild> self(this);

  Json definition = deepCopyJson(defaultAppDefinition());
  const Json workspaceLayout = mapOf(host_.pluginData(), "workspaceLayout");
  const Json* columns = find(workspaceLayout, "columns");
  definition["layout"]["columns"] = parseColumnCount(columns ? *columns : Json(nullptr));

  // Between plugins the definition stays in the engine; it comes back once, after the last
  // transform, and is decoded then. The plugin data, the bus and the state snapshot are read once per
  // pass and handed to the engine once; no answer carries them back.
  // The published definition lets its snapshot and plugin data go before the store is read again, and
  // shows the pass's own from then on: two copies of a large workspace are never held at once.
  host_.replaceOutsideValues({});
  const auto pass = passInputs();
  host_.replaceOutsideValues({pass->sharedStateWithoutPluginData(), pass->sharedPluginData()});
  auto start = std::make_shared<const std::string>(dumpCompact(definition));
  definition = Json();
  std::vector<HostPlugin> enabled = host_.sortedPlugins();
  std::erase_if(enabled, [](const HostPlugin& plugin) { return !plugin.enabled; });
  std::optional<PassResult> result = co_await runTransformPass(std::move(enabled), std::move(start), pass);
  if (!self || !result || host_.isDisposed()) co_return;
  QString text = std::move(result->text);
  const bool lastFailed = result->lastFailed;
  const bool anyApplied = result->anyApplied;
  std::optional<Json> decoded = parseEngineText(text);
  text = QString();
  if (!decoded || !decoded->is_object() || !find(*decoded, "layout") || !(*decoded)["layout"].is_object()) {
    logLine(QString::fromLatin1(kRebuildUnusable));
    co_return;
  }
  definition = std::move(*decoded);
  applyNodeOwners(definition);
  // The host's values go back where the answer left them out; after a failed last transform, also
  // where the failed one was handed them (with the `appdata` an earlier one left). The pass is over,
  // so they move into the definition, the plugin data once.
  std::vector<std::string> hostKeys = takeRestoreKeys(definition);
  if (lastFailed) {
    hostKeys.insert(hostKeys.end(), {"pluginData", "appData", "pluginBus", "state"});
    if (anyApplied) hostKeys.emplace_back("appdata");
  }
  OutsideHostValues outside = putHostValues(definition, hostKeys, *pass);

  appendPluginDataOverlays(host_.pluginData(), definition);
  wrapRightPanelPlugins(definition);
  applyPanelWidths(host_.pluginData(), definition);
  host_.publishAppDefinition(std::move(definition), std::move(outside));
  if (afterPublish_) afterPublish_();
}

QCoro::Task<> AppDefinitionRebuild::runAppRebuildLoop() {
  if (host_.isDisposed()) co_return;
  if (rebuildRun_) {
    co_await SharedResult<>::wait(rebuildRun_);
    co_return;
  }
  auto run = std::make_shared<SharedResult<>>();
  rebuildRun_ = run;
  QPointer<AppDefinitionRebuild> self(this);
  std::exception_ptr error;
  try {
    co_await loopBody();
  } catch (...) {
    error = std::current_exception();
  }
  if (self && rebuildRun_ == run) rebuildRun_.reset();
  run->finish(error);
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> AppDefinitionRebuild::loopBody() {
  QPointer<AppDefinitionRebuild> self(this);
  do {
    rebuildRequested_ = false;
    co_await rebuildAppDefinition();
    if (!self) co_return;
  } while (rebuildRequested_ && !host_.isDisposed());
}

}  // namespace korvane
