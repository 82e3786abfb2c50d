#include "plugins/request_hooks.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "core/resource_text.h"
#include "plugins/after_response_applier.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/before_request_applier.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_data_texts.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_quarantine.h"
#include "plugins/plugin_records.h"
#include "plugins/plugin_script.h"
#include "plugins/rebuild_host.h"
#include "plugins/transform_script.h"
#include "requests/http_variables.h"
#include "requests/send_pipeline.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace korvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

int enabledCount(const std::vector<InstalledPluginPtr>& plugins) {
  int count = 0;
  for (const auto& plugin : plugins)
    if (plugin && plugin->enabled) ++count;
  return count;
}

// A hook that answered with a Promise: its answer cannot be used, so the host reports the hook as
// failed and goes on with what it had.
bool isPromiseAnswer(const Json& result) {
  const Json* flag = find(result, "__hookReturnedPromise");
  return flag && flag->is_boolean() && flag->get<bool>() && result.size() == 1;
}

Json decodeHookText(const QString& text) {
  std::optional<Json> decoded = parseJson(text.toStdString());
  return decoded ? std::move(*decoded) : Json();
}

void logSlowHook(const char* tag, const std::string& pluginId, qint64 elapsedMs) {
  if (elapsedMs > kSlowHookMs)
    logDebug(QStringLiteral("%1 plugin=%2 elapsedMs=%3").arg(QLatin1String(tag), q(pluginId)).arg(elapsedMs));
}

void logHookFailed(const char* tag, const std::string& pluginId, const char* sentence) {
  logDebug(QStringLiteral("%1 plugin=%2 error=\"%3\"").arg(QLatin1String(tag), q(pluginId), QLatin1String(sentence)));
}

// A hook's state crosses as a JSON text of its own, set as a global before the script runs, and its
// long strings as texts the worker's context keeps between scripts: a large value in the plugin data
// is neither written into every hook's source nor crossed again while it stays the same. The script
// parses the text, puts the long strings back in their places and drops the globals.
constexpr const char* kHookStateText = "__kvHookState";
constexpr const char* kHookLongPlacesText = "__kvHookLongs";
constexpr const char* kHookLongTextPrefix = "__kvHookLong";
constexpr const char* kReadHookState =
    "var state = (function (g) {\n"
    "  var value = JSON.parse(g.__kvHookState);\n"
    "  var places = JSON.parse(g.__kvHookLongs);\n"
    "  var names = ['__kvHookState', '__kvHookLongs'];\n"
    "  for (var i = 0; i < places.length; i++) {\n"
    "    var holder = value, path = places[i];\n"
    "    for (var j = 0; j + 1 < path.length; j++) holder = holder[path[j]];\n"
    "    holder[path[path.length - 1]] = g['__kvHookLong' + i];\n"
    "    names.push('__kvHookLong' + i);\n"
    "  }\n"
    "  names.forEach(function (name) { delete g[name]; if (name in g) g[name] = undefined; });\n"
    "  return value;\n"
    "})(globalThis);\n";
constexpr const char* kHookPluginDataPrefix = "__kvHookPluginData";

// Reads `state`, its plugin data from the plugin data texts. Each entry is noted in __kvEntryReads as
// it is first read, so that a hook's changes are found among the entries it used.
QString readHookStateScript() {
  return QLatin1String(kReadHookState) + QStringLiteral("var __kvEntryReads = {};\nstate.pluginData = (") +
         pluginDataViewScript() + QStringLiteral(")(globalThis, ") + jsLiteral(kHookPluginDataPrefix) +
         QStringLiteral(", function (key, value) {\n"
                        "  Object.defineProperty(__kvEntryReads, key, { value: value !== null && typeof value === 'object'\n"
                        "      ? { text: JSON.stringify(value) } : { value: value }, enumerable: true, configurable: true });\n"
                        "});\n");
}

// The texts that hand `state` (its plugin data left out) to a hook script, and the plugin data as
// the plugin data texts. The long strings are read from the snapshot itself, which the texts hold.
std::vector<ScriptText> hookStateTexts(Json state, const std::shared_ptr<const JsonEntryCopies>& pluginData,
                                       std::vector<std::string>& heldTexts) {
  if (state.is_object()) state["pluginData"] = nullptr;
  const auto held = std::make_shared<const Json>(std::move(state));
  std::vector<LongString> longs;
  std::vector<ScriptText> texts;
  texts.push_back(ScriptText{QLatin1String(kHookStateText),
                             std::make_shared<const std::string>(compactJsonWithoutLongStrings(*held, longs))});
  Json places = Json::array();
  for (LongString& found : longs) places.push_back(std::move(found.path));
  texts.push_back(ScriptText{QLatin1String(kHookLongPlacesText), std::make_shared<const std::string>(dumpCompact(places))});
  for (std::size_t i = 0; i < longs.size(); ++i) {
    ScriptText text;
    text.name = QLatin1String(kHookLongTextPrefix) + QString::number(i);
    text.utf8 = std::shared_ptr<const std::string>(held, longs[i].text);
    text.keep = true;  // later hooks mostly hand the same long strings over again
    texts.push_back(std::move(text));
  }
  PluginDataHandOver data =
      sharedPluginDataTexts().handOver(pluginData, PluginDataView::hooks, QLatin1String(kHookPluginDataPrefix));
  std::move(data.texts.begin(), data.texts.end(), std::back_inserter(texts));
  heldTexts = std::move(data.heldTexts);
  return texts;
}

ScriptRun hookRun(const InstalledPlugin& plugin, const QString& values, Json state,
                  const std::shared_ptr<const JsonEntryCopies>& pluginData, const char* tail) {
  ScriptRun run;
  run.code = assemblePluginScript(q(plugin.mainJs), values + resourceText(tail));
  run.sourceUrl = pluginSourceUrl(plugin.manifest.id);
  run.texts = hookStateTexts(std::move(state), pluginData, run.heldTexts);
  return run;
}

ScriptRun beforeRequestRun(const InstalledPlugin& plugin, const RequestRecord& working, Json state,
                           const std::shared_ptr<const JsonEntryCopies>& pluginData, Json bus) {
  const QString values = jsonVarStatements({{"request", requestToJson(working)}}) + readHookStateScript() +
                         jsonVarStatements({{"__pluginBusState", std::move(bus)}});
  return hookRun(plugin, values, std::move(state), pluginData, kBeforeRequestTailResource);
}

ScriptRun afterResponseRun(const InstalledPlugin& plugin, const RequestRecord& request,
                           const ResponseRecord& response, Json state,
                           const std::shared_ptr<const JsonEntryCopies>& pluginData, Json bus) {
  const QString values =
      jsonVarStatements({{"request", requestToJson(request)}, {"response", responseToJson(response)}}) +
      readHookStateScript() + QStringLiteral("var pluginData = state.pluginData || {};\n") +
      QStringLiteral("var __pluginId = ") + jsLiteral(plugin.manifest.id) + QStringLiteral(";\n") +
      jsonVarStatements({{"__pluginBusState", std::move(bus)}});
  return hookRun(plugin, values, std::move(state), pluginData, kAfterResponseTailResource);
}

// Runs one hook script on the host's worker. The outcome counts for the hook's own plugin; a time-out
// reaches the caller as that plugin's sentence (kHookRanOutOfTime).
QCoro::Task<QString> runHookScript(QPointer<PluginHost> host, ScriptRun script, std::string pluginId,
                                   std::string pluginName, const char* hookName) {
  QString text;
  std::string failure;
  try {
    text = co_await host->evaluatePluginScript(std::move(script));
  } catch (...) {
    failure = currentErrorText();
    if (!host) throw;
    host->appRebuild().quarantine().noteOutcome(pluginId, pluginName, failure);
    if (!isTimeLimitFailure(failure)) throw;
  }
  if (!failure.empty())
    throw AppException(QString::fromLatin1(kHookRanOutOfTime).arg(q(pluginName), QLatin1String(hookName)).toStdString());
  if (host) host->appRebuild().quarantine().noteOutcome(pluginId, pluginName, {});
  co_return text;
}

// A plugin set aside for the session runs no hooks.
bool isSetAside(PluginHost& host, const std::string& pluginId) {
  if (!host.appRebuild().quarantine().isQuarantined(pluginId)) return false;
  logDebug(QStringLiteral("HOOK SKIPPED plugin=%1 reason=\"set aside for this session\"").arg(q(pluginId)));
  return true;
}

// Takes a before-request hook's answer into the run.
QCoro::Task<> takeBeforeRequestAnswer(std::shared_ptr<BeforeRequestRun> run, Json result, std::string pluginId) {
  if (isPromiseAnswer(result)) {
    logHookFailed(kPreRequestHookFailedTag, pluginId, kBeforeRequestReturnedPromise);
    co_return;
  }
  if (!result.is_object()) throw AppException(kBeforeRequestNotARequest);
  if (has(result, "__action")) {
    co_await applyHookActions(run, std::move(result), std::move(pluginId));
    co_return;
  }
  run->working = *requestFromJson(result);
}

// The full result form {response, pluginData?, action?} of an after-response hook.
QCoro::Task<> takeFullAfterResponseResult(std::shared_ptr<AfterResponseRun> run, Json result) {
  QPointer<PluginHost> host = run->services.host;
  if (const Json* data = find(result, "pluginData"); data && data->is_object()) {
    WorkspaceStore& store = host->store();
    Json merged = store.pluginData.is_object() ? store.pluginData : Json::object();
    for (auto it = data->begin(); it != data->end(); ++it) merged[it.key()] = it.value();
    store.pluginData = std::move(merged);
    scheduleSave(store);
  }
  if (const Json* action = find(result, "action"); action && action->is_object()) {
    co_await applyAfterResponseActions(run, *action);
    if (!host) co_return;
  }
  host->scheduleAppRebuild();
  if (const Json* response = find(result, "response"); response && response->is_object())
    run->current = responseFromJson(*response);
}

}  // namespace

QCoro::Task<> yieldToEventLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

bool hasBeforeRequestHook(const InstalledPlugin& plugin) {
  static const QRegularExpression declaration(QStringLiteral("\\bbeforeRequest\\s*[:=]"));
  return plugin.enabled && declaration.match(q(plugin.mainJs)).hasMatch();
}

QCoro::Task<RequestRecord> runBeforeRequestHooks(HookServices services, RequestRecord request) {
  QPointer<PluginHost> host = services.host;
  if (!host) co_return request;
  logDebug(QStringLiteral("PRE-REQUEST START url=\"%1\"").arg(q(request.url)));
  auto run = std::make_shared<BeforeRequestRun>();
  run->services = services;
  run->working = *cloneRequest(request);
  co_await yieldToEventLoop();
  if (!host) co_return request;

  const std::vector<InstalledPluginPtr> plugins = host->sortedPlugins();
  std::vector<InstalledPluginPtr> hooks;
  for (const auto& plugin : plugins)
    if (plugin && hasBeforeRequestHook(*plugin)) hooks.push_back(plugin);
  logDebug(QStringLiteral("PRE-REQUEST HOOKS enabled=%1 total=%2").arg(hooks.size()).arg(enabledCount(plugins)));

  for (const auto& plugin : hooks) {
    co_await yieldToEventLoop();
    if (!host) co_return request;
    // The plugin data's copies as this hook starts: the first hook's give the variables too, so the
    // plugin data is compared with its copies once for both.
    const auto copies = pluginDataEntryCopies(host->store().pluginData);
    // The variables as the run starts; a value is read only when a placeholder names it.
    if (!run->variables) run->variables = requestVariablesOf(host->store().pluginData, *copies);
    const std::string pluginId = plugin->manifest.id;
    if (isSetAside(*host, pluginId)) continue;
    QElapsedTimer stopwatch;
    stopwatch.start();
    const std::string before = run->working.url;
    ScriptRun script = beforeRequestRun(*plugin, run->working, host->rebuildHost().stateSnapshotWithoutPluginData(),
                                        copies, busStateFromPluginData(host->store().pluginData));
    const QString text =
        co_await runHookScript(host, std::move(script), pluginId, plugin->manifest.name, "beforeRequest");
    if (!host) co_return request;
    co_await yieldToEventLoop();
    if (!host) co_return request;
    logSlowHook(kPreRequestHookSlowTag, pluginId, stopwatch.elapsed());

    co_await takeBeforeRequestAnswer(run, decodeHookText(text), pluginId);
    if (!host) co_return request;
    if (run->working.url != before)
      logDebug(QStringLiteral("PRE-REQUEST URL CHANGED plugin=%1 before=\"%2\" after=\"%3\"")
                   .arg(q(pluginId), q(before), q(run->working.url)));
    if (!QString::fromStdString(before).trimmed().isEmpty() && QString::fromStdString(run->working.url).trimmed().isEmpty()) {
      logDebug(QStringLiteral("PRE-REQUEST URL RESTORED plugin=%1 attempted to clear a non-empty URL.").arg(q(pluginId)));
      run->working.url = before;
    }
  }

  co_await yieldToEventLoop();
  if (!host) co_return request;
  if (!run->variables) run->variables = requestVariablesOf(host->store().pluginData);
  co_return resolveRequestPlaceholders(request, std::move(run->working), *run->variables);
}

QCoro::Task<ResponseRecord> runAfterResponseHooks(HookServices services, RequestRecord request,
                                                  ResponseRecord response) {
  QPointer<PluginHost> host = services.host;
  if (!host) co_return response;
  writeLastResponseEntries(host->store(), response);
  auto run = std::make_shared<AfterResponseRun>();
  run->services = services;
  run->current = std::move(response);

  const std::vector<InstalledPluginPtr> plugins = host->sortedPlugins();
  std::vector<InstalledPluginPtr> hooks;
  for (const auto& plugin : plugins)
    if (plugin && hasAfterResponseHook(*plugin)) hooks.push_back(plugin);
  logDebug(QStringLiteral("AFTER-RESPONSE HOOKS enabled=%1 total=%2").arg(hooks.size()).arg(enabledCount(plugins)));

  for (const auto& plugin : hooks) {
    co_await yieldToEventLoop();
    if (!host) co_return run->current;
    const std::string pluginId = plugin->manifest.id;
    if (isSetAside(*host, pluginId)) continue;
    QElapsedTimer stopwatch;
    stopwatch.start();
    ScriptRun script = afterResponseRun(*plugin, request, run->current,
                                        host->rebuildHost().stateSnapshotWithoutPluginData(),
                                        pluginDataEntryCopies(host->store().pluginData),
                                        busStateFromPluginData(host->store().pluginData));
    const QString text =
        co_await runHookScript(host, std::move(script), pluginId, plugin->manifest.name, "afterResponse");
    if (!host) co_return run->current;
    co_await yieldToEventLoop();
    if (!host) co_return run->current;
    logSlowHook(kAfterResponseHookSlowTag, pluginId, stopwatch.elapsed());

    Json result = decodeHookText(text);
    if (isPromiseAnswer(result)) {
      logHookFailed(kAfterResponseHookFailedTag, pluginId, kAfterResponseReturnedPromise);
      continue;
    }
    if (result.is_object() && has(result, "response")) {
      co_await takeFullAfterResponseResult(run, std::move(result));
    } else if (result.is_array() || (result.is_object() && has(result, "__action"))) {
      co_await applyAfterResponseResult(run, std::move(result));
      if (!host) co_return run->current;
      host->scheduleAppRebuild();
    } else if (result.is_object()) {
      run->current = responseFromJson(result);
    }
    if (!host) co_return run->current;
  }
  co_return run->current;
}

}  // namespace korvane
