#include "bridges/mcp_client.h"

#include "core/error.h"
#include "core/json_nesting.h"
#include "bridges/mcp_event_stream.h"
#include "bridges/mcp_http_stream.h"
#include "requests/http_exchange.h"

#include <QStringDecoder>

#include <stdexcept>

namespace korvane {

namespace {

constexpr const char* kJsonContentType = "application/json";
constexpr const char* kEventStreamType = "text/event-stream";
constexpr const char* kAcceptBoth = "application/json, text/event-stream";

// Strict UTF-8 over a reply that arrives in chunks: a sequence cut at the end of a chunk waits for
// the next; malformed bytes, or a sequence still open when the reply ends, fail it.
class Utf8Pieces {
 public:
  QString decode(const QByteArray& chunk) {
    pending_ += chunk;
    const qsizetype complete = completePrefix(pending_);
    QString text = decodeStrict(pending_.left(complete));
    pending_.remove(0, complete);
    return text;
  }
  void finish() const {
    if (!pending_.isEmpty()) throw std::runtime_error(kMcpReplyNotUtf8);
  }

 private:
  static QString decodeStrict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw std::runtime_error(kMcpReplyNotUtf8);
    return text;
  }
  // The length of the bytes that end on a whole sequence; at most three bytes of an open one remain.
  static qsizetype completePrefix(const QByteArray& bytes) {
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
      const auto c = static_cast<unsigned char>(bytes[n - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return length > back ? n - back : n;
    }
    return n;
  }

  QByteArray pending_;
};

bool isNotification(const Json& message) { return !message.contains("id"); }

// Closes the exchange on every way out of the coroutine that owns it.
struct StreamRelease {
  QPointer<McpHttpStream> stream;
  ~StreamRelease() { releaseStream(stream); }
};

// What one event of the stream means for the request with `id`: the reply (returned), something to
// skip (nothing), or a request from the server (fails).
// The reply text parsed, refused first when it nests too deep to be handled safely afterwards.
std::optional<Json> parseMcpText(const std::string& text) {
  if (jsonTextNestsDeeperThan(text, kMaxMcpReplyNesting)) throw AppException(kMcpReplyTooDeep);
  return parseJson(text);
}

std::optional<Json> replyInEvent(const QString& data, const Json& id) {
  const std::optional<Json> value = parseMcpText(data.toStdString());
  if (!value) throw std::runtime_error(kMcpEventNotJson);
  if (!value->is_object()) return std::nullopt;
  const Json* eventId = find(*value, "id");
  if (!eventId) return std::nullopt;  // a notification from the server
  if (*eventId == id) return decodeMcpReply(data, id);
  if (value->contains("method")) throw AppException(kMcpServerRequest);
  return std::nullopt;  // a reply to something else
}

}  // namespace

std::string mcpHttpStatusSentence(int status) { return kMcpHttpStatusPrefix + std::to_string(status) + "."; }

const QByteArray& McpReplyCounter::countMcpReplyBytes(const QByteArray& chunk) {
  total_ += chunk.size();
  if (total_ > cap_) throw AppException(kMcpResponseTooLarge);
  return chunk;
}

Json decodeMcpReply(const QString& text, const Json& expectedId) {
  const std::optional<Json> value = parseMcpText(text.toStdString());
  const Json* version = value ? find(*value, "jsonrpc") : nullptr;
  const Json* id = value ? find(*value, "id") : nullptr;
  if (!version || *version != "2.0" || !id || *id != expectedId) throw AppException(kMcpReplyMismatch);
  return *value;
}

bool mcpEndpointAllowed(const QUrl& endpoint) {
  if (!endpoint.isValid() || endpoint.host().isEmpty()) return false;
  if (!endpoint.userInfo().isEmpty() || endpoint.hasQuery() || endpoint.hasFragment()) return false;
  const QString scheme = endpoint.scheme();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = endpoint.host();
  return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

McpClientPtr initMcpClient(const QUrl& endpoint, McpLimits limits) {
  if (!mcpEndpointAllowed(endpoint)) throw AppException(kMcpEndpointRefused);
  return std::make_shared<McpClient>(endpoint, limits);
}

McpClient::McpClient(QUrl endpoint, McpLimits limits) : endpoint_(std::move(endpoint)), limits_(limits) {}

QCoro::Task<Json> McpClient::sendMcpRequest(std::string method, Json params) {
  const long long id = ++lastId_;
  Json request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
  const std::optional<Json> reply = co_await sendMcpMessage(std::move(request));
  if (!reply) throw AppException(kMcpInvalidResponse);
  if (const Json* error = find(*reply, "error"); error && !error->is_null()) throw AppException(kMcpProtocolError);
  const Json* result = find(*reply, "result");
  if (!reply->contains("id") || (*reply)["id"] != Json(id) || !result || !result->is_object())
    throw AppException(kMcpInvalidResponse);
  co_return *result;
}

QCoro::Task<std::optional<Json>> McpClient::sendMcpMessage(Json message) {
  // The exchange's own deadline stands for the limit: when it passes, the stream fails with the
  // time-out sentence and the client is closed for good.
  try {
    co_return co_await postMcpMessage(std::move(message));
  } catch (const AppException& error) {
    if (error.sentence() == kMcpTimedOut) closed_ = true;
    throw;
  }
}

QCoro::Task<std::optional<Json>> McpClient::postMcpMessage(Json message) {
  if (closed_) throw std::runtime_error(kMcpClientClosed);
  const std::string text = dumpCompact(message);
  if (static_cast<qint64>(text.size()) > limits_.requestBytes) throw AppException(kMcpRequestTooLarge);

  PreparedRequest request;
  request.method = "POST";
  request.url = endpoint_;
  request.headers = Json{{"Content-Type", kJsonContentType}, {"Accept", kAcceptBoth}};
  if (sessionId_) request.headers["Mcp-Session-Id"] = *sessionId_;
  if (protocolVersion_) request.headers["MCP-Protocol-Version"] = *protocolVersion_;
  request.body = QByteArray::fromStdString(text);
  request.hasBody = true;

  QPointer<McpHttpStream> stream = new McpHttpStream(std::move(request), kMcpTimedOut);
  StreamRelease release{stream};
  stream->start(limits_.exchange);
  co_await awaitHead(stream);

  const int status = stream->status();
  if (status == 401 || status == 403) throw AppException(kMcpAccessDenied);
  if (status < 200 || status > 299) throw AppException(mcpHttpStatusSentence(status));
  const Json headers = stream->headers();
  if (textOf(message, "method") == "initialize") {
    const Json* session = find(headers, "mcp-session-id");
    sessionId_ = session && session->is_string() ? std::optional<std::string>(session->get<std::string>()) : std::nullopt;
  }

  if (isNotification(message)) {
    if (status != 202) throw AppException(kMcpNotificationRefused);
    // Accepted: whatever body comes is read and dropped, within the exchange's limit.
    while (stream && !stream->bodyEnded()) {
      stream->takeBody();
      stream->rethrowFailure();
      if (!stream->bodyEnded()) co_await nextProgress(stream);
    }
    co_return std::nullopt;
  }

  const std::string contentType = textOf(headers, "content-type");
  const bool events = contentType.starts_with(kEventStreamType);
  if (!events && !contentType.starts_with(kJsonContentType)) throw AppException(kMcpUnsupportedContentType);

  const Json id = message.value("id", Json());
  McpReplyCounter counter(limits_.replyBytes);
  Utf8Pieces utf8;
  McpEventStream eventStream;
  QString jsonText;
  for (;;) {
    if (!stream) throw AppException(kMcpStreamEnded);
    const bool ended = stream->bodyEnded();
    const QString text = utf8.decode(counter.countMcpReplyBytes(stream->takeBody()));
    if (events) {
      for (const QString& data : eventStream.feed(text))
        if (std::optional<Json> reply = replyInEvent(data, id)) co_return reply;
    } else {
      jsonText += text;
    }
    stream->rethrowFailure();
    if (ended) break;
    co_await nextProgress(stream);
  }
  utf8.finish();
  if (events) throw AppException(kMcpStreamEnded);
  co_return decodeMcpReply(jsonText, id);
}

QCoro::Task<> McpClient::endMcpSession() {
  if (closed_) co_return;
  closed_ = true;
  if (!sessionId_) co_return;

  PreparedRequest request;
  request.method = "DELETE";
  request.url = endpoint_;
  request.headers = Json{{"Mcp-Session-Id", *sessionId_}};
  if (protocolVersion_) request.headers["MCP-Protocol-Version"] = *protocolVersion_;

  QPointer<McpHttpStream> stream = new McpHttpStream(std::move(request), kMcpTimedOut);
  StreamRelease release{stream};
  stream->start(limits_.closeResponse);
  // Whatever happens here is of no consequence: the session is over either way.
  while (stream && !stream->headReady() && !stream->failed()) co_await nextProgress(stream);
  if (!stream || stream->failed()) co_return;
  stream->restartDeadline(limits_.closeBody);
  while (stream && !stream->bodyEnded() && !stream->failed()) {
    stream->takeBody();
    co_await nextProgress(stream);
  }
}

}  // namespace korvane
