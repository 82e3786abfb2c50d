/*
 * Sends one further request on behalf of an after-response run and feeds the outcome back into it.
 * The request is built from the action or cloned from the active one, passes the before hooks, is
 * sent, optionally recorded in the plugin data, and then passes the after hooks. Nesting is
 * tracked by a depth carried in the hook services.
 */
#include "plugins/chained_requests.h"

#include "core/clock.h"
#include "core/error.h"
#include "plugins/after_response_applier.h"
#include "plugins/plugin_host.h"
#include "requests/http_exchange.h"
#include "workspace/workspace_store.h"

namespace korvane {

namespace {

// {id: now, name, GET, "", {}, ""} with the action's request put over it; else a copy of the active
// request; none without one.
std::optional<RequestRecord> chainedRequestOf(const Json& action, const WorkspaceStore& store) {
  const Json* given = find(action, "request");
  if (given && given->is_object()) {
    Json map = Json::object();
    map["id"] = std::to_string(nowMicros());
    const Json* name = find(action, "name");
    map["name"] = name && !name->is_null() ? textForm(*name) : std::string(kChainedRequestName);
    map["method"] = "GET";
    map["url"] = "";
    map["headers"] = Json::object();
    map["body"] = "";
    // Given keys win over the defaults, the id included: {"method": "POST"} changes the method and
    // keeps the generated id and the empty url.
    for (auto it = given->begin(); it != given->end(); ++it) map[it.key()] = it.value();
    return *requestFromJson(map);
  }
  if (!store.activeRequest) return std::nullopt;
  return *cloneRequest(*store.activeRequest);
}

}  // namespace

QCoro::Task<> runChainedRequest(std::shared_ptr<AfterResponseRun> run, Json action) {
  QPointer<PluginHost> host = run->services.host;
  if (!host) co_return;
  const std::optional<RequestRecord> request = chainedRequestOf(action, host->store());
  if (!request) co_return;
  // Depths 0 to 7 may send and depth 8 throws. An action without any request to send has already
  // returned quietly.
  if (run->services.chainDepth >= kMaxChainedRequestDepth) throw AppException(kChainedRequestsTooDeep);
  // Raising the depth on a copy leaves the run's own value alone, so chained requests started one
  // after another from the same run do not add up.
  HookServices inner = run->services;
  ++inner.chainDepth;

  const RequestRecord prepared = co_await runBeforeRequestHooks(inner, *request);
  if (!host) co_return;
  const RawResponse raw = co_await sendHttpRequest(&host->store(), prepared, false);
  if (!host) co_return;
  ResponseRecord response;
  response.statusCode = raw.statusCode;
  response.headers = raw.headers;
  response.body = responseText(raw).toStdString();

  const Json* keyValue = find(action, "resultKey");
  if (const std::string key = keyValue && !keyValue->is_null() ? textForm(*keyValue) : std::string(); !key.empty()) {
    // Recorded before the after hooks run, so the entry holds the response as received, and before
    // the response is moved into them.
    Json result = Json::object();
    result["request"] = requestToJson(prepared);
    result["statusCode"] = response.statusCode ? Json(*response.statusCode) : Json();
    result["headers"] = response.headers;
    result["body"] = response.body;
    result["lastRun"] = isoLocal(now());
    host->store().setPluginDataEntry(key, std::move(result), false);
  }
  ResponseRecord hooked = co_await runAfterResponseHooks(inner, prepared, std::move(response));
  // Needs no host check: only the run is touched, and the shared pointer keeps it alive.
  run->current = std::move(hooked);
}

}  // namespace korvane
