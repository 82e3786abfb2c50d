#pragma once
// The gate between a web view's page and the node action handler: a page may ask for an action
// ("pluginAction") only as the document the view loaded, over HTTPS or as the view's inline page
// (web_view_policy.h), and never for platform, secure-storage, process, install or delete actions.

#include "core/json.h"
#include "commands/studio_services.h"
#include "renderer/web_view_policy.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <string>

namespace korvane {

class StudioViewState;

inline constexpr const char* kPageActionRefused = "This action cannot be run from a web page.";

// The web view's "pluginAction" handler. `callerUrl` is the address of the page that called it,
// `webviewNode` the node whose page was loaded. Never fails: every error becomes {ok: false, error}.
QCoro::Task<Json> handlePageAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json arguments,
                                   std::string callerUrl, Json webviewNode);
// Whether an action map (or any action nested in it) names a platform, secure-storage, process,
// install or delete action, which a web page may not run.
bool isRefusedPageAction(const Json& action);

}  // namespace korvane
