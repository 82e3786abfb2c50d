// The MCP client against the server made with the MCP SDK, in each of its reply modes (event streams
// or JSON bodies) and session modes (stateful or stateless): initialize and the initialized
// notification, a paginated listing, tool calls, and the closing DELETE only for a session the server
// opened.
#include "bridges/mcp_session.h"
#include "support/mcp_sdk_server.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

struct Mode {
  const char* name;
  bool eventStream;
  bool stateful;
};

class McpSdkServerModes : public ::testing::TestWithParam<Mode> {};

std::vector<std::string> methodsOf(const Json& requests) {
  std::vector<std::string> out;
  for (const Json& r : requests) out.push_back(textOf(r, "method") + " " + textOf(r, "rpc"));
  return out;
}

}  // namespace

TEST_P(McpSdkServerModes, ListsPagesAndCallsToolsThenEndsOnlyAnOpenedSession) {
  const Mode mode = GetParam();
  McpSdkServer server({mode.eventStream, mode.stateful, 25, 10});
  ASSERT_TRUE(server.started()) << server.error().toStdString();
  const std::string endpoint = server.endpoint().toStdString();

  const Json listing = waitForTask(runMcpOperation(Json{{"endpoint", endpoint}}));
  EXPECT_EQ(listing["ok"], true);
  EXPECT_EQ(listing["server"], (Json{{"name", "korvane-test-server"}, {"version", "2.0.0"}}));
  const Json tools = listOf(listing, "tools");
  ASSERT_EQ(tools.size(), 27u);  // "echo", "fail" and 25 generated, over three pages
  EXPECT_EQ(textOf(tools[0], "name"), "echo");
  EXPECT_EQ(textOf(tools[26], "name"), "tool-25");

  const Json requests = server.requests();
  std::vector<std::string> expected = {"POST initialize", "POST notifications/initialized", "POST tools/list",
                                       "POST tools/list", "POST tools/list"};
  if (mode.stateful) expected.push_back("DELETE ");
  EXPECT_EQ(methodsOf(requests), expected);
  ASSERT_EQ(requests.size(), expected.size());
  EXPECT_TRUE(requests[0]["session"].is_null());
  EXPECT_TRUE(requests[0]["protocol"].is_null());
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]["session"].is_string(), mode.stateful) << i;
    EXPECT_EQ(requests[i]["protocol"], "2025-11-25") << i;
  }

  const Json echoed = waitForTask(runMcpOperation(
      Json{{"endpoint", endpoint}, {"operation", "callTool"}, {"tool", "echo"}, {"arguments", {{"text", "h\u00e9llo"}}}}));
  EXPECT_EQ(echoed["ok"], true);
  EXPECT_EQ(echoed["tool"], "echo");
  EXPECT_EQ(echoed["result"]["content"][0]["text"], "{\"text\":\"h\u00e9llo\"}");

  const Json failed = waitForTask(runMcpOperation(
      Json{{"endpoint", endpoint}, {"operation", "callTool"}, {"tool", "fail"}, {"arguments", Json::object()}}));
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["result"]["isError"], true);

  const std::vector<std::string> all = methodsOf(server.requests());
  EXPECT_EQ(std::count(all.begin(), all.end(), "POST tools/call"), 2);
  EXPECT_EQ(std::count(all.begin(), all.end(), "DELETE "), mode.stateful ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, McpSdkServerModes,
                         ::testing::Values(Mode{"EventStreamStateful", true, true},
                                           Mode{"EventStreamStateless", true, false},
                                           Mode{"JsonStateful", false, true},
                                           Mode{"JsonStateless", false, false}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });
