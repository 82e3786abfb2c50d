#pragma once
// The node action handler: what an action map of a UI node does (a button's action, a node modal's
// buttons, a dropdown change, tree tiles, a web page's "pluginAction" call). Device and platform
// actions run directly, the node's validation rules are checked, a few actions are applied here and
// everything else runs as a command whose answer goes to the plugin action dispatcher.

#include "core/json.h"
#include "commands/message_dialogs.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

inline constexpr const char* kSetPluginDataNeedsKey = "setPluginData requires a key";
inline constexpr const char* kValidationFailedTitle = "Validation failed";
inline constexpr const char* kPageActionNeedsMap = "pluginAction expects an action map";
inline constexpr const char* kPageOriginRefused = "This page may not run actions: it is not the page the view loaded.";
inline constexpr const char* kPageActionRefused = "This action cannot be run from a web page.";
// The base address under which a web view's inline `html` is loaded.
inline constexpr const char* kInlineWebPageBaseUrl = "https://korvane.local/";

// The messages of the failed `validate` rules of an action map, in rule order (empty: it may run).
std::vector<std::string> nodeActionValidationErrors(const WorkspaceStore* store, const Json& action);
// Checks the rules; when one fails, shows the "Validation failed" dialog, waits until it closes and
// answers false.
QCoro::Task<bool> validateNodeAction(StudioServicesPtr services, Json action);

// What the handler did with an action, for callers that answer someone (the web page).
enum class NodeActionOutcome { done, validationFailed };

QCoro::Task<NodeActionOutcome> handleNodeAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json action,
                                                std::optional<DialogHandle> dialog = std::nullopt,
                                                bool closeAfter = false);
// Runs each map of the list in order; only the last position closes the dialog (with closeAfter).
QCoro::Task<> runNodeActionList(StudioServicesPtr services, QPointer<StudioViewState> view, Json list,
                                std::optional<DialogHandle> dialog, bool closeAfter);

// The web view's "pluginAction" handler. `callerUrl` is the address of the page that called it,
// `webviewNode` the node whose page was loaded. Never fails: every error becomes {ok: false, error}.
QCoro::Task<Json> handlePageAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json arguments,
                                   std::string callerUrl, Json webviewNode);
// Whether an action map (or any action nested in it) names a platform, secure-storage, process,
// install or delete action, which a web page may not run.
bool isRefusedPageAction(const Json& action);

// A dropdown's change handler: writes the value to its bind, then runs the change command or the
// `onChange` action map through the node action handler.
QCoro::Task<> handleDropdownChange(StudioServicesPtr services, QPointer<StudioViewState> view, Json node,
                                   std::string bind, std::optional<std::string> value);
// The compact key-value table's JSON button: runs the command straight away (not queued) and applies
// a map or list answer.
QCoro::Task<> runTableCommand(StudioServicesPtr services, QPointer<StudioViewState> view,
                              std::optional<std::string> command, Json payload);

// Gives every studio view's services this handler and the bound-value writer; idempotent.
void installNodeActions();

}  // namespace korvane
