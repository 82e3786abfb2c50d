/*
 * Runs one MCP action against a fresh client: handshake, tool listing and, on request, a single
 * tool call. The steps share the client, which is told the negotiated version during the
 * handshake, and hand JSON to each other; trouble is thrown. The outermost coroutine holds a
 * failure back until the session has been ended.
 */
#include "bridges/mcp_session.h"

#include "core/error.h"

#include <algorithm>
#include <exception>
#include <set>

namespace korvane {

namespace {

bool isAcceptedVersion(const std::string& version) {
  return std::any_of(kMcpAcceptedVersions.begin(), kMcpAcceptedVersions.end(),
                     [&](const char* accepted) { return version == accepted; });
}

bool isAdvertised(const Json& tools, const std::string& name) {
  return std::any_of(tools.begin(), tools.end(), [&](const Json& tool) {
    const Json* toolName = find(tool, "name");
    return toolName && toolName->is_string() && toolName->get<std::string>() == name;
  });
}

// The session's work after the client exists: initialize, list, and the call when asked for.
QCoro::Task<Json> runOnClient(McpClientPtr client, Json action) {
  const Json initialized = co_await initializeMcpSession(client);
  // Fetched for a call as well, since the tool's name is checked against this list before anything
  // is called.
  Json tools = co_await listMcpTools(client);
  if (textOf(action, "operation") != kMcpCallToolOperation) {
    const Json* server = find(initialized, "serverInfo");
    co_return Json{{"ok", true}, {"server", server ? *server : Json()}, {"tools", std::move(tools)}};
  }
  const Json* tool = find(action, "tool");
  if (!tool || !tool->is_string()) throw AppException(kMcpToolNotText);
  const std::string name = tool->get<std::string>();
  if (!isAdvertised(tools, name)) throw AppException(kMcpToolNotAdvertised);
  const Json* arguments = find(action, "arguments");
  if (!arguments || !arguments->is_object()) throw AppException(kMcpArgumentsNotMap);
  Json result = co_await callMcpTool(client, name, *arguments);
  // MCP lets a tool fail inside a successful reply: isError true turns ok to false, yet the result
  // is still returned. A missing or non-boolean flag counts as success.
  const Json* isError = find(result, "isError");
  const bool failed = isError && isError->is_boolean() && isError->get<bool>();
  co_return Json{{"ok", !failed}, {"tool", name}, {"result", std::move(result)}};
}

}  // namespace

QCoro::Task<Json> initializeMcpSession(McpClientPtr client) {
  Json params{{"protocolVersion", kMcpOfferedVersion},
              {"capabilities", Json::object()},
              {"clientInfo", {{"name", kMcpClientName}, {"version", kMcpClientVersion}}}};
  Json result = co_await client->sendMcpRequest(std::string("initialize"), std::move(params));
  // The server may answer with another version than the one offered: 2025-03-26 passes although
  // 2025-11-25 was sent, while one outside the accepted list ends the run.
  const Json* version = find(result, "protocolVersion");
  if (!version || !version->is_string() || !isAcceptedVersion(version->get<std::string>()))
    throw AppException(kMcpUnsupportedVersion);
  client->setProtocolVersion(version->get<std::string>());
  const Json* capabilities = find(result, "capabilities");
  // Only the presence of the key counts, so an empty tools object is enough.
  if (!capabilities || !capabilities->is_object() || !capabilities->contains("tools")) throw AppException(kMcpNoTools);
  // A JSON-RPC notification has no id and gets no reply, hence the message call instead of the
  // request call.
  Json initialized{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
  co_await client->sendMcpMessage(std::move(initialized));
  co_return result;
}

QCoro::Task<Json> listMcpTools(McpClientPtr client) {
  Json tools = Json::array();
  std::set<std::string> seenCursors;
  std::optional<std::string> cursor;
  for (int page = 0; page < kMcpMaxToolPages; ++page) {
    Json params = cursor ? Json{{"cursor", *cursor}} : Json::object();
    const Json result = co_await client->sendMcpRequest(std::string("tools/list"), std::move(params));
    const Json* items = find(result, "tools");
    if (!items || !items->is_array()) throw AppException(kMcpInvalidToolsList);
    for (const Json& item : *items) tools.push_back(item);
    // Counts all pages so far: 1000 tools pass, 1001 throw.
    if (tools.size() > kMcpMaxTools) throw AppException(kMcpTooManyTools);
    const Json* next = find(result, "nextCursor");
    // An absent or empty cursor marks the last page; one that is not text is turned into text
    // first.
    const std::string nextCursor = next ? (next->is_string() ? next->get<std::string>() : textForm(*next)) : "";
    if (nextCursor.empty()) co_return tools;
    // A cursor seen before would send the listing round in circles.
    if (!seenCursors.insert(nextCursor).second) throw AppException(kMcpRepeatedCursor);
    cursor = nextCursor;
  }
  // Reached when the twentieth page still names a new cursor.
  throw AppException(kMcpTooManyPages);
}

QCoro::Task<Json> callMcpTool(McpClientPtr client, std::string tool, Json arguments) {
  Json params{{"name", std::move(tool)}, {"arguments", std::move(arguments)}};
  co_return co_await client->sendMcpRequest(std::string("tools/call"), std::move(params));
}

QCoro::Task<Json> runMcpOperation(Json action, McpLimits limits) {
  const Json* endpoint = find(action, "endpoint");
  if (!endpoint || !endpoint->is_string()) throw AppException(kMcpEndpointNotText);
  const QUrl url(QString::fromStdString(endpoint->get<std::string>()), QUrl::StrictMode);
  McpClientPtr client = initMcpClient(url, limits);

  // C++ allows no co_await inside a catch handler, so the failure is kept here, the session ended
  // below, and the failure thrown again after that.
  std::exception_ptr failure;
  Json outcome;
  try {
    outcome = co_await runOnClient(client, std::move(action));
  } catch (...) {
    failure = std::current_exception();
  }
  co_await client->endMcpSession();
  if (failure) std::rethrow_exception(failure);
  co_return outcome;
}

}  // namespace korvane
