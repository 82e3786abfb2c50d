/*
 * Checks the helpers that lead from one action to a follow-up command: which keys travel on as
 * arguments, which member names the command to run after a send, and how a result is shortened for
 * the log. They work on plain Json values, so no router or store is needed.
 */
#include "commands/command_chaining.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A null payload is dropped, while a null responseCommand is kept.
TEST(FollowUpArgs, CarriesPayloadAndAfterSendKeysOnly) {
  EXPECT_EQ(followUpArgs(Json{{"__action", "runCommand"}, {"payload", nullptr}, {"responseCommand", nullptr}}),
            (Json{{"responseCommand", nullptr}}));
  EXPECT_EQ(followUpArgs(Json{{"command", "c"}, {"payload", {{"a", 1}}}, {"postSendCommand", "p"}, {"x", 1}}),
            (Json{{"payload", {{"a", 1}}}, {"postSendCommand", "p"}}));
}

// The first member that is not null decides for its level, even when blank; a blank or missing one
// at the top then lets the payload be tried.
TEST(AfterSendCommand, FirstNonNullMemberDecides) {
  struct Case {
    const char* what;
    Json action;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain", {{"afterSendCommand", "a"}}, "a"},
      {"null skipped", {{"afterSendCommand", nullptr}, {"postSendCommand", "p"}}, "p"},
      {"blank hides the next member", {{"afterSendCommand", " "}, {"postSendCommand", "p"}}, std::nullopt},
      {"payload trimmed", {{"payload", {{"responseCommand", "  r.cmd  "}}}}, "r.cmd"},
      {"blank top falls to payload", {{"afterSendCommand", ""}, {"payload", {{"afterSendCommand", "q"}}}}, "q"},
      {"payload not a map", {{"payload", "x"}}, std::nullopt},
      {"nothing", Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(afterSendCommandInAction(c.action), c.expected) << c.what;
    EXPECT_EQ(afterSendCommandOf(c.action), c.expected) << c.what;
  }
}

// Each of the three calls flushes once, even when no arguments result. Unlike followUpArgs, a null
// payload is kept.
TEST(TargetArgs, FlushFirstThenBuild) {
  int flushed = 0;
  auto flush = [&] { ++flushed; };
  EXPECT_EQ(targetCommandArgs(Json{{"payload", nullptr}}, flush), (Json{{"payload", nullptr}}));
  EXPECT_EQ(targetCommandArgs(Json{{"command", "c"}}, flush), Json::object());
  EXPECT_EQ(targetActionCommandArgs(Json{{"command", "c"}, {"payload", {{"k", 1}}}}, flush),
            (Json{{"payload", {{"k", 1}}}}));
  EXPECT_EQ(flushed, 3);
}

// At most eight keys are listed, so ten keys end at k7. The command shown can come from commandId.
TEST(DescribeActionResult, SummarisesForTheLog) {
  Json ten = Json::object();
  for (int i = 0; i < 10; ++i) ten["k" + std::to_string(i)] = i;
  EXPECT_EQ(describeActionResult(ten), "Map(action=null command=null keys=[k0,k1,k2,k3,k4,k5,k6,k7])");
  EXPECT_EQ(describeActionResult(Json{{"action", "ui.hide"}, {"commandId", "c"}}),
            "Map(action=ui.hide command=c keys=[action,commandId])");
  EXPECT_EQ(describeActionResult(Json::array({1, 2})), "List(2)");
  EXPECT_EQ(describeActionResult(Json()), "null");
  EXPECT_EQ(describeActionResult(Json("x")), "String");
}

}  // namespace
}  // namespace korvane
