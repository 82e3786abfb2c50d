#pragma once
// The node action handler: what an action map of a UI node does (a button's action, a node modal's
// buttons, a dropdown change, tree tiles, a web page's "pluginAction" call). Device and platform
// actions run directly, the node's validation rules (node_action_validation.h) are checked, a few actions are applied here and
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

// What the handler did with an action, for callers that answer someone (the web page).
enum class NodeActionOutcome { done, validationFailed };
// The outcome with the messages of the `validate` rules that stopped the action, if any.
struct NodeActionReport {
  NodeActionOutcome outcome = NodeActionOutcome::done;
  std::vector<std::string> validationErrors;
};

QCoro::Task<NodeActionOutcome> handleNodeAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json action,
                                                std::optional<DialogHandle> dialog = std::nullopt,
                                                bool closeAfter = false);
// The handler without a dialog, answering why the action did not run (the page action gate's entry).
QCoro::Task<NodeActionReport> runNodeActionReporting(StudioServicesPtr services, QPointer<StudioViewState> view,
                                                     Json action);
// Runs each map of the list in order; only the last position closes the dialog (with closeAfter).
QCoro::Task<> runNodeActionList(StudioServicesPtr services, QPointer<StudioViewState> view, Json list,
                                std::optional<DialogHandle> dialog, bool closeAfter);

// A dropdown's change handler: writes the value to its bind, then runs the change command or the
// `onChange` action map through the node action handler.
QCoro::Task<> handleDropdownChange(StudioServicesPtr services, QPointer<StudioViewState> view, Json node,
                                   std::string bind, std::optional<std::string> value);
// The compact key-value table's JSON button: runs the command straight away (not queued) and applies
// a map or list answer.
QCoro::Task<> runTableCommand(StudioServicesPtr services, QPointer<StudioViewState> view,
                              std::optional<std::string> command, Json payload);

}  // namespace korvane
