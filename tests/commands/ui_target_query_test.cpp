// "ui.triggerTarget:<query>": the actionable nodes and their scores, the messages of a miss and of a
// match without runnable action, the command, map and recursive forms, and chains that lead back.
#include "commands/ui_target_query.h"

#include "commands/command_router.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Follows a query from its text to its outcome: nodes are flattened to summaries, scored against
// the text, and the best one runs a command, leads to another query or answers a message. Two
// tests call the collecting and scoring functions directly. The others set a definition on the
// fixture and go through queryUiTarget, whose command runner is a fake that notes each command and
// can feed it back into the same query. Expected messages are built here with the shared title, so
// a comparison covers the whole answer.
Json message(const std::string& text) { return messageAction(kUiTargetMessageTitle, text); }

class UiTargetQueryTest : public ::testing::Test {
 protected:
  Json run(const std::string& text) { return test::awaitTask(query.queryUiTarget(text)); }
  Json column(Json children) { return Json{{"type", "column"}, {"children", std::move(children)}}; }

  // The lambda below copies this at the time it is called, so a test can replace the definition
  // between two runs without rebuilding the query.
  Json definition = Json::object();
  std::vector<std::string> commands;
  // Commands answer {ran: <command>}; one that queries again goes back through the query.
  UiTargetQuery query{[this] { return std::make_shared<const Json>(definition); },
                      [this](std::string command) -> QCoro::Task<Json> {
                        // Noted before the prefix is looked at, so commands that query again are
                        // counted too; the depth check in the chain test relies on that.
                        commands.push_back(command);
                        static const std::string prefix = "core.ui.triggerTarget:";
                        if (command.starts_with(prefix)) return query.queryUiTarget(command.substr(prefix.size()));
                        // The text is a parameter, not a capture: a coroutine keeps its parameters
                        // in its own frame, while this temporary closure is gone once the
                        // statement ends.
                        return [](std::string ran) -> QCoro::Task<Json> { co_return Json{{"ran", ran}}; }(command);
                      }};
};

TEST(UiTargetQueryParts, ActionableNodesAreSummarisedThroughLayoutAndChildren) {
  const Json root{{"type", "panel"},
                  {"layout", Json{{"type", "row"}, {"id", "inner"}, {"text", "In"}, {"value", 3}}},
                  {"children", Json::array({Json{{"type", "button"}, {"command", "plugin.go"}, {"label", nullptr}},
                                            Json::array({Json{{"id", "inList"}}}), Json{{"type", "text"}}})},
                  {"tabs", Json::array({Json{{"id", "unwalked"}}})}};
  Json list = Json::array();
  collectActionableNodes(root, list);
  // Two entries mean that the panel, the bare text node, the node in the nested list and the one
  // under "tabs" were all left out.
  ASSERT_EQ(list.size(), 2u);
  // The number 3 becomes text and absent texts become "", while an absent action or command stays
  // null. The search text is the lower-cased id, type, text and value.
  EXPECT_EQ(list[0], (Json{{"id", "inner"}, {"type", "row"}, {"text", "In"}, {"value", "3"}, {"label", ""},
                           {"title", ""}, {"description", ""}, {"action", nullptr}, {"command", nullptr},
                           {"searchText", "inner row in 3"}}));
  EXPECT_EQ(list[1]["command"], "plugin.go");
  EXPECT_EQ(list[1]["searchText"], "button");
}

TEST(UiTargetQueryParts, ScoresFollowTheTable) {
  auto summary = [](Json node) {
    Json list = Json::array();
    collectActionableNodes(node, list);
    return list.at(0);
  };
  struct Case {
    Json node;
    const char* query;
    int score;
  };
  // The sums are 1930, 1445, 100, 0 and 520. Case and outer spaces of the query do not count, the
  // doubled space in "open  door" adds no third word, and an action given as a map is still found
  // by its name.
  const Case cases[] = {
      {Json{{"id", "Save"}, {"type", "text"}}, "sAVE", 1000 + 500 + 300 + 80 + 50},
      {Json{{"id", "x"}, {"action", "go"}, {"type", "Button"}}, " go ", 900 + 450 + 70 + 25},
      {Json{{"id", "x"}, {"text", "Open the door"}}, "open  door", 50 + 50},
      {Json{{"id", "x"}}, "   ", 0},
      {Json{{"id", "a"}, {"action", Json{{"__action", "triggerTarget"}, {"targetId", "b"}}}}, "triggertarget",
       450 + 70},
  };
  for (const Case& c : cases) EXPECT_EQ(scoreNodeForQuery(summary(c.node), c.query), c.score) << c.node.dump();
}

TEST_F(UiTargetQueryTest, MissesAndMatchesWithoutRunnableActionAnswerAMessage) {
  test::LogCapture log;
  EXPECT_EQ(run("anything"), message("No UI target found for: anything"));
  EXPECT_TRUE(log.contains("PLUGIN UI TARGET QUERY: anything"));
  EXPECT_TRUE(log.contains("PLUGIN UI TARGET MATCH: none"));

  definition = column(Json::array({Json{{"type", "text"}, {"id", "zzz"}},
                                   Json{{"type", "button"}, {"id", "newRequest"}, {"command", "core.request.new"}}}));
  // A button scores 25 for being a button, which alone matches nothing.
  EXPECT_EQ(run("nothing alike"), message("No UI target found for: nothing alike"));
  // A command of spaces counts as none. The id still matches, so the answer names the node instead
  // of reporting a miss.
  definition = column(Json::array({Json{{"type", "button"}, {"id", "blank"}, {"command", "  "}}}));
  EXPECT_EQ(run("blank"), message("Matched UI target \"blank\", but it has no executable action."));
  definition = column(Json::array({Json{{"id", "odd"}, {"action", Json{{"__action", "runCommand"}}}}}));
  EXPECT_EQ(run("odd"), message(noExecutableActionMessage("odd")));
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(log.contains(R"(PLUGIN UI TARGET MATCH: {"id":"odd","type":"")"));
}

TEST_F(UiTargetQueryTest, TheBestNodeRunsItsCommandElseItsAction) {
  // "plain" has both a command and an action: the trimmed command wins. "toCore" names a core
  // target that no node here has, and its id goes to the runner as a command.
  definition = column(Json::array({
      Json{{"type", "button"}, {"id", "plain"}, {"command", " plugin.plain "}, {"action", "ignored"}},
      Json{{"type", "button"}, {"id", "mapped"}, {"action", Json{{"__action", "command"}, {"commandId", "plugin.mapped"}}}},
      Json{{"type", "button"}, {"id", "toCore"},
           {"action", Json{{"__action", "ui.triggerTarget"}, {"targetId", "core.request.sendButton"}}}},
      Json{{"type", "button"}, {"id", "toOther"}, {"action", Json{{"__action", "triggerTarget"}, {"query", "plain"}}}},
  }));
  struct Case {
    const char* query;
    Json result;
  };
  const Case cases[] = {{"plain", Json{{"ran", "plugin.plain"}}},
                        {"mapped", Json{{"ran", "plugin.mapped"}}},
                        {"toCore", Json{{"ran", "core.request.sendButton"}}},
                        {"toOther", Json{{"ran", "plugin.plain"}}}};
  for (const Case& c : cases) EXPECT_EQ(run(c.query), c.result) << c.query;
  EXPECT_EQ(commands, std::vector<std::string>(
                          {"plugin.plain", "plugin.mapped", "core.request.sendButton", "plugin.plain"}));
}

TEST_F(UiTargetQueryTest, ChainsThatLeadBackStopWithAMessage) {
  // "Ping" differs from "ping" in case, yet it closes the loop; the message shows the id as the
  // last link spells it.
  definition = column(Json::array({
      Json{{"type", "button"}, {"id", "self"}, {"action", Json{{"__action", "triggerTarget"}, {"targetId", "self"}}}},
      Json{{"type", "button"}, {"id", "ping"}, {"action", Json{{"__action", "triggerTarget"}, {"targetId", "pong"}}}},
      Json{{"type", "button"}, {"id", "pong"}, {"action", Json{{"__action", "triggerTarget"}, {"targetId", "Ping"}}}},
      Json{{"type", "button"}, {"id", "again"}, {"command", "core.ui.triggerTarget:again"}},
  }));
  EXPECT_EQ(run("self"), message(uiTargetCycleMessage("self")));
  EXPECT_EQ(run("ping"), message(uiTargetCycleMessage("Ping")));
  // Through the command router each query starts afresh; the depth of queries in progress bounds it.
  commands.clear();
  EXPECT_EQ(run("again"), message(uiTargetCycleMessage("again")));
  // Each query in progress ran one command, and the one past the limit ran none.
  EXPECT_EQ(commands.size(), static_cast<size_t>(kMaxUiTargetQueryDepth));
  // The bound is released: the next query runs normally.
  EXPECT_EQ(run("ping"), message(uiTargetCycleMessage("Ping")));
}

// A pasted text as query (100,000 characters) matches nothing and runs nothing; 1,000 characters
// still query.
TEST_F(UiTargetQueryTest, AQueryLongerThanTheLimitAnswersAMessageAndRunsNothing) {
  definition = column(Json::array({Json{{"type", "button"}, {"id", "x"}, {"command", "plugin.x"}}}));
  // Made of the word "x", which would match the node, so the length alone is what refuses it.
  std::string pasted;
  while (pasted.size() < 100000) pasted += "x ";
  EXPECT_EQ(run(pasted), message(kUiTargetQueryTooLong));
  EXPECT_FALSE(bestActionableNodeSummary(definition, pasted));
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(run(pasted.substr(0, kMaxUiTargetQueryLength)), (Json{{"ran", "plugin.x"}}));
}

}  // namespace
}  // namespace korvane
