// Command result application: runCommand chains, the ui-command log lines, and what reaches the
// runtime dispatcher.
#include "commands/command_result_application.h"

#include "workspace/plugin_debug_log.h"
#include "commands/command_chaining.h"
#include "fake_studio.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// The ui-command lines of the debug log without their time stamps.
std::vector<std::string> uiCommandLines(const WorkspaceStore& store) {
  // The marker "] [ui-command] " is 15 characters long and begins with the bracket that closes the
  // time stamp, so cutting at +15 leaves the bare message. Lines of other kinds lack the marker
  // and are skipped.
  std::vector<std::string> out;
  for (const Json& line : pluginDebugLogs(store)) {
    const std::string text = line.get<std::string>();
    const auto at = text.find("] [ui-command] ");
    if (at != std::string::npos) out.push_back(text.substr(at + 15));
  }
  return out;
}

// Runs the applier against a fake studio whose commands are plain functions stored by name.
// GoogleTest builds a new fixture for each test, so commands, log and hidden targets do not carry
// over between tests.
class ResultApplication : public ::testing::Test {
 protected:
  // Waits until the whole chain has ended, so the log and the registry can be read right after it.
  // A failure in the chain comes out of this call as an exception. The label stands for the
  // command that gave the result and opens its log lines.
  void apply(Json result, std::string label) {
    awaitTask(applyCommandResult(studio.services, std::move(result), std::move(label)));
  }
  test::FakeStudio studio;
};

TEST_F(ResultApplication, ChainsFollowRunCommandAndLogEachHop) {
  studio.commands["b"] = [](const Json&) { return Json{{"__action", "runCommand"}, {"command", "c"}}; };
  studio.commands["c"] = [](const Json&) { return Json{{"__action", "ui.hide"}, {"targetId", "x"}}; };
  // The first answer uses "action" and "commandId", the next one "__action" and "command"; both
  // spellings have to start a hop.
  apply(Json{{"action", "runCommand"}, {"commandId", "b"}}, "a");
  // Each "chaining to" line is written before its hop runs, and each "returned" line after the
  // deeper hops have ended. The chain a, b, c therefore logs its returns in the order c, b, a. The
  // keys are those of the raw answer, which is why the line for a lists action and commandId.
  EXPECT_EQ(uiCommandLines(studio.store),
            (std::vector<std::string>{"a chaining to b", "b chaining to c",
                                      "c returned Map(action=ui.hide command=null keys=[__action,targetId])",
                                      "b returned Map(action=runCommand command=c keys=[__action,command])",
                                      "a returned Map(action=runCommand command=b keys=[action,commandId])"}));
  EXPECT_TRUE(studio.registry.containsHidden("x"));  // the last answer reached the runtime dispatcher
}

TEST_F(ResultApplication, ChainedCommandGetsFollowUpArguments) {
  // A null answer ends the chain here, so the single recorded call is the one under test.
  studio.commands["next"] = [](const Json&) { return Json(); };
  apply(Json{{"__action", "runCommand"},
             {"id", " next "},
             {"payload", {{"k", 1}}},
             {"responseCommand", nullptr},
             {"other", 2}},
        "first");
  // The name is trimmed before the lookup. Of the answer's keys, payload and responseCommand are
  // passed on, the latter even though it is null; the action, the id and "other" are left out.
  EXPECT_EQ(studio.callsStartingWith("run "),
            std::vector<std::string>{R"(run next {"payload":{"k":1},"responseCommand":null})"});
}

TEST_F(ResultApplication, ListsAreDispatchedWholeScalarsIgnored) {
  apply(Json::array({Json{{"__action", "ui.hide"}, {"targetId", "a"}}, Json{{"__action", "ui.hide"}, {"targetId", "b"}}}),
        "cmd");
  EXPECT_TRUE(studio.registry.containsHidden("a"));
  EXPECT_TRUE(studio.registry.containsHidden("b"));
  // Null counts as a scalar here. The one log line expected below comes from the list, so these
  // four answers must neither log nor fail.
  for (Json scalar : {Json(true), Json(3), Json("text"), Json()}) apply(scalar, "quiet");
  EXPECT_EQ(uiCommandLines(studio.store), std::vector<std::string>{"cmd returned List(2)"});
}

TEST_F(ResultApplication, FailuresEndTheChainWithoutReturnedLines) {
  struct Case {
    const char* what;
    Json result;
    std::string error;
    std::vector<std::string> lines;
  };
  // The two spaces in this second answer must count as no command at all, just like a missing key.
  studio.commands["b"] = [](const Json&) { return Json{{"__action", "runCommand"}, {"command", "  "}}; };
  // The expected lines show when each check happens. A blank name is refused before its hop is
  // logged, whereas an unknown name is logged first and fails when the command is run.
  const Case cases[] = {
      {"blank command", {{"__action", "runCommand"}, {"command", " "}}, "runCommand requires a command", {}},
      {"missing command", {{"__action", "runCommand"}}, "runCommand requires a command", {}},
      {"blank in the second hop", {{"__action", "runCommand"}, {"command", "b"}}, "runCommand requires a command",
       {"a chaining to b"}},
      {"unknown command", {{"__action", "runCommand"}, {"command", "zzz"}}, "Command not found: zzz",
       {"a chaining to zzz"}},
  };
  for (const auto& c : cases) {
    // The debug log is kept in the plugin data, so emptying it stops the lines of one case from
    // being counted in the next.
    studio.store.pluginData = Json::object();
    try {
      apply(c.result, "a");
      // ADD_FAILURE records the problem and goes on, where FAIL would leave the test and skip the
      // remaining cases.
      ADD_FAILURE() << c.what << ": expected a failure";
    } catch (const AppException& e) {
      EXPECT_EQ(e.sentence(), c.error) << c.what;
    }
    EXPECT_EQ(uiCommandLines(studio.store), c.lines) << c.what;
  }
}

TEST_F(ResultApplication, SelfChainingStopsAtTheDepthLimit) {
  studio.commands["loop"] = [](const Json&) { return Json{{"__action", "runCommand"}, {"command", "loop"}}; };
  try {
    apply(Json{{"__action", "runCommand"}, {"command", "loop"}}, "start");
    FAIL() << "expected the chain to stop";
  } catch (const AppException& e) {
    // The expected sentence goes through AppException as well, so both sides get the same
    // treatment of the text.
    EXPECT_EQ(e.sentence(), AppException(commandChainTooDeepSentence("loop")).sentence());
  }
  // The limit counts commands that ran: with a limit of 3 there would be three "run loop" calls,
  // and the hop after them would be refused without running.
  EXPECT_EQ(studio.callsStartingWith("run loop").size(), static_cast<size_t>(kMaxCommandChainDepth));
}

TEST_F(ResultApplication, InstallFromSourceSelectsTheNewPluginWhileShown) {
  // The host callbacks capture these locals by reference, so a change made by the command is seen
  // when the plugin ids are asked for again.
  std::vector<std::string> plugins{"a", "b"};
  std::vector<std::pair<Json, std::vector<std::string>>> selections;
  studio.host->pluginIds = [&] { return plugins; };
  studio.host->selectAfterInstall = [&](Json next, std::vector<std::string> added) {
    selections.emplace_back(std::move(next), std::move(added));
  };
  // The command puts one new id between the old ones and one at the end. The added plugins
  // therefore have to be found by comparing the ids before and after, not by looking at the tail
  // of the list.
  studio.commands[kInstallFromSourceCommand] = [&](const Json&) {
    plugins = {"a", "new1", "b", "new2"};
    return Json{{"pluginId", "new2"}};
  };
  apply(Json{{"__action", "runCommand"}, {"command", kInstallFromSourceCommand}}, "ai");
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].first, (Json{{"pluginId", "new2"}}));
  // Both new ids are reported, in the order of the new list, although the answer names just new2.
  EXPECT_EQ(selections[0].second, (std::vector<std::string>{"new1", "new2"}));

  studio.mounted = false;  // the view is gone: the chain runs, the selection stays
  apply(Json{{"__action", "runCommand"}, {"command", kInstallFromSourceCommand}}, "ai");
  EXPECT_EQ(selections.size(), 1u);
  EXPECT_EQ(studio.callsStartingWith("run core.plugin.installFromSource").size(), 2u);
}

}  // namespace
}  // namespace korvane
