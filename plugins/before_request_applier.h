#pragma once
// The actions a beforeRequest hook may answer with: plugin data and bus writes, a replacement of the
// working request, and the pre-request handshake, a request sent first (to fetch a token, say) whose
// result is kept under a plugin data key and copied into the plugin's variables and into the headers,
// body or URL of the request being prepared.

#include "core/json.h"
#include "plugins/request_hooks.h"
#include "requests/http_variables.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace korvane {

inline constexpr const char* kHandshakeRequestName = "Pre-request Handshake";
inline constexpr const char* kPluginDataEnvelopeKey = "__pluginDataEnvelope";
// The debug line written after every handshake; secret header values are masked in it.
inline constexpr const char* kApplyHeadersLogPrefix = "PRE-REQUEST APPLY HEADERS: ";

// One before-request run as its applier sees it: the working request it changes and the variable map
// of the start of the run.
struct BeforeRequestRun {
  HookServices services;
  RequestRecord working;
  std::shared_ptr<const RequestVariables> variables;
};

// Applies one action map answered by the hook of `pluginId`; each item of a "multi" is awaited in
// turn. Send and bus failures are passed on.
QCoro::Task<> applyHookActions(std::shared_ptr<BeforeRequestRun> run, Json action, std::string pluginId);

// Sends the handshake with its placeholders resolved from the run's variables (no cURL history).
QCoro::Task<ResponseRecord> sendHandshakeRequest(std::shared_ptr<BeforeRequestRun> run, RequestRecord request);

// "statusCode" and "body" directly; any other path walks maps one "." segment at a time. Null when a
// segment is missing.
Json extractByPath(const Json& result, const std::string& path);

// The action name with the before-request aliases resolved ("storage.set" -> "setPluginData", ...).
std::string canonicalHookActionName(const std::string& name);

}  // namespace korvane
