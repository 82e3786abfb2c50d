#pragma once
// The gate between a web view's page and the node action handler: a page may ask for an action
// ("pluginAction") only as the document the view loaded, over HTTPS or as the view's inline page
// (web_view_policy.h); what it asks for then runs under the page's origin (origin_gate.h), which
// refuses platform, secure-storage, process, install and delete actions and any change or send of a
// request, however the action is wrapped.

#include "core/json.h"
#include "commands/origin_gate.h"
#include "commands/studio_services.h"
#include "renderer/web_view_policy.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <string>

namespace korvane {

class StudioViewState;

// The web view's "pluginAction" handler. `callerUrl` is the address of the page that called it,
// `webviewNode` the node whose page was loaded. Never fails: every error becomes {ok: false, error}.
QCoro::Task<Json> handlePageAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json arguments,
                                   std::string callerUrl, Json webviewNode);

}  // namespace korvane
