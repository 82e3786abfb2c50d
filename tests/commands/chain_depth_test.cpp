// Plugin commands whose answers run them again, in the real engine: through the node action
// handler's command fallback, through the command queue, and through a target trigger that queues
// the command again. Each way shares one chain depth and stops with "Command chain is too deep".
#include "core/error.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"
#include "commands/button_press.h"
#include "commands/command_chaining.h"
#include "commands/node_actions.h"
#include "commands/studio_action_wiring.h"
#include "../commands/fake_studio.h"
#include "commands/command_queue.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/temp_support_dir.h"
#include "renderer/target_registry.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Each command counts its runs in the plugin data entry "runs" and answers with itself again.
constexpr const char* kLoopPlugin = R"JS(
function counted(ctx) { ctx.setPluginData("runs", ctx.getPluginData("runs", 0) + 1); }
module.exports = {
  manifest: { id: "chain-loop", name: "Chain Loop", version: "1.0.0" },
  commands: {
    "loop.self": function (ctx) { counted(ctx); return { __action: "ui.custom", command: "loop.self" }; },
    "loop.trigger": function (ctx) { counted(ctx); return { __action: "triggerTarget", targetId: "again" }; }
  }
};
)JS";

constexpr std::chrono::milliseconds kDeadline{15000};

class ChainDepthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    TargetRegistry::instance().clear();
    setCommandResultApplier({});
    auto plugin = std::make_shared<InstalledPlugin>();
    plugin->manifest.id = "chain-loop";
    plugin->mainJs = kLoopPlugin;
    host.installedPlugins().push_back(plugin);
    CommandRegistry registry;
    for (std::string id : {"loop.self", "loop.trigger"}) registry[id] = PluginCommandEntry{id, "chain-loop"};
    host.setCommandRegistry(registry);
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
    services = studioServicesOf(view->state());
  }
  void TearDown() override {
    setTestEnvironment(false);
    TargetRegistry::instance().clear();
  }

  int runs() const { return store.pluginData.value("runs", 0); }
  bool queueIdle() {
    return !view->state().queueDraining && view->state().extension<CommandQueueEntries>().waiting.empty();
  }
  // The message the queue recorded for its last failed command, once there is one.
  std::string recordedFailure() const {
    const Json* error = find(store.pluginData, "lastPluginRuntimeError");
    return error && error->is_object() ? textOf(*error, "message") : std::string();
  }

  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
  StudioServicesPtr services;
};

QCoro::Task<> captureFailure(QCoro::Task<> task, std::shared_ptr<std::optional<std::string>> out) {
  try {
    co_await std::move(task);
    *out = std::string();
  } catch (const AppException& e) {
    *out = e.sentence();
  }
}

// Runs the task to its end within the deadline; answers the sentence it failed with ("" when it
// completed, "timed out" when it did not end in time).
std::string failureWithinDeadline(QCoro::Task<> task) {
  auto outcome = std::make_shared<std::optional<std::string>>();
  startDetached(captureFailure(std::move(task), outcome), QStringLiteral("chain depth test"));
  if (!QTest::qWaitFor([&] { return outcome->has_value(); }, kDeadline.count())) return "timed out";
  return **outcome;
}

QCoro::Task<> pressCommand(StudioServicesPtr services, QPointer<StudioViewState> view, std::string command) {
  Json action = Json::object();
  action["command"] = command;
  co_await handleNodeAction(services, view, std::move(action));
}

TEST_F(ChainDepthTest, NodeActionFallbackStopsACommandAnsweringItself) {
  const std::string failure = failureWithinDeadline(pressCommand(services, &view->state(), "loop.self"));
  EXPECT_EQ(failure, commandChainTooDeepSentence("loop.self"));
  EXPECT_EQ(runs(), kMaxCommandChainDepth);
  EXPECT_EQ(services->chainDepth, 0);
}

TEST_F(ChainDepthTest, QueuedCommandAnsweringItselfStops) {
  enqueueCommand(view->state(), "loop.self", {}, "loop.self");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedFailure().empty() && queueIdle(); }, kDeadline.count()));
  EXPECT_EQ(recordedFailure(), "Exception: " + commandChainTooDeepSentence("loop.self"));
  // The queued run, then one run per level of the chain.
  EXPECT_EQ(runs(), kMaxCommandChainDepth + 1);
  EXPECT_EQ(services->chainDepth, 0);
}

// The target "again" is a button whose command is the one that triggered it: each trigger queues the
// command anew, so the chain goes through the queue rather than nesting.
TEST_F(ChainDepthTest, CommandsRequeuedByTheTargetsTheyTriggerStop) {
  QPointer<StudioViewState> state = &view->state();
  int triggers = 0;
  test::installFakeTargets(services)->triggerTarget = [state, &triggers](std::string id) -> QCoro::Task<> {
    ++triggers;
    Json button = Json::object();
    button["type"] = "button";
    button["id"] = id;
    button["command"] = "loop.trigger";
    co_await handleButtonPress(state, std::move(button));
  };
  enqueueCommand(view->state(), "loop.trigger", {}, "loop.trigger");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedFailure().empty() && queueIdle(); }, kDeadline.count()))
      << "runs: " << runs();
  EXPECT_EQ(recordedFailure(), "Exception: " + commandChainTooDeepSentence("again"));
  EXPECT_EQ(triggers, kMaxCommandChainDepth);
  EXPECT_EQ(runs(), kMaxCommandChainDepth + 1);
  EXPECT_EQ(services->chainDepth, 0);

  // A press of the user's own starts a fresh chain, as deep as the first one.
  store.pluginData = Json::object();
  triggers = 0;
  enqueueCommand(view->state(), "loop.trigger", {}, "loop.trigger");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedFailure().empty() && queueIdle(); }, kDeadline.count()));
  EXPECT_EQ(triggers, kMaxCommandChainDepth);
  EXPECT_EQ(runs(), kMaxCommandChainDepth + 1);
}

}  // namespace
}  // namespace korvane
