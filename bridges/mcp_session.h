#pragma once
// An MCP session as the `mcp.run` action runs it: a fresh client for the endpoint the plugin names,
// initialized, its tools listed page by page, optionally one tool called, and the session always
// ended. The outcome is a map the action stores for the plugin; failures carry fixed sentences.

#include "core/json.h"
#include "bridges/mcp_client.h"

#include <QCoro/QCoroTask>

#include <array>
#include <string>

namespace korvane {

inline constexpr const char* kMcpUnsupportedVersion = "Server selected an unsupported MCP protocol version.";
inline constexpr const char* kMcpNoTools = "Server does not advertise MCP tools.";
inline constexpr const char* kMcpInvalidToolsList = "Invalid tools/list reply.";
inline constexpr const char* kMcpTooManyTools = "Too many MCP tools.";
inline constexpr const char* kMcpRepeatedCursor = "Repeated MCP pagination cursor.";
inline constexpr const char* kMcpTooManyPages = "MCP tool pagination exceeds 20 pages.";
inline constexpr const char* kMcpToolNotAdvertised = "Tool is not advertised by this server.";
// Action maps the run cannot use; the action shows its own status in their place.
inline constexpr const char* kMcpEndpointNotText = "MCP endpoint must be text.";
inline constexpr const char* kMcpToolNotText = "MCP tool name must be text.";
inline constexpr const char* kMcpArgumentsNotMap = "MCP tool arguments must be an object.";

inline constexpr std::array<const char*, 3> kMcpAcceptedVersions = {"2025-03-26", "2025-06-18", "2025-11-25"};
inline constexpr const char* kMcpOfferedVersion = "2025-11-25";
inline constexpr const char* kMcpClientName = "korvane-desktop";
inline constexpr const char* kMcpClientVersion = "1.0.0";
inline constexpr int kMcpMaxToolPages = 20;
inline constexpr std::size_t kMcpMaxTools = 1000;

inline constexpr const char* kMcpCallToolOperation = "callTool";

// Sends initialize, checks the version and the tools capability, stores the version on the client
// and sends the initialized notification. Returns the initialize result.
QCoro::Task<Json> initializeMcpSession(McpClientPtr client);
// Every tool of every tools/list page, in order.
QCoro::Task<Json> listMcpTools(McpClientPtr client);
// The tools/call result, unchanged.
QCoro::Task<Json> callMcpTool(McpClientPtr client, std::string tool, Json arguments);

// The outcome of one `mcp.run` action: the listing {ok, server, tools} or, for "callTool", the call
// {ok, tool, result}. The session is ended before the outcome or the failure comes back.
QCoro::Task<Json> runMcpOperation(Json action, McpLimits limits = {});

}  // namespace korvane
