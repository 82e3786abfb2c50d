#pragma once
// The `mcp.run` action of one studio view: lists the tools of the MCP server a plugin names or, once
// the user has confirmed the exact arguments in a dialog, calls one of them. The outcome lands in the
// runtime-only plugin data entry `mcpClientSession`, which is never saved. One run per view at a
// time: an action arriving while one runs (its dialog included) is dropped.

#include "core/json.h"
#include "commands/action_families.h"
#include "commands/message_dialogs.h"
#include "bridges/mcp_client.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

namespace korvane {

class PluginHost;
class StudioViewAccess;

inline constexpr const char* kMcpSessionEntry = "mcpClientSession";
inline constexpr const char* kMcpCompletedStatus = "MCP operation completed";
inline constexpr const char* kMcpToolErrorStatus = "MCP tool returned an error";
inline constexpr const char* kMcpFailedStatus =
    "MCP operation failed. Check the endpoint, server, tool name and JSON arguments.";

// The log line of a failed run: the failure's own text, which plugins never see.
inline constexpr const char* kMcpFailureLogPrefix = "MCP operation failed: ";
inline constexpr const char* kMcpConfirmTitlePrefix = "Run MCP tool ";  // + tool + "?"
inline constexpr const char* kMcpConfirmServerPrefix = "Server: ";
inline constexpr const char* kMcpConfirmWarning =
    "This tool may change data on the server. Only these arguments will be sent:";
// Longer arguments are shown cut, followed by mcpArgumentsCutNote.
inline constexpr qsizetype kMcpConfirmShownArgumentUnits = 4000;
inline std::string mcpArgumentsCutNote(long long leftOut) {
  return "(" + std::to_string(leftOut) + " more characters of the arguments are not shown; all of them will be sent.)";
}
inline constexpr const char* kMcpCancelButton = "Cancel";
inline constexpr const char* kMcpRunToolButton = "Run tool";

// The confirmation for a "callTool" action: title, the server and the arguments as compact JSON in a
// scrollable text, and the buttons "Cancel" and "Run tool".
NodeModalSetup buildMcpToolConfirmDialog(const Json& action);

// Shows the confirmation; true only when "Run tool" was chosen. No dialogs, or a dismissed one, is no.
QCoro::Task<bool> confirmMcpToolCall(std::shared_ptr<DialogService> dialogs, Json action);

class McpActionRunner final : public McpActions {
 public:
  McpActionRunner(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host, McpLimits limits = {});

  QCoro::Task<> runMcpAction(Json action) override;
  // `mcpOperationRunning` of the view.
  bool running() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvane
