// Listing 1,000 MCP tools over loopback, the whole mcp.run listing: a fresh client, initialize, the
// initialized notification, the tools/list pages and the closing DELETE. The goal is under 200 ms.
// The server is a small one in this process (so its own work is counted too), answering in event
// streams like the SDK's server does: all tools on one page, or ten pages of one hundred.
#include "bench/bench_main.h"
#include "bridges/mcp_session.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace korvane;

// Serves one request per connection: the bytes are gathered until the request is complete,
// answer() builds the reply, and the socket closes. No listing position is kept between
// connections, because the cursor sent by the client carries it. The tools are built in the
// constructor, before the timed loop.
class LoopbackMcpServer : public QTcpServer {
 public:
  explicit LoopbackMcpServer(int pageSize) : pageSize_(pageSize) {
    for (int i = 0; i < 1000; ++i)
      tools_.push_back(Json{{"name", "tool-" + std::to_string(i)},
                            {"description", "Generated tool number " + std::to_string(i)},
                            {"inputSchema", {{"type", "object"}, {"properties", {{"text", {{"type", "string"}}}}}}}});
    // Port 0 lets the system pick a free port, which endpoint() reads back, so listening has to
    // come first.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        // A request can arrive in several pieces, so the handler's captured buffer keeps what came
        // before until the rest is there.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          *buffer += socket->readAll();
          const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
          if (headEnd < 0) return;
          const QByteArray head = buffer->left(headEnd).toLower();
          const qsizetype at = head.indexOf("content-length:");
          // Skips the 15 characters of "content-length:" and reads up to the line end. When it is
          // the last header, head holds no further "\r\n", the computed length turns negative, and
          // mid() then takes everything that remains.
          const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
          if (buffer->size() < headEnd + 4 + length) return;
          socket->write(answer(head.startsWith("delete"), buffer->mid(headEnd + 4, length)));
          socket->disconnectFromHost();
        });
        // Pending sockets are children of the server, so without this they would pile up until it
        // is destroyed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(serverPort()) + "/mcp"; }

 private:
  QByteArray answer(bool isDelete, const QByteArray& body) const {
    if (isDelete) return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const Json message = parseJson(body.toStdString()).value_or(Json::object());
    const std::string method = textOf(message, "method");
    // A JSON-RPC message without an id is a notification: it is acknowledged with an empty 202 and
    // gets no result.
    if (!message.contains("id")) return "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    Json result;
    if (method == "initialize") {
      result = Json{{"protocolVersion", "2025-11-25"},
                    {"capabilities", {{"tools", Json::object()}}},
                    {"serverInfo", {{"name", "bench"}, {"version", "1"}}}};
    } else {
      // The cursor is the index of the next tool as text, "0" when absent. With pages of 100,
      // cursor "900" yields tools 900 to 999; end is then 1000, so no nextCursor is sent and the
      // listing ends.
      const size_t start = std::stoul(textOf(message["params"], "cursor", "0"));
      const size_t end = std::min(tools_.size(), start + static_cast<size_t>(pageSize_));
      result = Json{{"tools", Json(std::vector<Json>(tools_.begin() + start, tools_.begin() + end))}};
      if (end < tools_.size()) result["nextCursor"] = std::to_string(end);
    }
    const QByteArray event = "event: message\ndata: " +
                             QByteArray::fromStdString(dumpCompact(
                                 Json{{"result", result}, {"jsonrpc", "2.0"}, {"id", message["id"]}})) +
                             "\n\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nMcp-Session-Id: bench-session\r\nContent-Length: " +
           QByteArray::number(event.size()) + "\r\nConnection: close\r\n\r\n" + event;
  }

  int pageSize_;
  std::vector<Json> tools_;
};

void BM_McpListThousandTools(benchmark::State& state) {
  state.counters["goal_ms"] = 200;
  LoopbackMcpServer server(static_cast<int>(state.range(0)));
  const Json action{{"endpoint", server.endpoint()}};
  for (auto _ : state) {
    const Json outcome = QCoro::waitFor(runMcpOperation(action));
    // Guards the timing: a listing that stopped after the first page would otherwise pass as a
    // fast one.
    if (listOf(outcome, "tools").size() != 1000) state.SkipWithError("the listing did not hold 1000 tools");
  }
}
BENCHMARK(BM_McpListThousandTools)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
