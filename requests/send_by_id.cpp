/*
 * Looks up a stored request in the collection tree, sends it through the hooks and the HTTP
 * exchange, and can file the outcome in the store's plugin data. The store is held by a QPointer
 * and tested again after an await before it is used, since it may be destroyed while the coroutine
 * is suspended. The hooks come as a plain pointer, so a caller that passes them must keep them
 * alive until the send ends.
 */
#include "requests/send_by_id.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "workspace/workspace_store.h"
#include "requests/http_exchange.h"
#include "requests/send_pipeline.h"

namespace korvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The walk does not stop at a match: a later one overwrites it, so if a folder and its subfolder
// both hold the id, the subfolder's request is the one returned.
void checkFolder(const FolderRecord& folder, const std::string& id, RequestPtr& match) {
  for (const auto& request : folder.requests) {
    logDebug(QStringLiteral("Checking folder request: %1 %2").arg(q(request->id), q(request->name)));
    if (matchesItemId(request->id, id)) match = request;
  }
  for (const auto& sub : folder.folders) checkFolder(*sub, id, match);
}

}  // namespace

RequestPtr findLastRequestById(const WorkspaceStore& store, const std::string& id) {
  RequestPtr match;
  for (const auto& collection : store.collections) {
    for (const auto& request : collection->requests) {
      logDebug(QStringLiteral("Checking root request: %1 %2").arg(q(request->id), q(request->name)));
      if (matchesItemId(request->id, id)) match = request;
    }
    for (const auto& folder : collection->folders) checkFolder(*folder, id, match);
  }
  return match;
}

QCoro::Task<std::optional<ResponseRecord>> sendRequestById(QPointer<WorkspaceStore> store, SendHooks* hooks,
                                                           std::string id) {
  if (!store) co_return std::nullopt;
  logDebug("sendRequestById called with: " + q(id));
  const RequestPtr found = findLastRequestById(*store, id);
  if (!found) {
    logDebug("No request found for id: " + q(id));
    co_return std::nullopt;
  }
  logDebug(QStringLiteral("Found request: %1 %2 %3").arg(q(found->name), q(found->method), q(found->url)));
  // The fallback lives in the coroutine's frame, so the pointer to it stays valid across the
  // awaits below.
  PlaceholderSendHooks fallback(*store);
  SendHooks* run = hooks ? hooks : &fallback;
  // A store gone while the request was out leaves nobody to hear the answer.
  const RequestRecord prepared = co_await run->runBeforeRequestHooks(*found);
  if (!store) co_return std::nullopt;
  const RawResponse raw = co_await sendHttpRequest(store, prepared, true);
  if (!store) co_return std::nullopt;
  ResponseRecord response;
  response.statusCode = raw.statusCode;
  response.headers = raw.headers;
  response.body = responseTextUtf8(raw);
  // The hooks get the prepared request, the one that was really sent, not the stored one.
  co_return co_await run->runAfterResponseHooks(prepared, response);
}

QCoro::Task<> runSendRequestByIdAction(QPointer<WorkspaceStore> store, SendHooks* hooks, Json action) {
  const Json* idValue = find(action, "requestId");
  const std::string requestId = idValue ? textForm(*idValue) : std::string();
  std::string resultKey = textOf(action, "resultKey");
  if (resultKey.empty()) resultKey = kDefaultSendByIdResultKey;
  const std::optional<ResponseRecord> response = co_await sendRequestById(store, hooks, requestId);
  if (!store) co_return;
  // When no request had the id, the entry is still written, with a null statusCode, an empty body
  // and an empty headers map.
  Json entry = Json::object();
  entry["requestId"] = idValue ? *idValue : Json(nullptr);
  entry["statusCode"] = response && response->statusCode ? Json(*response->statusCode) : Json(nullptr);
  entry["body"] = response ? response->body : std::string();
  entry["headers"] = response ? response->headers : Json::object();
  entry["lastRun"] = isoLocal(now());
  store->setPluginDataEntry(resultKey, std::move(entry), false);
}

}  // namespace korvane
