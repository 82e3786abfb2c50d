// Targets whose actions trigger each other (through node actions or button presses) stop at the
// command chain depth limit with its sentence instead of running forever, and leave the trigger count
// at zero so later triggers run.
#include "commands/button_press.h"
#include "commands/command_chaining.h"
#include "commands/node_actions.h"
#include "commands/studio_action_wiring.h"

#include "../commands/fake_studio.h"
#include "renderer/studio_view.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "renderer/target_registry.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::string other(const std::string& id) { return id == "a" ? "b" : "a"; }

// The sentence of the exception a task ends with, or "" when it completes.
template <typename T>
std::string failureOf(QCoro::Task<T> task) {
  try {
    test::waitForTask(std::move(task));
  } catch (const AppException& e) {
    return e.sentence();
  }
  return "";
}

// Triggering target "a" runs its node action, which triggers "b", whose action triggers "a" again.
TEST(TriggerCycleTest, NodeActionsTriggeringEachOtherStopAtTheDepthLimit) {
  test::FakeStudio studio;
  std::weak_ptr<StudioServices> weak = studio.services;
  std::vector<std::string> triggered;
  studio.targets->triggerTarget = [weak, &triggered](std::string id) -> QCoro::Task<> {
    triggered.push_back(id);
    Json action{{"action", "triggerTarget"}, {"targetId", other(id)}};
    co_await handleNodeAction(weak.lock(), {}, std::move(action));
  };

  const std::string deepest = kMaxCommandChainDepth % 2 ? "b" : "a";
  EXPECT_EQ(failureOf(handleNodeAction(studio.services, {}, Json{{"action", "triggerTarget"}, {"targetId", "a"}})),
            commandChainTooDeepSentence(deepest));
  ASSERT_EQ(static_cast<int>(triggered.size()), kMaxCommandChainDepth);
  EXPECT_EQ(triggered.front(), "a");
  EXPECT_EQ(triggered[1], "b");
  EXPECT_EQ(studio.services->chainDepth, 0);

  // A target that triggers itself stops the same way.
  triggered.clear();
  studio.targets->triggerTarget = [weak, &triggered](std::string id) -> QCoro::Task<> {
    triggered.push_back(id);
    Json action{{"action", "ui.triggerTarget"}, {"targetId", id}};
    co_await handleNodeAction(weak.lock(), {}, std::move(action));
  };
  EXPECT_EQ(failureOf(handleNodeAction(studio.services, {}, Json{{"action", "triggerTarget"}, {"targetId", "self"}})),
            commandChainTooDeepSentence("self"));
  EXPECT_EQ(static_cast<int>(triggered.size()), kMaxCommandChainDepth);
  EXPECT_EQ(studio.services->chainDepth, 0);
}

// Buttons whose action triggers the other button, and a mix of a button press and a node action.
TEST(TriggerCycleTest, ButtonPressesTriggeringEachOtherStopAtTheDepthLimit) {
  test::TempSupportDir support;
  TargetRegistry::instance().clear();
  WorkspaceStore store;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  QPointer<StudioViewState> state = &view->state();
  StudioServicesPtr services = studioServicesOf(view->state());

  int presses = 0;
  test::installFakeTargets(services)->triggerTarget = [state, &presses](std::string id) -> QCoro::Task<> {
    ++presses;
    Json button{{"type", "button"}, {"id", id}, {"action", {{"__action", "triggerTarget"}, {"targetId", other(id)}}}};
    co_await handleButtonPress(state, std::move(button));
  };
  const Json first{{"type", "button"}, {"id", "start"}, {"action", {{"__action", "triggerTarget"}, {"targetId", "a"}}}};
  EXPECT_EQ(failureOf(handleButtonPress(state, first)),
            commandChainTooDeepSentence(kMaxCommandChainDepth % 2 ? "b" : "a"));
  EXPECT_EQ(presses, kMaxCommandChainDepth);
  EXPECT_EQ(services->chainDepth, 0);

  // "a" is a button pressing "b"; "b" runs a node action triggering "a": one shared limit.
  presses = 0;
  std::weak_ptr<StudioServices> weak = services;
  test::installFakeTargets(services)->triggerTarget = [state, weak, &presses](std::string id) -> QCoro::Task<> {
    ++presses;
    if (id == "a") {
      Json button{{"type", "button"}, {"action", {{"__action", "triggerTarget"}, {"targetId", "b"}}}};
      co_await handleButtonPress(state, std::move(button));
    } else {
      Json action{{"action", "triggerTarget"}, {"targetId", "a"}};
      co_await handleNodeAction(weak.lock(), state, std::move(action));
    }
  };
  EXPECT_FALSE(failureOf(handleButtonPress(state, first)).empty());
  EXPECT_EQ(presses, kMaxCommandChainDepth);
  EXPECT_EQ(services->chainDepth, 0);
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
