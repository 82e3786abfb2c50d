#pragma once
// The request hooks of the enabled plugins. Before a send, every plugin that declares `beforeRequest`
// rewrites a copy of the request in plugin order (its answer may be a request or actions for the
// before-request applier), then `{{name}}` placeholders are resolved from the variable map of the
// start of the run. After a send by id or a chained request, every plugin that declares
// `afterResponse` or `onResponse` sees the request and the response and may replace the response or
// answer with actions for the after-response appliers. Each hook is one script on the command worker
// (8 s), strictly in order, with event-loop pauses around it. A hook's outcome counts towards setting
// its own plugin aside; the hooks of a plugin set aside no longer run.

#include "core/json.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <string>

namespace korvane {

class PluginHost;
class PluginBus;
struct InstalledPlugin;

// Log lines and sentences of the hook runs.
inline constexpr const char* kBeforeRequestReturnedPromise =
    "beforeRequest returned a Promise; request hooks must return synchronously.";
inline constexpr const char* kAfterResponseReturnedPromise =
    "afterResponse returned a Promise; response hooks must return synchronously.";
inline constexpr const char* kBeforeRequestNotARequest = "beforeRequest did not return a request.";
inline constexpr const char* kPluginBusUnavailable = "The plugin bus is not available to request hooks.";
// The failure of a run whose hook ran out of time; %1 is the plugin's name, %2 the hook's. The time-out
// counts towards setting that plugin aside (see PluginQuarantine), never the plugin that asked for
// the send, so the sentence is not the worker's time-out text.
inline constexpr const char* kHookRanOutOfTime = "Plugin %1 ran out of time in its %2 hook.";

// The resources that end each hook script.
inline constexpr const char* kBeforeRequestTailResource = ":/plugins/before_request_tail.js";
inline constexpr const char* kAfterResponseTailResource = ":/plugins/after_response_tail.js";

// Log tags of the runs; the plugin id and the details follow them.
inline constexpr const char* kPreRequestHookFailedTag = "PRE-REQUEST HOOK FAILED";
inline constexpr const char* kAfterResponseHookFailedTag = "AFTER-RESPONSE HOOK FAILED";
inline constexpr const char* kPreRequestHookSlowTag = "PRE-REQUEST HOOK SLOW";
inline constexpr const char* kAfterResponseHookSlowTag = "AFTER-RESPONSE HOOK SLOW";

// A hook above this is logged as slow.
inline constexpr int kSlowHookMs = 50;

// What the hook runs use of the application: the host (its store, plugins and rebuilds), the plugin
// bus for bus writes, and how many chained requests the run is nested in.
struct HookServices {
  QPointer<PluginHost> host;
  PluginBus* bus = nullptr;
  int chainDepth = 0;
};

// The plugin is enabled and its source names `beforeRequest` followed by ":" or "=" (a word search:
// a comment that mentions it counts, method shorthand does not).
bool hasBeforeRequestHook(const InstalledPlugin& plugin);

// The prepared copy of the request; the given one is not changed. Failures of a hook, of its answer
// or of the applier end the run and are passed on; a hook answering with a Promise is logged as
// failed and leaves the request as it was.
QCoro::Task<RequestRecord> runBeforeRequestHooks(HookServices services, RequestRecord request);

// Writes lastResponseBody and lastResponse, runs the hooks and returns the response as they left it.
// A hook answering with a Promise is logged as failed and leaves the response as it was.
QCoro::Task<ResponseRecord> runAfterResponseHooks(HookServices services, RequestRecord request,
                                                  ResponseRecord response);

// Lets one step of an event loop pass (a zero-delay timer), so input and painting go on.
QCoro::Task<> yieldToEventLoop();

}  // namespace korvane
