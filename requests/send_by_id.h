#pragma once
// Sending a stored request of the collection tree by its id, for plugin timers and commands: the
// active request, the store's response and its sending flag stay as they are; the before- and
// after-response hooks both run.

#include "core/json.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <optional>
#include <string>

namespace korvane {

class WorkspaceStore;
class SendHooks;

inline constexpr const char* kDefaultSendByIdResultKey = "timerRequestResult";

// The last request of the tree whose id matches (collections in order; root requests, then folders
// depth-first with each folder's requests before its subfolders), logging every request checked.
RequestPtr findLastRequestById(const WorkspaceStore& store, const std::string& id);

// None when no request has the id. Failures of the hooks and the exchange are passed on.
QCoro::Task<std::optional<ResponseRecord>> sendRequestById(QPointer<WorkspaceStore> store, SendHooks* hooks, std::string id);

// The action {__action: "sendRequestById", requestId, resultKey}: sends, then merges {requestId,
// statusCode, body, headers, lastRun} under the result key without notifying. A failed send writes
// nothing and is passed on.
QCoro::Task<> runSendRequestByIdAction(QPointer<WorkspaceStore> store, SendHooks* hooks, Json action);

}  // namespace korvane
