// The MCP transport against scripted replies: the endpoint policy, every failure sentence, the reply
// forms that are read alike, the request and reply size limits, the session headers and the closing
// DELETE, and the time limits of an exchange and of the DELETE.
#include "core/error.h"
#include "bridges/mcp_client.h"
#include "bridges/mcp_event_stream.h"
#include "bridges/scripted_mcp_server.h"
#include "support/wait_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// What a task raised, or "" when it completed.
template <typename T>
std::string failureOf(QCoro::Task<T> task) {
  try {
    waitForTask(std::move(task));
  } catch (const TaskTimedOut&) {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

McpClientPtr clientFor(const ScriptedMcpServer& server, McpLimits limits = {}) {
  return initMcpClient(QUrl(server.endpoint()), limits);
}

HttpRoute withStatus(int status) {
  HttpRoute route;
  route.status = status;
  route.headers = {{"Content-Type", "application/json"}};
  route.body = "{}";
  return route;
}

HttpRoute withContentType(const Json& message, const QByteArray& type) {
  HttpRoute route = ScriptedMcpServer::result(message, Json::object());
  route.headers = {{"Content-Type", type}};
  return route;
}

}  // namespace

TEST(McpEndpointPolicy, AllowsHttpsAndLocalHttpOnlyWithoutCredentialsQueryOrFragment) {
  struct Case {
    const char* endpoint;
    bool allowed;
  };
  const Case cases[] = {
      {"https://mcp.example.com/mcp", true},
      {"https://mcp.example.com:8443/a/b", true},
      {"http://localhost:3000/mcp", true},
      {"http://127.0.0.1:9/mcp", true},
      {"http://[::1]:8080/mcp", true},
      {"http://LOCALHOST/mcp", true},  // host names compare without case
      {"http://example.com/mcp", false},
      {"http://127.0.0.2/mcp", false},
      {"http://localhost.example.com/mcp", false},
      {"https://user:secret@mcp.example.com/mcp", false},
      {"https://user@mcp.example.com/mcp", false},
      {"https://mcp.example.com/mcp?token=1", false},
      {"https://mcp.example.com/mcp?", false},
      {"https://mcp.example.com/mcp#part", false},
      {"ftp://mcp.example.com/mcp", false},
      {"https:///mcp", false},
      {"mcp.example.com/mcp", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const QUrl url(QString::fromUtf8(c.endpoint), QUrl::StrictMode);
    EXPECT_EQ(mcpEndpointAllowed(url), c.allowed) << c.endpoint;
    if (!c.allowed) {
      try {
        initMcpClient(url);
        ADD_FAILURE() << c.endpoint;
      } catch (const AppException& error) {
        EXPECT_EQ(error.sentence(), kMcpEndpointRefused);
      }
    }
  }
}

TEST(McpTransport, EveryFailureCarriesItsSentence) {
  struct Case {
    const char* name;
    ScriptedMcpServer::Reply reply;
    std::string sentence;
    bool notification = false;
  };
  const QByteArray bigBody(2097153, ' ');
  const Case cases[] = {
      {"401", [](const Json&) { return withStatus(401); }, kMcpAccessDenied},
      {"403", [](const Json&) { return withStatus(403); }, kMcpAccessDenied},
      {"500", [](const Json&) { return withStatus(500); }, "MCP HTTP 500."},
      {"404", [](const Json&) { return withStatus(404); }, "MCP HTTP 404."},
      {"redirect is not followed",
       [](const Json&) {
         HttpRoute route = withStatus(302);
         route.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere")));
         return route;
       },
       "MCP HTTP 302."},
      {"plain text", [](const Json& m) { return withContentType(m, "text/plain"); }, kMcpUnsupportedContentType},
      {"json in capitals", [](const Json& m) { return withContentType(m, "Application/JSON"); },
       kMcpUnsupportedContentType},
      {"no content type",
       [](const Json& m) {
         HttpRoute route = ScriptedMcpServer::result(m, Json::object());
         route.headers.clear();
         return route;
       },
       kMcpUnsupportedContentType},
      {"server request in the stream",
       [](const Json&) {
         return ScriptedMcpServer::events(
             "data: {\"jsonrpc\":\"2.0\",\"id\":77,\"method\":\"sampling/createMessage\",\"params\":{}}\n\n");
       },
       kMcpServerRequest},
      {"stream closes without the blank line after the reply",
       [](const Json& m) { return ScriptedMcpServer::events("data: " + ScriptedMcpServer::replyText(m, {}) + "\n"); },
       kMcpStreamEnded},
      {"stream with notifications only",
       [](const Json&) {
         return ScriptedMcpServer::events("data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"}\n\n");
       },
       kMcpStreamEnded},
      {"event data that is not JSON", [](const Json&) { return ScriptedMcpServer::events("data: {oops\n\n"); },
       kMcpEventNotJson},
      {"id as text",
       [](const Json&) {
         return ScriptedMcpServer::json(Json{{"jsonrpc", "2.0"}, {"id", "1"}, {"result", Json::object()}});
       },
       kMcpReplyMismatch},
      {"another id",
       [](const Json&) {
         return ScriptedMcpServer::json(Json{{"jsonrpc", "2.0"}, {"id", 2}, {"result", Json::object()}});
       },
       kMcpReplyMismatch},
      {"wrong jsonrpc",
       [](const Json&) {
         return ScriptedMcpServer::json(Json{{"jsonrpc", "1.0"}, {"id", 1}, {"result", Json::object()}});
       },
       kMcpReplyMismatch},
      {"body that is not JSON",
       [](const Json& m) {
         HttpRoute route = ScriptedMcpServer::result(m, {});
         route.body = "not json";
         return route;
       },
       kMcpReplyMismatch},
      {"protocol error",
       [](const Json& m) {
         return ScriptedMcpServer::json(
             Json{{"jsonrpc", "2.0"}, {"id", m["id"]}, {"error", {{"code", -32601}, {"message", "no"}}}});
       },
       kMcpProtocolError},
      {"result that is not a map",
       [](const Json& m) { return ScriptedMcpServer::result(m, Json::array()); }, kMcpInvalidResponse},
      {"no result", [](const Json& m) { return ScriptedMcpServer::json(Json{{"jsonrpc", "2.0"}, {"id", m["id"]}}); },
       kMcpInvalidResponse},
      {"reply over 2 MiB",
       [bigBody](const Json&) {
         HttpRoute route = ScriptedMcpServer::json(Json::object());
         route.body = bigBody;
         return route;
       },
       kMcpResponseTooLarge},
      {"malformed UTF-8",
       [](const Json&) { return ScriptedMcpServer::events("data: {\"a\":\"\xC3\x28\"}\n\n"); }, kMcpReplyNotUtf8},
      {"UTF-8 cut at the end",
       [](const Json& m) {
         HttpRoute route = ScriptedMcpServer::result(m, Json::object());
         route.body += "\xE2\x82";
         return route;
       },
       kMcpReplyNotUtf8},
      {"notification answered 200", [](const Json&) { return withStatus(200); }, kMcpNotificationRefused, true},
      {"notification answered 204", [](const Json&) { return withStatus(204); }, kMcpNotificationRefused, true},
      {"notification answered 403", [](const Json&) { return withStatus(403); }, kMcpAccessDenied, true},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    server.answer(c.notification ? "notifications/initialized" : "tools/list", c.reply);
    McpClientPtr client = clientFor(server);
    const std::string failure =
        c.notification
            ? failureOf(client->sendMcpMessage(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}))
            : failureOf(client->sendMcpRequest("tools/list", Json::object()));
    EXPECT_EQ(failure, c.sentence) << c.name;
    EXPECT_EQ(server.http.requestCount("/elsewhere"), 0) << c.name;
  }
}

TEST(McpTransport, ReadsEveryReplyFormAlike) {
  struct Case {
    const char* name;
    std::function<HttpRoute(const Json& message)> reply;
  };
  const Json expected{{"value", "caf\u00e9 \U0001F600"}};
  auto reply = [expected](const Json& m) { return ScriptedMcpServer::replyText(m, expected); };
  auto notice = QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\",\"params\":{}}");
  const Case cases[] = {
      {"json", [=](const Json& m) { return ScriptedMcpServer::result(m, expected); }},
      {"json with a charset",
       [=](const Json& m) {
         HttpRoute route = ScriptedMcpServer::result(m, expected);
         route.headers = {{"Content-Type", "application/json; charset=utf-8"}};
         return route;
       }},
      {"json arriving a byte at a time",
       [=](const Json& m) {
         HttpRoute route = ScriptedMcpServer::result(m, expected);
         route.chunkSize = 1;
         return route;
       }},
      {"event stream with a charset",
       [=](const Json& m) {
         HttpRoute route = ScriptedMcpServer::events("data: " + reply(m) + "\n\n");
         route.headers = {{"Content-Type", "text/event-stream; charset=utf-8"}};
         return route;
       }},
      {"data line without a blank after the colon",
       [=](const Json& m) { return ScriptedMcpServer::events("data:" + reply(m) + "\n\n"); }},
      {"reply split over two data lines",
       [=](const Json& m) {
         const QByteArray text = reply(m);
         const qsizetype half = text.indexOf(',') + 1;
         return ScriptedMcpServer::events("data: " + text.left(half) + "\ndata: " + text.mid(half) + "\n\n");
       }},
      {"names, ids, retry hints, comments and CRLF",
       [=](const Json& m) {
         return ScriptedMcpServer::events(": keep-alive\r\nevent: message\r\nid: 4\r\nretry: 10\r\ndata: " + reply(m) +
                                          "\r\n\r\n");
       }},
      {"CR line ends arriving a byte at a time",
       [=](const Json& m) {
         HttpRoute route = ScriptedMcpServer::events("data: " + reply(m) + "\r\r");
         route.chunkSize = 1;
         return route;
       }},
      {"a notification first",
       [=](const Json& m) {
         return ScriptedMcpServer::events("data: " + notice + "\n\n\n\ndata:   \n\ndata: " + reply(m) + "\n\n");
       }},
      {"a reply to another request first",
       [=](const Json& m) {
         return ScriptedMcpServer::events("data: {\"jsonrpc\":\"2.0\",\"id\":99,\"result\":{}}\n\ndata: " + reply(m) +
                                          "\n\n");
       }},
      {"values that are not maps first",
       [=](const Json& m) { return ScriptedMcpServer::events("data: [1]\n\ndata: 7\n\ndata: " + reply(m) + "\n\n"); }},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    server.answer("tools/list", c.reply);
    McpClientPtr client = clientFor(server);
    Json result;
    EXPECT_NO_THROW(result = waitForTask(client->sendMcpRequest("tools/list", Json::object()))) << c.name;
    EXPECT_EQ(result, expected) << c.name;
  }
}

TEST(McpEventStream, LineEndsSplitBetweenChunksEndOneLine) {
  McpEventStream stream;
  EXPECT_TRUE(stream.feed("data: a\r").isEmpty());
  EXPECT_TRUE(stream.feed("\ndata: b\r").isEmpty());
  // The LF completing "\r\n" is no blank line of its own; the next CR is.
  EXPECT_TRUE(stream.feed("\n").isEmpty());
  EXPECT_EQ(stream.feed("\r\n"), QStringList{"a\nb"});
  EXPECT_EQ(stream.feed("data: c\n\ndata: d\n\n"), (QStringList{"c", "d"}));
}

TEST(McpTransport, RequestOfExactly512KiBIsSentAndOneByteMoreNever) {
  ScriptedMcpServer server;
  server.answer("tools/list", [](const Json& m) { return ScriptedMcpServer::result(m, Json::object()); });
  const Json base{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}, {"params", {{"pad", ""}}}};
  const size_t padding = 524288 - dumpCompact(base).size();

  McpClientPtr fits = clientFor(server);
  EXPECT_EQ(failureOf(fits->sendMcpRequest("tools/list", Json{{"pad", std::string(padding, 'x')}})), "");
  ASSERT_EQ(server.http.requests().size(), 1);
  EXPECT_EQ(server.http.requests()[0].body.size(), 524288);

  McpClientPtr over = clientFor(server);
  EXPECT_EQ(failureOf(over->sendMcpRequest("tools/list", Json{{"pad", std::string(padding + 1, 'x')}})),
            kMcpRequestTooLarge);
  EXPECT_EQ(server.http.requests().size(), 1);  // nothing was sent
}

TEST(McpTransport, ReplyOfExactly2MiBIsRead) {
  ScriptedMcpServer server;
  server.answer("tools/list", [](const Json& m) {
    HttpRoute route = ScriptedMcpServer::result(m, Json::object());
    route.body += QByteArray(2097152 - route.body.size(), ' ');
    return route;
  });
  EXPECT_EQ(failureOf(clientFor(server)->sendMcpRequest("tools/list", Json::object())), "");
}

TEST(McpTransport, SessionHeadersFollowTheInitializeReplyAndOnlyASessionIsDeleted) {
  struct Case {
    const char* name;
    bool sessionHeader;
  };
  for (const Case& c : {Case{"with a session id", true}, Case{"without a session id", false}}) {
    ScriptedMcpServer server;
    if (!c.sessionHeader)
      server.answer("initialize", [](const Json& m) { return ScriptedMcpServer::result(m, Json::object()); });
    McpClientPtr client = clientFor(server);
    waitForTask(client->sendMcpRequest("initialize", Json::object()));
    client->setProtocolVersion("2025-06-18");
    waitForTask(client->sendMcpRequest("tools/list", Json::object()));
    waitForTask(client->endMcpSession());
    EXPECT_TRUE(client->closed());

    const QList<ReceivedRequest>& sent = server.http.requests();
    ASSERT_EQ(sent.size(), c.sessionHeader ? 3 : 2) << c.name;
    const ReceivedRequest& first = sent[0];
    EXPECT_EQ(first.header("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(first.header("Accept"), "application/json, text/event-stream") << c.name;
    EXPECT_FALSE(first.hasHeader("Mcp-Session-Id")) << c.name;
    EXPECT_FALSE(first.hasHeader("MCP-Protocol-Version")) << c.name;
    EXPECT_EQ(parseJson(first.body.toStdString()).value_or(Json()),
              (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", Json::object()}}));
    EXPECT_EQ(sent[1].hasHeader("Mcp-Session-Id"), c.sessionHeader) << c.name;
    EXPECT_EQ(sent[1].header("MCP-Protocol-Version"), "2025-06-18") << c.name;
    EXPECT_EQ(parseJson(sent[1].body.toStdString()).value_or(Json())["id"], 2);
    if (!c.sessionHeader) continue;
    EXPECT_EQ(sent[1].header("Mcp-Session-Id"), "session-1");
    const ReceivedRequest& end = sent[2];
    EXPECT_EQ(end.method, "DELETE");
    EXPECT_EQ(end.header("Mcp-Session-Id"), "session-1");
    EXPECT_EQ(end.header("MCP-Protocol-Version"), "2025-06-18");
    EXPECT_TRUE(end.body.isEmpty());
  }
}

TEST(McpTransport, AnExchangeOverItsLimitTimesOutAndClosesTheClient) {
  struct Case {
    const char* name;
    std::function<void(HttpRoute&)> slow;
  };
  const Case cases[] = {
      {"no head", [](HttpRoute& r) { r.headDelayMs = 5000; }},
      {"body stops", [](HttpRoute& r) { r.stallAfterBytes = 3; }},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    server.answer("tools/list", [&c](const Json& m) {
      HttpRoute route = ScriptedMcpServer::result(m, Json::object());
      c.slow(route);
      return route;
    });
    McpLimits limits;
    limits.exchange = std::chrono::milliseconds(200);
    McpClientPtr client = clientFor(server, limits);
    waitForTask(client->sendMcpRequest("initialize", Json::object()));  // opens "session-1"
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf(client->sendMcpRequest("tools/list", Json::object())), kMcpTimedOut) << c.name;
    EXPECT_LT(clock.elapsed(), 3000) << c.name;
    EXPECT_TRUE(client->closed()) << c.name;
    // The closed client sends nothing more: not even the DELETE of its session.
    waitForTask(client->endMcpSession());
    EXPECT_NE(failureOf(client->sendMcpRequest("tools/list", Json::object())), "");
    EXPECT_EQ(server.exchanges(), (std::vector<std::string>{"POST initialize", "POST tools/list"})) << c.name;
  }
}

TEST(McpTransport, TheStreamIsLeftAsSoonAsTheReplyArrives) {
  ScriptedMcpServer server;
  server.answer("tools/list", [](const Json& m) {
    HttpRoute route = ScriptedMcpServer::events("data: " + ScriptedMcpServer::replyText(m, {{"ok", true}}) + "\n\n");
    const qsizetype replyBytes = route.body.size();
    route.body += QByteArray(4096, ':');
    route.stallAfterBytes = replyBytes;  // then silence, the connection held open
    return route;
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(waitForTask(clientFor(server)->sendMcpRequest("tools/list", Json::object())), (Json{{"ok", true}}));
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST(McpTransport, ClosingGivesUpOnASlowDeleteWithinItsLimits) {
  struct Case {
    const char* name;
    std::function<void(HttpRoute&)> slow;
  };
  const Case cases[] = {
      {"no response", [](HttpRoute& r) { r.headDelayMs = 10000; }},
      {"body never ends", [](HttpRoute& r) {
         r.body = "closing";
         r.stallAfterBytes = 2;
       }},
      {"server error", [](HttpRoute& r) { r.status = 500; }},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    server.answer("DELETE", [&c](const Json&) {
      HttpRoute route;
      c.slow(route);
      return route;
    });
    McpLimits limits;
    limits.closeResponse = std::chrono::milliseconds(200);
    limits.closeBody = std::chrono::milliseconds(200);
    McpClientPtr client = clientFor(server, limits);
    waitForTask(client->sendMcpRequest("initialize", Json::object()));
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(waitForTask(client->endMcpSession())) << c.name;
    EXPECT_LT(clock.elapsed(), 3000) << c.name;
    EXPECT_EQ(server.exchanges().back(), "DELETE") << c.name;
  }
}
