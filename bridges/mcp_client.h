#pragma once
// The MCP client's transport: JSON-RPC 2.0 messages to one MCP server over the Streamable HTTP
// transport. Every message is one POST to the endpoint; a request's reply comes back as a JSON body
// or in a stream of server-sent events; a session the server opened is ended with a DELETE. A client
// serves one operation: it is made for an endpoint, sends a handful of messages one after another
// and is ended. Every failure raises one of the fixed sentences below (or the underlying network,
// UTF-8 or JSON error).

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

inline constexpr const char* kMcpEndpointRefused =
    "Use HTTPS, or HTTP on localhost, without credentials, query parameters or fragments.";
inline constexpr const char* kMcpRequestTooLarge = "MCP request exceeds 512 KiB.";
inline constexpr const char* kMcpAccessDenied =
    "MCP access denied. This client currently supports servers without authentication.";
inline constexpr const char* kMcpHttpStatusPrefix = "MCP HTTP ";  // + status + "."
inline constexpr const char* kMcpNotificationRefused = "MCP notification was not accepted.";
inline constexpr const char* kMcpUnsupportedContentType = "Unsupported MCP response content type.";
inline constexpr const char* kMcpResponseTooLarge = "MCP response exceeds 2 MiB.";
inline constexpr const char* kMcpServerRequest = "Server-to-client requests are unsupported.";
inline constexpr const char* kMcpStreamEnded = "SSE stream ended before the MCP reply.";
inline constexpr const char* kMcpReplyMismatch = "MCP response did not match the request.";
inline constexpr const char* kMcpTimedOut = "MCP request timed out.";
inline constexpr const char* kMcpProtocolError = "MCP returned a protocol error.";
inline constexpr const char* kMcpInvalidResponse = "Invalid MCP response.";
// Failures of the underlying bytes; the caller shows its own status in their place.
inline constexpr const char* kMcpReplyNotUtf8 = "MCP response is not valid UTF-8.";
inline constexpr const char* kMcpEventNotJson = "MCP event data is not valid JSON.";
// A reply is refused before it is parsed when it nests deeper than this: the outcome is copied into the
// plugin data, handed to plugins and dumped, each of which walks it recursively, and a value thousands of
// levels deep overflows the stack on the way. Far deeper than any tool result or listing.
inline constexpr std::size_t kMaxMcpReplyNesting = 512;
inline constexpr const char* kMcpReplyTooDeep = "MCP response nests deeper than 512 levels.";
inline constexpr const char* kMcpClientClosed = "MCP client is closed.";

// "MCP HTTP <status>."
std::string mcpHttpStatusSentence(int status);

struct McpLimits {
  qint64 requestBytes = 524288;                   // the encoded message
  qint64 replyBytes = 2097152;                    // the reply body, counted as it arrives
  std::chrono::milliseconds exchange{30000};      // send, status and the whole reply
  std::chrono::milliseconds closeResponse{2000};  // the closing DELETE's response
  std::chrono::milliseconds closeBody{2000};      // then its body, read and discarded
};

// Counts the bytes of one reply as they arrive; a reply larger than the cap fails.
class McpReplyCounter {
 public:
  explicit McpReplyCounter(qint64 cap) : cap_(cap) {}
  // Returns the same chunk; throws kMcpResponseTooLarge once the running total passes the cap.
  const QByteArray& countMcpReplyBytes(const QByteArray& chunk);

 private:
  qint64 cap_;
  qint64 total_ = 0;
};

// The reply object of `text` when it is a JSON-RPC 2.0 object carrying the expected id; throws
// kMcpReplyMismatch otherwise. Ids compare as JSON values: "1" is not 1.
Json decodeMcpReply(const QString& text, const Json& expectedId);

// True when the endpoint may be used: https, or http on localhost, 127.0.0.1 or ::1; a host; no user
// information, query or fragment.
bool mcpEndpointAllowed(const QUrl& endpoint);

class McpClient {
 public:
  McpClient(QUrl endpoint, McpLimits limits);

  // The reply's `result` object for a request of `method` with `params`.
  QCoro::Task<Json> sendMcpRequest(std::string method, Json params);
  // postMcpMessage within the exchange limit; when the limit passes the client is closed and the
  // message fails with kMcpTimedOut. None for a notification.
  QCoro::Task<std::optional<Json>> sendMcpMessage(Json message);
  // Ends the session the server opened (when it gave an id) and closes the client. Never fails.
  QCoro::Task<> endMcpSession();

  const QUrl& endpoint() const { return endpoint_; }
  const std::optional<std::string>& sessionId() const { return sessionId_; }
  const std::optional<std::string>& protocolVersion() const { return protocolVersion_; }
  void setProtocolVersion(std::string version) { protocolVersion_ = std::move(version); }
  long long lastId() const { return lastId_; }
  bool closed() const { return closed_; }

 private:
  QCoro::Task<std::optional<Json>> postMcpMessage(Json message);

  QUrl endpoint_;
  McpLimits limits_;
  std::optional<std::string> sessionId_;
  std::optional<std::string> protocolVersion_;
  long long lastId_ = 0;
  bool closed_ = false;
};

using McpClientPtr = std::shared_ptr<McpClient>;

// A client for the endpoint; throws kMcpEndpointRefused when the endpoint policy refuses it.
McpClientPtr initMcpClient(const QUrl& endpoint, McpLimits limits = {});

}  // namespace korvane
