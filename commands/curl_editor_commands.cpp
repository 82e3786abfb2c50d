/*
 * Builds the two callbacks a cURL editor runs with: one sends the typed text to a plugin command
 * and returns the parsed object, the other hands such an object to the view's action dispatcher.
 * Both hold the view weakly, so they may be called after it is gone.
 */
#include "commands/curl_editor_commands.h"

#include "commands/runtime_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "core/error.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

#include <QPointer>

namespace korvane {
namespace {

QCoro::Task<Json> parseCurlViaPlugin(QPointer<StudioViewState> view, std::string text) {
  if (!view) throw AppException(kCurlParserUnavailable);
  StudioServicesPtr services = studioServicesOf(*view);
  Json source = Json::object();
  source["source"] = std::move(text);
  Json args = Json::object();
  args["payload"] = std::move(source);
  Json result = co_await services->host->executeCommand(kCurlParseCommand, std::move(args));
  // An array, a string or null counts as no parser, so the caller gets either an object or an
  // exception.
  if (!result.is_object()) throw AppException(kCurlParserUnavailable);
  co_return result;
}

// Applies the answer only while the editor's request is still the active one.
QCoro::Task<> applyParsedCurl(QPointer<StudioViewState> view, std::string requestId, Json result) {
  // A closed view or a missing store drops the answer without an error.
  if (!view || !view->store()) co_return;
  const WorkspaceStore& store = *view->store();
  if (!store.activeRequest || store.activeRequest->id != requestId) co_return;
  co_await dispatchRuntimeAction(studioServicesOf(*view), std::move(result));
}

}  // namespace

CurlEditorCallbacks curlEditorCallbacks(StudioViewState& view, std::string requestId) {
  QPointer<StudioViewState> guarded(&view);
  return {[guarded](std::string text) { return parseCurlViaPlugin(guarded, std::move(text)); },
          [guarded, requestId](Json result) { return applyParsedCurl(guarded, requestId, std::move(result)); }};
}

}  // namespace korvane
