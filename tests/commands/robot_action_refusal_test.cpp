// Robot actions: every name under "uiRobot." and "robot.", and "test.runUiRobot", is refused as an
// unsupported operation, after the actions before it in a list and before the ones after it.
#include "commands/action_vocabulary.h"
#include "commands/runtime_action_dispatcher.h"
#include "core/error.h"
#include "core/unsupported_operation.h"

#include "fake_studio.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The full text a user would see, prefix included. The dispatcher's error and the exception built
// directly are both held against it.
constexpr char kRefusalText[] = "Unsupported operation: UI robot driver is disabled in release builds.";

// Matching is exact about case and spaces: "UiRobot.click" and " robot.move" pass. The dot belongs
// to the prefix, so "robot" alone passes while "robot." with nothing behind it is refused.
// "test.runUiRobot" is compared as a whole name, so a longer name that starts with it passes.
TEST(RobotActions, NamesRefusedByPrefixOrExactName) {
  struct Case {
    const char* name;
    bool refused;
  } cases[] = {{"uiRobot.run", true},       {"uiRobot.click", true},     {"uiRobot.type", true},
               {"uiRobot.move", true},      {"uiRobot.anythingElse", true}, {"robot.", true},
               {"robot.x.y", true},         {"test.runUiRobot", true},   {"test.runUiRobotNow", false},
               {"uirobot.click", false},    {"UiRobot.click", false},    {"Robot.move", false},
               {"uiRobot", false},          {"robot", false},            {" robot.move", false}};
  for (const Case& c : cases) EXPECT_EQ(isRobotActionName(c.name), c.refused) << c.name;
}

TEST(RobotActions, TheRefusalReadsAsAnUnsupportedOperationAndStopsTheList) {
  test::FakeStudio studio;
  const Json actions = Json::array({Json{{"__action", "setPluginData"}, {"key", "before"}, {"value", 1}},
                                    Json{{"__action", "uiRobot.click"}},
                                    Json{{"__action", "setPluginData"}, {"key", "after"}, {"value", 2}}});
  // The text stays empty if nothing is thrown, so the comparison after the try block fails without
  // a separate check.
  std::string text;
  try {
    test::awaitTask(dispatchRuntimeAction(studio.services, actions));
  } catch (const std::exception& error) {
    text = errorText(error);
  }
  EXPECT_EQ(text, kRefusalText);
  // The list is worked through in order and not undone: the write before the refused action stays,
  // and the one after it is never reached.
  EXPECT_EQ(studio.store.pluginData["before"], 1);
  EXPECT_FALSE(studio.store.pluginData.contains("after"));

  // Alone, too, whatever follows the prefix.
  for (const char* name : {"robot.anything", "test.runUiRobot", "uiRobot.run"}) {
    // Without this, a name that is not refused would pass on the text left by the previous one.
    text.clear();
    try {
      test::awaitTask(dispatchRuntimeAction(studio.services, Json{{"__action", name}}));
    } catch (const std::exception& error) {
      text = errorText(error);
    }
    EXPECT_EQ(text, kRefusalText) << name;
  }
  EXPECT_EQ(UnsupportedOperation(kRobotDriverDisabled).textForm(), kRefusalText);
}

}  // namespace
}  // namespace korvane
