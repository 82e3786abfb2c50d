// One MCP session as mcp.run runs it, against scripted servers: initialize and its checks, the
// paginated tool listing and its limits, the tool call and its checks, the outcome maps, and the
// closing DELETE after every failure.
#include "core/error.h"
#include "bridges/mcp_session.h"
#include "bridges/scripted_mcp_server.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

struct SessionRun {
  Json outcome;
  std::string failure;
};

SessionRun runOn(const ScriptedMcpServer& server, Json action = Json::object()) {
  action["endpoint"] = server.endpoint().toStdString();
  SessionRun run;
  try {
    run.outcome = waitForTask(runMcpOperation(std::move(action)));
  } catch (const TaskTimedOut&) {
    throw;
  } catch (const std::exception& error) {
    run.failure = error.what();
  }
  return run;
}

Json toolsNamed(int from, int count) {
  Json tools = Json::array();
  for (int i = from; i < from + count; ++i) tools.push_back(Json{{"name", "tool-" + std::to_string(i)}});
  return tools;
}

// tools/list answers the given pages in turn, each {tools, nextCursor} as given.
void servePages(ScriptedMcpServer& server, std::vector<Json> pages) {
  auto next = std::make_shared<size_t>(0);
  server.answer("tools/list", [pages, next](const Json& m) {
    const Json page = pages[std::min(*next, pages.size() - 1)];
    ++*next;
    return ScriptedMcpServer::result(m, page);
  });
}

long long countOf(const std::vector<std::string>& exchanges, const std::string& what) {
  return std::count(exchanges.begin(), exchanges.end(), what);
}

}  // namespace

TEST(McpSession, ListingFollowsCursorsWithinItsLimits) {
  struct Case {
    const char* name;
    std::vector<Json> pages;
    std::string failure;  // "" when the listing succeeds
    size_t tools;
    long long pagesAsked;
  };
  auto page = [](int from, int count, Json cursor) {
    Json result{{"tools", toolsNamed(from, count)}};
    if (!cursor.is_null()) result["nextCursor"] = cursor;
    return result;
  };
  std::vector<Json> twentyNewCursors, twentyLastEnds;
  for (int i = 0; i < 20; ++i) {
    twentyNewCursors.push_back(page(i, 1, "c" + std::to_string(i)));
    twentyLastEnds.push_back(page(i, 1, i == 19 ? Json() : Json("c" + std::to_string(i))));
  }
  const Case cases[] = {
      {"1000 tools over three pages", {page(0, 400, "a"), page(400, 400, "b"), page(800, 200, nullptr)}, "", 1000, 3},
      {"1001 tools", {page(0, 400, "a"), page(400, 400, "b"), page(800, 201, nullptr)}, kMcpTooManyTools, 0, 3},
      {"a cursor repeats", {page(0, 1, "a"), page(1, 1, "a")}, kMcpRepeatedCursor, 0, 2},
      {"an empty cursor ends the listing", {page(0, 2, "")}, "", 2, 1},
      {"a numeric cursor is read as text", {page(0, 1, 5), page(1, 1, nullptr)}, "", 2, 2},
      {"twenty pages, the last without a cursor", twentyLastEnds, "", 20, 20},
      {"a twentieth page with a new cursor", twentyNewCursors, kMcpTooManyPages, 0, 20},
      {"tools that is not a list", {Json{{"tools", Json::object()}}}, kMcpInvalidToolsList, 0, 1},
      {"no tools", {Json::object()}, kMcpInvalidToolsList, 0, 1},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    servePages(server, c.pages);
    const SessionRun run = runOn(server);
    EXPECT_EQ(run.failure, c.failure) << c.name;
    if (c.failure.empty()) EXPECT_EQ(listOf(run.outcome, "tools").size(), c.tools) << c.name;
    const auto exchanges = server.exchanges();
    EXPECT_EQ(countOf(exchanges, "POST tools/list"), c.pagesAsked) << c.name;
    EXPECT_EQ(exchanges.back(), "DELETE") << c.name;  // the session is ended either way
  }
}

TEST(McpSession, PagesAskForTheCursorOfThePageBefore) {
  ScriptedMcpServer server;
  servePages(server, {Json{{"tools", toolsNamed(0, 1)}, {"nextCursor", "next"}}, Json{{"tools", toolsNamed(1, 1)}}});
  runOn(server);
  std::vector<Json> params;
  for (const ReceivedRequest& r : server.http.requests()) {
    const Json message = parseJson(r.body.toStdString()).value_or(Json());
    if (textOf(message, "method") == "tools/list") params.push_back(message["params"]);
  }
  EXPECT_EQ(params, (std::vector<Json>{Json::object(), Json{{"cursor", "next"}}}));
}

TEST(McpSession, InitializeNegotiatesAnAcceptedVersionAndRequiresTools) {
  struct Case {
    const char* name;
    Json result;
    std::string failure;
  };
  const Json tools{{"tools", Json::object()}};
  const Case cases[] = {
      {"2025-11-25", {{"protocolVersion", "2025-11-25"}, {"capabilities", tools}}, ""},
      {"2025-06-18", {{"protocolVersion", "2025-06-18"}, {"capabilities", tools}}, ""},
      {"2025-03-26", {{"protocolVersion", "2025-03-26"}, {"capabilities", tools}}, ""},
      {"an older version", {{"protocolVersion", "2024-11-05"}, {"capabilities", tools}}, kMcpUnsupportedVersion},
      {"no version", {{"capabilities", tools}}, kMcpUnsupportedVersion},
      {"a version that is no text", {{"protocolVersion", 2025}, {"capabilities", tools}}, kMcpUnsupportedVersion},
      {"tools null is still advertised", {{"protocolVersion", "2025-11-25"}, {"capabilities", {{"tools", nullptr}}}}, ""},
      {"no tools capability", {{"protocolVersion", "2025-11-25"}, {"capabilities", {{"prompts", Json::object()}}}},
       kMcpNoTools},
      {"capabilities not a map", {{"protocolVersion", "2025-11-25"}, {"capabilities", "tools"}}, kMcpNoTools},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    server.answer("initialize", [&c](const Json& m) {
      HttpRoute route = ScriptedMcpServer::result(m, c.result);
      route.headers.append(qMakePair(QByteArray("Mcp-Session-Id"), QByteArray("s")));
      return route;
    });
    const SessionRun run = runOn(server);
    EXPECT_EQ(run.failure, c.failure) << c.name;
    const QList<ReceivedRequest>& sent = server.http.requests();
    ASSERT_GE(sent.size(), 2) << c.name;
    EXPECT_EQ(sent.last().method, "DELETE") << c.name;
    if (!c.failure.empty()) {
      EXPECT_EQ(sent.size(), 2) << c.name;  // initialize, then straight to the DELETE
      // The version is taken before the capabilities are looked at.
      EXPECT_EQ(sent.last().hasHeader("MCP-Protocol-Version"), c.failure != kMcpUnsupportedVersion) << c.name;
      continue;
    }
    for (qsizetype i = 1; i < sent.size(); ++i)
      EXPECT_EQ(sent[i].header("MCP-Protocol-Version").toStdString(), textOf(c.result, "protocolVersion")) << c.name;
  }
}

TEST(McpSession, MessagesOfARunGoInOrderWithIdsFromOne) {
  ScriptedMcpServer server;
  servePages(server, {Json{{"tools", toolsNamed(0, 1)}, {"nextCursor", "2"}}, Json{{"tools", Json::array({Json{{"name", "echo"}}})}}});
  const SessionRun run = runOn(server, Json{{"operation", "callTool"}, {"tool", "echo"}, {"arguments", {{"text", "hi"}}}});
  EXPECT_EQ(run.failure, "");
  std::vector<Json> messages;
  for (const ReceivedRequest& r : server.http.requests())
    if (r.method == "POST") messages.push_back(parseJson(r.body.toStdString()).value_or(Json()));
  const std::vector<Json> expected = {
      Json{{"jsonrpc", "2.0"},
           {"id", 1},
           {"method", "initialize"},
           {"params",
            {{"protocolVersion", "2025-11-25"},
             {"capabilities", Json::object()},
             {"clientInfo", {{"name", "korvane-desktop"}, {"version", "1.0.0"}}}}}},
      Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
      Json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}, {"params", Json::object()}},
      Json{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/list"}, {"params", {{"cursor", "2"}}}},
      Json{{"jsonrpc", "2.0"}, {"id", 4}, {"method", "tools/call"}, {"params", {{"name", "echo"}, {"arguments", {{"text", "hi"}}}}}},
  };
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(server.exchanges().back(), "DELETE");
}

TEST(McpSession, OutcomesOfListingAndCalling) {
  ScriptedMcpServer server;
  server.answer("tools/list", [](const Json& m) {
    return ScriptedMcpServer::result(m, Json{{"tools", Json::array({Json{{"name", "echo"}}, Json{{"name", "fail"}}, 3})}});
  });
  server.answer("tools/call", [](const Json& m) {
    const bool fails = m["params"]["name"] == "fail";
    Json result{{"content", Json::array({Json{{"type", "text"}, {"text", "x"}}})}};
    if (fails) result["isError"] = true;
    if (m["params"]["arguments"].contains("soft")) result["isError"] = "true";  // not the boolean: no error
    return ScriptedMcpServer::result(m, result);
  });
  const Json content = Json::array({Json{{"type", "text"}, {"text", "x"}}});

  EXPECT_EQ(runOn(server).outcome,
            (Json{{"ok", true},
                  {"server", {{"name", "scripted"}, {"version", "1"}}},
                  {"tools", Json::array({Json{{"name", "echo"}}, Json{{"name", "fail"}}, 3})}}));
  EXPECT_EQ(runOn(server, {{"operation", "callTool"}, {"tool", "echo"}, {"arguments", Json::object()}}).outcome,
            (Json{{"ok", true}, {"tool", "echo"}, {"result", {{"content", content}}}}));
  EXPECT_EQ(runOn(server, {{"operation", "callTool"}, {"tool", "fail"}, {"arguments", Json::object()}}).outcome,
            (Json{{"ok", false}, {"tool", "fail"}, {"result", {{"content", content}, {"isError", true}}}}));
  EXPECT_EQ(boolOf(runOn(server, {{"operation", "callTool"}, {"tool", "echo"}, {"arguments", {{"soft", 1}}}}).outcome, "ok"),
            true);

  ScriptedMcpServer anonymous;
  anonymous.answer("initialize", [](const Json& m) {
    return ScriptedMcpServer::result(m, Json{{"protocolVersion", "2025-11-25"}, {"capabilities", {{"tools", Json::object()}}}});
  });
  EXPECT_EQ(runOn(anonymous).outcome["server"], Json());
}

TEST(McpSession, ACallNeedsAnAdvertisedToolAndAnArgumentsMap) {
  struct Case {
    const char* name;
    Json action;
    std::string failure;
  };
  const Case cases[] = {
      {"tool not listed", {{"operation", "callTool"}, {"tool", "Echo"}, {"arguments", Json::object()}}, kMcpToolNotAdvertised},
      {"no tool", {{"operation", "callTool"}, {"arguments", Json::object()}}, kMcpToolNotText},
      {"tool not text", {{"operation", "callTool"}, {"tool", 7}, {"arguments", Json::object()}}, kMcpToolNotText},
      {"no arguments", {{"operation", "callTool"}, {"tool", "echo"}}, kMcpArgumentsNotMap},
      {"arguments a list", {{"operation", "callTool"}, {"tool", "echo"}, {"arguments", Json::array()}}, kMcpArgumentsNotMap},
  };
  for (const Case& c : cases) {
    ScriptedMcpServer server;
    const SessionRun run = runOn(server, c.action);
    EXPECT_EQ(run.failure, c.failure) << c.name;
    EXPECT_EQ(server.exchanges(), (std::vector<std::string>{"POST initialize", "POST notifications/initialized",
                                                            "POST tools/list", "DELETE"}))
        << c.name;
  }
}

TEST(McpSession, AnEndpointThatIsNoTextOrRefusedSendsNothing) {
  struct Case {
    const char* name;
    Json action;
    std::string failure;
  };
  const Case cases[] = {
      {"no endpoint", Json::object(), kMcpEndpointNotText},
      {"endpoint not text", {{"endpoint", 5}}, kMcpEndpointNotText},
      {"remote http", {{"endpoint", "http://example.com/mcp"}}, kMcpEndpointRefused},
      {"query", {{"endpoint", "http://127.0.0.1:1/mcp?x=1"}}, kMcpEndpointRefused},
      {"unparsable", {{"endpoint", "http://[::1/mcp"}}, kMcpEndpointRefused},
  };
  for (const Case& c : cases) {
    std::string failure;
    try {
      waitForTask(runMcpOperation(c.action));
    } catch (const std::exception& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, c.failure) << c.name;
  }
}
