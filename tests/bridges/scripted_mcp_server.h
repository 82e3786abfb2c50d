#pragma once
// An MCP server scripted per JSON-RPC method on the local HTTP server, for the replies the SDK server
// never sends (bad statuses, content types, oversized or malformed bodies, server requests, repeated
// cursors). By default it behaves: initialize opens session "session-1", the initialized notification
// is accepted with 202, tools/list has one tool, tools/call answers an empty content list, and the
// closing DELETE answers 200.

#include "core/json.h"
#include "support/local_http_server.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane::test {

class ScriptedMcpServer {
 public:
  using Reply = std::function<HttpRoute(const Json& message)>;

  ScriptedMcpServer() {
    answer("initialize", [](const Json& m) {
      HttpRoute route = result(m, Json{{"protocolVersion", "2025-11-25"},
                                       {"capabilities", {{"tools", Json::object()}}},
                                       {"serverInfo", {{"name", "scripted"}, {"version", "1"}}}});
      route.headers.append(qMakePair(QByteArray("Mcp-Session-Id"), QByteArray("session-1")));
      return route;
    });
    answer("notifications/initialized", [](const Json&) {
      HttpRoute route;
      route.status = 202;
      return route;
    });
    answer("tools/list", [](const Json& m) { return result(m, Json{{"tools", Json::array({Json{{"name", "echo"}}})}}); });
    answer("tools/call", [](const Json& m) { return result(m, Json{{"content", Json::array()}}); });
    answer("DELETE", [](const Json&) { return HttpRoute{}; });
    http.handle("/mcp", [this](const ReceivedRequest& request) {
      const Json message = parseJson(request.body.toStdString()).value_or(Json::object());
      const std::string key = request.method == "POST" ? textOf(message, "method") : request.method.toStdString();
      auto it = replies_.find(key);
      if (it == replies_.end()) {
        HttpRoute missing;
        missing.status = 404;
        return missing;
      }
      return it->second(message);
    });
  }

  QString endpoint() const { return http.url("/mcp"); }

  // Replaces the answer to a JSON-RPC method ("DELETE" for the closing request).
  void answer(const std::string& method, Reply reply) { replies_[method] = std::move(reply); }

  // "POST <method>" or "DELETE", one per request received, in order.
  std::vector<std::string> exchanges() const {
    std::vector<std::string> out;
    for (const ReceivedRequest& request : http.requests()) {
      if (request.method != "POST") {
        out.push_back(request.method.toStdString());
        continue;
      }
      const Json message = parseJson(request.body.toStdString()).value_or(Json::object());
      out.push_back("POST " + textOf(message, "method"));
    }
    return out;
  }

  // A JSON body answering the message with a result.
  static HttpRoute result(const Json& message, Json value) {
    return json(Json{{"jsonrpc", "2.0"}, {"id", message.value("id", Json())}, {"result", std::move(value)}});
  }
  static HttpRoute json(const Json& body) {
    HttpRoute route;
    route.headers = {{"Content-Type", "application/json"}};
    route.body = QByteArray::fromStdString(dumpCompact(body));
    return route;
  }
  // An event stream with exactly these bytes.
  static HttpRoute events(QByteArray body) {
    HttpRoute route;
    route.headers = {{"Content-Type", "text/event-stream"}};
    route.body = std::move(body);
    return route;
  }
  // The reply object answering a message, as compact JSON text.
  static QByteArray replyText(const Json& message, Json value) {
    return QByteArray::fromStdString(
        dumpCompact(Json{{"jsonrpc", "2.0"}, {"id", message.value("id", Json())}, {"result", std::move(value)}}));
  }

  LocalHttpServer http;

 private:
  std::map<std::string, Reply> replies_;
};

}  // namespace korvane::test
