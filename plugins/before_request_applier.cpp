/*
 * Carries out the action maps a hook answers with before a request goes out. The action name is
 * normalised first, then picks a branch: nested lists recurse, plugin data goes to the store, bus
 * writes go to the bus, and request actions change run->working. A handshake is built over
 * defaults, resolved and sent; paths into its result then feed the plugin's stored entry first and
 * the working request second. Actions share one run, so a later one sees the working request an
 * earlier one left.
 */
#include "plugins/before_request_applier.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/redaction.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_bus.h"
#include "plugins/plugin_host.h"
#include "requests/http_exchange.h"
#include "requests/http_variables.h"
#include "requests/store_pulse.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

namespace korvane {

namespace {

// Knows the canonical names only, so "bus." aliases must have passed through
// canonicalHookActionName first.
bool isBusWrite(const std::string& name) {
  return name == "pluginBus.output" || name == "pluginBus.publish" || name == "pluginBus.setVariable" ||
         name == "pluginBus.clearTrace";
}

// An absent or null name gives an empty string, which matches no branch in applyHookActions, so
// that action changes nothing.
std::string actionNameOf(const Json& action) {
  const Json* name = find(action, "__action");
  return name && !name->is_null() ? textForm(*name) : std::string();
}

// A plugin data write of the applier: saved by the scheduled save, shown by the delayed notice.
void afterPluginDataWrite(PluginHost& host) {
  scheduleSave(host.store());
  sendPipelineFor(host).pulse().pulseStoreRefresh(true);
}

void writePluginData(PluginHost& host, const Json& action) {
  const Json* keyValue = find(action, "key");
  const std::string key = keyValue && !keyValue->is_null() ? textForm(*keyValue) : std::string();
  // Leaving here also skips the save and the refresh, as nothing was written.
  if (key.empty()) return;
  const Json* valuePtr = find(action, "value");
  const Json value = valuePtr ? *valuePtr : Json();
  WorkspaceStore& store = host.store();
  if (key == kPluginDataEnvelopeKey && value.is_object()) {
    // The hook's changed entries over the current map: each replaces its entry whole.
    Json data = store.pluginData.is_object() ? store.pluginData : Json::object();
    // With {"a":{"x":1},"b":2} stored and {"a":{"y":3}} given, the outcome is {"a":{"y":3},"b":2}:
    // "x" is gone and "b" stays.
    for (auto it = value.begin(); it != value.end(); ++it) data[it.key()] = it.value();
    store.pluginData = std::move(data);
  } else {
    store.setPluginDataEntry(key, value, false);
  }
  afterPluginDataWrite(host);
}

// {id: now, name, method GET, url "", headers {}, body ""} with the action's request put over it.
RequestRecord handshakeRequestOf(const Json& action, const Json& given) {
  Json map = Json::object();
  map["id"] = std::to_string(nowMicros());
  const Json* name = find(action, "name");
  map["name"] = name && !name->is_null() ? textForm(*name) : std::string(kHandshakeRequestName);
  map["method"] = "GET";
  map["url"] = "";
  map["headers"] = Json::object();
  map["body"] = "";
  // Runs last so the action's own fields win, over the name set above too. A field given as null
  // also replaces its default.
  for (auto it = given.begin(); it != given.end(); ++it) map[it.key()] = it.value();
  return *requestFromJson(map);
}

Json handshakeResult(const RequestRecord& sent, const ResponseRecord& response) {
  Json result = Json::object();
  result["request"] = requestToJson(sent);
  result["statusCode"] = response.statusCode ? Json(*response.statusCode) : Json();
  result["headers"] = response.headers;
  result["body"] = response.body;
  // A body that is not JSON leaves this null, so a path such as "bodyJson.token" finds nothing
  // while "body" still gives the text.
  result["bodyJson"] = parseJson(response.body).value_or(Json());
  result["lastRun"] = isoLocal(now());
  return result;
}

std::string pathText(const Json& action, std::string_view key) {
  const Json* path = find(action, key);
  return path && !path->is_null() ? textForm(*path) : std::string();
}

QCoro::Task<> runHandshake(std::shared_ptr<BeforeRequestRun> run, Json action, std::string pluginId) {
  const Json* given = find(action, "request");
  // Without a request map the whole action is dropped, its "requestAfter" included.
  if (!given || !given->is_object()) co_return;
  const RequestRecord request = handshakeRequestOf(action, *given);
  const ResponseRecord response = co_await sendHandshakeRequest(run, request);
  // The host may be destroyed while the send is awaited, so it is looked up again; if it is gone,
  // the working request stays as it was.
  QPointer<PluginHost> host = run->services.host;
  if (!host) co_return;
  // The result holds the request with its placeholders as written, because sendHandshakeRequest
  // resolves them in its own copy.
  const Json result = handshakeResult(request, response);

  const std::string resultKey = pathText(action, "resultKey");
  if (!resultKey.empty()) {
    // Read after the send, so changes made to this entry during the wait are kept when it is
    // written back.
    Json entry = host->store().readPluginDataMap(resultKey);
    entry["lastHandshake"] = result;
    entry["lastPmSendRequest"] = result;
    if (const Json* set = find(action, "setVariables"); set && set->is_object()) {
      Json variables = mapOf(entry, "variables");
      // Maps a variable name to a path, as in {"token":"bodyJson.access_token"}. A path that finds
      // nothing leaves the variable's earlier value in place.
      for (auto it = set->begin(); it != set->end(); ++it) {
        const Json found = extractByPath(result, textForm(it.value()));
        if (!found.is_null()) variables[it.key()] = textForm(found);
      }
      entry["variables"] = std::move(variables);
    }
    host->store().setPluginDataEntry(resultKey, std::move(entry), false);
    afterPluginDataWrite(*host);
  }

  RequestRecord& working = run->working;
  // Works from the result directly, so headers, body and URL can be filled even when no
  // "resultKey" was given.
  if (const Json* apply = find(action, "applyHeaders"); apply && apply->is_object()) {
    Json headers = working.headers.is_object() ? working.headers : Json::object();
    for (auto it = apply->begin(); it != apply->end(); ++it) {
      const Json found = extractByPath(result, textForm(it.value()));
      if (!found.is_null()) headers[it.key()] = textForm(found);
    }
    working.headers = std::move(headers);
  }
  if (const std::string path = pathText(action, "applyBody"); !path.empty()) {
    const Json found = extractByPath(result, path);
    // A string is used without JSON quotes; other values become compact JSON, so a found map
    // {"a":1} is sent as that text.
    if (!found.is_null()) working.body = found.is_string() ? found.get<std::string>() : dumpCompact(found);
  }
  if (const std::string path = pathText(action, "applyUrl"); !path.empty()) {
    const Json found = extractByPath(result, path);
    if (!found.is_null()) working.url = textForm(found);
  }
  // Credentials travel in these headers (often just fetched by this handshake): never in the log.
  logDebug(QString::fromLatin1(kApplyHeadersLogPrefix) +
           QString::fromStdString(dumpCompact(redactHeaderValues(working.headers))));
  // Comes last and replaces the working request, so it overrides the headers, body and URL applied
  // above.
  if (const Json* after = find(action, "requestAfter"); after && after->is_object())
    run->working = *requestFromJson(*after);
}

}  // namespace

std::string canonicalHookActionName(const std::string& name) {
  if (name == "action.multi") return "multi";
  if (name == "request.send") return "sendRequest";
  if (name == "request.set") return "setRequest";
  if (name == "storage.set" || name == "storage.setPluginData") return "setPluginData";
  if (name.starts_with("bus.")) {
    const std::string rest = name.substr(4);
    // "bus.publish" becomes "pluginBus.publish"; a "bus." name outside these four is returned
    // unchanged and matches no branch.
    if (rest == "output" || rest == "publish" || rest == "setVariable" || rest == "clearTrace") return "pluginBus." + rest;
  }
  return name;
}

Json extractByPath(const Json& result, const std::string& path) {
  if (path == "statusCode" || path == "body") {
    const Json* direct = find(result, path);
    return direct ? *direct : Json();
  }
  const Json* current = &result;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    // For "headers.etag" the first dot is at 7, giving "headers" and a next start of 8; no dot
    // follows, so "etag" is the last segment.
    const std::string segment = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Arrays cannot be stepped into: "bodyJson.items.0" gives null when items is an array.
    if (!current->is_object()) return Json();
    const Json* next = find(*current, segment);
    if (!next) return Json();
    current = next;
    if (dot == std::string::npos) return *current;
    start = dot + 1;
  }
}

QCoro::Task<ResponseRecord> sendHandshakeRequest(std::shared_ptr<BeforeRequestRun> run, RequestRecord request) {
  QPointer<PluginHost> host = run->services.host;
  if (!host) co_return ResponseRecord{};
  RequestRecord resolved = request;
  const RequestVariables& variables = *run->variables;
  resolved.url = variables.interpolate(request.url);
  resolved.body = variables.interpolate(request.body);
  Json headers = Json::object();
  // Only header values are interpolated; header names are sent as given.
  for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
    headers[it.key()] = variables.interpolate(textForm(it.value()));
  resolved.headers = std::move(headers);
  const RawResponse raw = co_await sendHttpRequest(&host->store(), resolved, false);
  ResponseRecord response;
  response.statusCode = raw.statusCode;
  response.headers = raw.headers;
  response.body = responseText(raw).toStdString();
  co_return response;
}

QCoro::Task<> applyHookActions(std::shared_ptr<BeforeRequestRun> run, Json action, std::string pluginId) {
  if (!run->services.host) co_return;
  const std::string name = canonicalHookActionName(actionNameOf(action));
  // The canonical name is written back because the bus receives the whole action, not just the
  // local name.
  if (has(action, "__action")) action["__action"] = name;

  if (name == "multi") {
    if (const Json* items = find(action, "actions"); items && items->is_array()) {
      const Json list = *items;
      for (const Json& item : list) {
        if (!item.is_object()) continue;
        co_await applyHookActions(run, item, pluginId);
        // If the host went away during an item, the remaining items and "requestAfter" are
        // skipped.
        if (!run->services.host) co_return;
      }
    }
    // Applied after the items, so it replaces whatever they did to the working request.
    if (const Json* after = find(action, "requestAfter"); after && after->is_object())
      run->working = *requestFromJson(*after);
  } else if (name == "setPluginData") {
    writePluginData(*run->services.host, action);
  } else if (isBusWrite(name)) {
    // Unlike an unknown name, a missing bus is an error, and it also ends any enclosing "multi".
    if (!run->services.bus) throw AppException(kPluginBusUnavailable);
    co_await run->services.bus->applyBusAction(action, pluginId);
  } else if (name == "setRequest") {
    // A replacement, not a merge: the record is built from this map alone.
    if (const Json* request = find(action, "request"); request && request->is_object())
      run->working = *requestFromJson(*request);
  } else if (name == "sendRequest") {
    co_await runHandshake(run, std::move(action), std::move(pluginId));
  }
}

}  // namespace korvane
