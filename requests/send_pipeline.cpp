/*
 * Sends the active request and carries its response into the store, and implements the hooks used
 * when the pipeline is given none. Scheduled calls are gathered by a timer, and a direct call
 * starts a send or joins the one in flight, whose shared result wakes the waiters. A send passes
 * from the before-request hooks to the HTTP exchange, then to the store's response and plugin
 * data, with short pauses between the steps. The pipeline may be destroyed during a pause, so an
 * await that returns normally is followed by a test of a QPointer to it.
 */
#include "requests/send_pipeline.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"
#include "requests/http_exchange.h"
#include "requests/http_variables.h"
#include "requests/send_by_id.h"
#include "core/redaction.h"
#include "requests/store_pulse.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <tuple>
#include <vector>

namespace korvane {

namespace {

constexpr int kErrorTextLimit = 600;
constexpr int kEntriesPerPause = 40;

// Entries the application itself owns: never treated as a plugin's mirror of the last response.
constexpr std::array<std::string_view, 24> kApplicationKeys = {
    "openAiApiKey",        "mcpClientSession",     "uiTargetRegistry",       "uiRobot",
    "pendingUiRobotRun",   "runtimeInteractionRecorder", "pluginDebugLogs",  "runtimeHiddenTargets",
    "runtimeNodeOverrides", "runtimeNodeMutations", "pluginBus",             "runtimeAppStateTabs",
    "runtimeAppStateSharedData", "appStateTabRuns", "requestTabsPlugin",     "requestCurlHistory",
    "lastResponse",        "lastResponseBody",     "lastResponseError",      "lastPluginRuntimeError",
    "uiRobotLastRun",      "showResponsePopup",    "runtimeSavedRecordings", "lastPlatformResult"};

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// currentErrorText takes no argument and works inside a catch block, so the stored exception is
// thrown again to make it the current one.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    return currentErrorText();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hooks without plugins

RequestRecord resolveRequestPlaceholders(const RequestRecord& original, RequestRecord working,
                                         const RequestVariables& variables) {
  working.url = variables.interpolate(std::move(working.url));
  // If a URL had text and filling it leaves only blanks, the original returns with its
  // placeholders: "{{base}}" whose variable gives an empty text goes out as "{{base}}".
  if (!trimmedText(original.url).empty() && trimmedText(working.url).empty()) {
    logDebug(QStringLiteral("PRE-REQUEST URL RESTORED final resolver attempted to clear a non-empty URL."));
    working.url = original.url;
  }
  working.body = variables.interpolate(std::move(working.body));
  // Only the values are filled, after anything that is not a text has been turned into one; header
  // names stay as they are.
  Json headers = Json::object();
  for (auto it = working.headers.begin(); it != working.headers.end(); ++it) {
    const std::string value = it.value().is_string() ? it.value().get<std::string>() : textForm(it.value());
    headers[it.key()] = variables.interpolate(value);
  }
  working.headers = std::move(headers);
  logDebug(QStringLiteral("Resolved %1 request variables.").arg(variables.size()));
  // This is only logged; the send goes on with the unfilled placeholder in its URL.
  if (working.url.find("{{") != std::string::npos) logDebug(QStringLiteral("Unresolved request variable detected."));
  logDebug(QStringLiteral("SEND ACTIVE REQUEST url=\"%1\"").arg(QString::fromStdString(working.url)));
  return working;
}

// Changes a copy of the map and then puts it in place of the old one; plugin data that is not a
// map is replaced by a new map. Unlike the pipeline's own writes, this leaves lastResponseOk,
// lastResponseError and lastResponseAt as they were.
void writeLastResponseEntries(WorkspaceStore& store, const ResponseRecord& response) {
  Json data = store.pluginData.is_object() ? store.pluginData : Json::object();
  data["lastResponseBody"] = response.body;
  data["lastResponse"] = responseToJson(response);
  store.pluginData = std::move(data);
}

QCoro::Task<RequestRecord> PlaceholderSendHooks::runBeforeRequestHooks(RequestRecord request) {
  // The clone is the one that gets filled, so the request keeps its original URL for the blank
  // check in resolveRequestPlaceholders.
  RequestRecord working = *cloneRequest(request);
  const std::shared_ptr<const RequestVariables> variables = requestVariablesOf(store_.pluginData);
  co_return resolveRequestPlaceholders(request, std::move(working), *variables);
}

// Reached from a send by id, which therefore also replaces lastResponse and lastResponseBody when
// these hooks are in use. runSendPipeline does not call it and writes its entries itself.
QCoro::Task<ResponseRecord> PlaceholderSendHooks::runAfterResponseHooks(RequestRecord, ResponseRecord response) {
  writeLastResponseEntries(store_, response);
  co_return response;
}

// ---------------------------------------------------------------------------------------------
// Which entries follow the active request's response

// A plugin keeps the last response of the active request in its own entry as {response: <body>,
// ...}; the send refreshes that text. Left alone: entries the application owns, entries whose
// `response` is structured (a text would replace a map or list the owner relies on), and entries
// that hold the outcome of another request (a send by id or chained request names its request,
// a bridge result envelope its operation) — overwriting those would silently put the active
// request's body under another request's result.
bool mirrorsActiveResponse(const std::string& key, const Json& value) {
  if (!value.is_object()) return false;
  const Json* response = find(value, "response");
  // A null response qualifies like a text, so {"response": null} is filled by the next successful
  // send, while an entry without the key is left alone.
  if (!response || !(response->is_string() || response->is_null())) return false;
  if (std::find(kApplicationKeys.begin(), kApplicationKeys.end(), key) != kApplicationKeys.end()) return false;
  if (has(value, "requestId") || has(value, "operation")) return false;
  const Json* request = find(value, "request");
  // Both signs are needed: {response: "x", request: {}, statusCode: 200} is left alone, but
  // without statusCode the same entry is refreshed.
  if (request && request->is_object() && has(value, "statusCode")) return false;
  return true;
}

// Adds the last response to an action, taken from the first source that has one: the store's
// response, then the lastResponse entry, then lastResponseBody as a bare body without status or
// headers.
Json afterSendPayload(const Json& action, const WorkspaceStore& store) {
  ResponseRecord response = store.response;
  // An empty body alone does not mean there is no response: a 204 has a status code and is used as
  // it is.
  if (response.body.empty() && !response.statusCode) {
    const Json* last = find(store.pluginData, "lastResponse");
    bool read = false;
    if (last && last->is_object()) {
      try {
        response = responseFromJson(*last);
        // Set only after the conversion has succeeded, so an entry that makes it throw falls
        // through to the bare body below.
        read = true;
      } catch (const std::exception&) {
      }
    }
    if (!read) {
      response = ResponseRecord{};
      const Json* body = find(store.pluginData, "lastResponseBody");
      response.body = body ? textForm(*body) : std::string();
    }
  }
  Json result = action.is_object() ? action : Json::object();
  Json payload = mapOf(result, "payload");
  payload["response"] = response.body;
  payload["statusCode"] = response.statusCode ? Json(*response.statusCode) : Json(nullptr);
  payload["headers"] = response.headers;
  result["payload"] = std::move(payload);
  // Here response is the whole record, while payload.response above is only the body text.
  result["response"] = responseToJson(response);
  result["responseBody"] = response.body;
  return result;
}

// ---------------------------------------------------------------------------------------------
// The pipeline

SendPipeline::SendPipeline(WorkspaceStore& store, SendHooks* hooks, QObject* parent)
    : QObject(parent),
      store_(store),
      hooks_(hooks),
      pulse_(new StorePulse(store, this)),
      scheduleTimer_(new QTimer(this)) {
  // Hooks passed in are not owned and must outlive the pipeline; the default ones are kept in
  // ownHooks_.
  if (!hooks_) {
    ownHooks_ = std::make_unique<PlaceholderSendHooks>(store);
    hooks_ = ownHooks_.get();
  }
  scheduleTimer_->setSingleShot(true);
  connect(scheduleTimer_, &QTimer::timeout, this, [this] {
    sendScheduled_ = false;
    // A direct sendActiveRequest may have started while the timer was running; the scheduled send
    // is then dropped, as one is already out.
    if (!inFlight_) startDetached(sendActiveRequest(), QStringLiteral("send pipeline"));
  });
}

SendPipeline::~SendPipeline() = default;

// Calls made while a send is out or scheduled are dropped, not queued, and do not restart the
// timer: three calls within the coalesce time give one send, timed from the first.
void SendPipeline::scheduleSend() {
  if (inFlight_ || sendScheduled_) return;
  sendScheduled_ = true;
  scheduleTimer_->start(timings_.coalesce);
}

QCoro::Task<std::optional<ResponseRecord>> SendPipeline::sendRequestById(std::string requestId) {
  // The qualified name is needed, since the plain one would find this member again. This send
  // neither joins nor sets inFlight_, so it can overlap a send of the active request.
  return korvane::sendRequestById(&store_, hooks_, std::move(requestId));
}

QCoro::Task<> SendPipeline::sendActiveRequest() {
  std::shared_ptr<SharedResult<>> flight = inFlight_;
  if (!flight) {
    flight = std::make_shared<SharedResult<>>();
    // Must be set before drive starts: a QCoro task runs at once up to its first suspension, so
    // with no active request drive can finish inside the call below. Set later, inFlight_ would
    // stay behind and block further sends.
    inFlight_ = flight;
    startDetached(drive(QPointer<SendPipeline>(this), flight), QStringLiteral("send pipeline"));
  }
  co_await SharedResult<>::wait(flight);
}

// Works through a QPointer instead of this, so the flight can still be finished, and its waiters
// woken, after the pipeline has been destroyed during the send.
QCoro::Task<> SendPipeline::drive(QPointer<SendPipeline> self, std::shared_ptr<SharedResult<>> flight) {
  std::exception_ptr error;
  try {
    co_await self->runSendPipeline();
  } catch (...) {
    error = std::current_exception();
  }
  // Cleared before the signal, so a slot that asks for another send starts a new one instead of
  // joining this one, which is over.
  if (self && self->inFlight_ == flight) self->inFlight_.reset();
  if (self) emit self->sendFinished();
  flight->finish(error);
}

// Goes back to the event loop for the length of framePause, so painting and input get a turn
// between two steps of a send.
QCoro::Task<> SendPipeline::yieldToFrame() { co_await QCoro::sleepFor(timings_.framePause); }

void SendPipeline::logSendPhase(const char* phase, qint64 elapsedMs) {
  logDebug(QStringLiteral("SEND PHASE phase=%1 elapsedMs=%2").arg(QLatin1String(phase)).arg(elapsedMs));
}

void SendPipeline::saveAfterSend() {
  scheduleSave(store_, isRobotRunActive(store_) ? timings_.robotSaveDelay : timings_.saveDelay);
  startSaveNow(store_);
}

QCoro::Task<> SendPipeline::runSendPipeline() {
  QPointer<SendPipeline> self(this);
  QElapsedTimer clock;
  clock.start();
  // Without an active request the sending flag and the old response are not touched; drive still
  // finishes the flight, so waiters return.
  if (!store_.activeRequest) co_return;
  // Taken as a copy, so edits made to the active request during the awaits do not reach this send.
  const RequestRecord original = *store_.activeRequest;
  logDebug(QStringLiteral("SEND ORIGINAL REQUEST url=\"%1\"").arg(QString::fromStdString(original.url)));
  logSendPhase(kSendPhaseStart, clock.elapsed());

  // Set before the pulse and the first pause, so what is drawn meanwhile is the sending state
  // without the previous response.
  store_.loading = true;
  store_.response = ResponseRecord{};
  pulse_->pulseStoreRefresh(true);
  co_await yieldToFrame();
  if (!self) co_return;

  std::exception_ptr failure;
  try {
    const RequestRecord prepared = co_await hooks_->runBeforeRequestHooks(original);
    if (!self) co_return;
    logSendPhase(kSendPhaseBeforeRequest, clock.elapsed());
    co_await yieldToFrame();
    if (!self) co_return;

    const RawResponse raw = co_await sendHttpRequest(&store_, prepared, true);
    if (!self) co_return;
    logSendPhase(kSendPhaseHttp, clock.elapsed());
    co_await yieldToFrame();
    if (!self) co_return;

    ResponseRecord record;
    record.statusCode = raw.statusCode;
    record.headers = raw.headers;
    record.body = responseText(raw).toStdString();
    // On this path the after-response hooks are only counted for the log; a send by id does run
    // them.
    if (const int skipped = hooks_->afterResponseHookCount(); skipped > 0)
      logDebug(QStringLiteral("AFTER-RESPONSE HOOKS skippedHotPath=%1 reason=send_ui_responsiveness").arg(skipped));
    logSendPhase(kSendPhaseResponse, clock.elapsed());
    co_await yieldToFrame();
    if (!self) co_return;

    store_.response = record;
    // The store's map becomes the new one: moved, not copied with its previous bodies.
    Json data = store_.pluginData.is_object() ? std::move(store_.pluginData) : Json::object();
    data["lastResponseBody"] = record.body;
    data["lastResponse"] = responseToJson(record);
    data["lastResponseOk"] = true;
    // Removes the text of an earlier failure, which would otherwise stand beside lastResponseOk =
    // true.
    data.erase("lastResponseError");
    data["lastResponseAt"] = isoUtc(now());
    store_.pluginData = std::move(data);
    // The body can be moved only here, after store_.response and both entries above have taken
    // their copies.
    co_await mirrorResponseIntoPluginData(std::move(record.body));
    if (!self) co_return;
    logSendPhase(kSendPhaseMerged, clock.elapsed());

    saveAfterSend();
    // The pulse settles once, below, after the sending flag is cleared: listeners never see the
    // final response still marked as sending.
    pulse_->cancel();
    hooks_->scheduleAppRebuild(timings_.rebuildDelay);
  } catch (...) {
    // Kept for later instead of handled here, so that success and failure both pass through the
    // closing steps that clear the sending flag.
    failure = std::current_exception();
  }

  std::exception_ptr passOn;
  // A failed exchange becomes an error response in the store, and the waiters see a normal end.
  // passOn holds only what failSend itself throws, and it is thrown on after the flag has been
  // cleared.
  if (failure) {
    logSendPhase(kSendPhaseError, clock.elapsed());
    try {
      failSend(failure);
    } catch (...) {
      passOn = std::current_exception();
    }
  }
  store_.loading = false;
  pulse_->pulseStoreRefresh();
  hooks_->scheduleAppRebuild(timings_.rebuildDelay);
  logSendPhase(kSendPhaseFinished, clock.elapsed());
  if (passOn) std::rethrow_exception(passOn);
}

void SendPipeline::failSend(std::exception_ptr failure) {
  // Masked and cut before it is stored anywhere, so the response body, lastResponse and
  // lastResponseError all come from the masked text. The "Error: " prefix is added afterwards and
  // does not count towards the limit.
  const QString error = redactSecrets(QString::fromStdString(failureText(failure)), kErrorTextLimit);
  ResponseRecord record;
  record.body = "Error: " + error.toStdString();
  store_.response = record;
  Json data = store_.pluginData.is_object() ? store_.pluginData : Json::object();
  data["lastResponseBody"] = record.body;
  data["lastResponse"] = responseToJson(record);
  data["lastResponseOk"] = false;
  data["lastResponseError"] = error.toStdString();
  data["lastResponseAt"] = isoUtc(now());
  store_.pluginData = std::move(data);
  saveAfterSend();
  pulse_->cancel();
  hooks_->scheduleAppRebuild(timings_.rebuildDelay);
}

QCoro::Task<> SendPipeline::mirrorResponseIntoPluginData(std::string body) {
  QPointer<SendPipeline> self(this);
  // The entries are examined as the map is now (no copy of the whole map: it holds the previous
  // bodies); the pauses follow as if each batch of entries were examined after its pause.
  std::vector<std::pair<std::string, Json>> rewrites;  // key, value examined
  int examined = 0;
  if (store_.pluginData.is_object()) {
    examined = static_cast<int>(store_.pluginData.size());
    for (auto it = store_.pluginData.begin(); it != store_.pluginData.end(); ++it)
      if (mirrorsActiveResponse(it.key(), it.value())) rewrites.emplace_back(it.key(), it.value());
  }
  // One pause for each full batch: 100 entries pause at 40 and at 80, and 39 entries do not pause
  // at all.
  for (int paused = kEntriesPerPause; paused <= examined; paused += kEntriesPerPause) {
    co_await yieldToFrame();
    if (!self) co_return;
  }
  if (rewrites.empty()) co_return;
  // Applied to the map as it is now: an entry someone rewrote during the pauses keeps their value.
  Json current = store_.pluginData.is_object() ? std::move(store_.pluginData) : Json::object();
  // An entry removed during the pauses is not brought back, and one added then is not considered.
  // No await lies between moving the map out and putting it back, so other code on this thread
  // does not find it emptied.
  for (auto& [key, examinedValue] : rewrites) {
    auto now = current.find(key);
    if (now != current.end() && *now == examinedValue) (*now)["response"] = body;
  }
  store_.pluginData = std::move(current);
}

}  // namespace korvane
