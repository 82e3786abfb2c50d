// What the command layer does with the gestures of drag sources, drop zones, the flow canvas and tab
// buttons: the click steps it records and the commands (with their payloads) it queues.
#include "commands/node_event_handler.h"

#include "../commands/fake_studio.h"
#include "commands/command_queue.h"
#include "commands/studio_action_wiring.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "support/temp_support_dir.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Feeds node maps straight into CommandNodeEvents on the state of a real StudioView and reads the
// results from two places: the steps that the fake targets' hook puts in `recorded`, and the
// entries left waiting in the view state's command queue. The view's services borrow the fake
// studio's command host, so a command that is started at once, not queued, shows up in the
// studio's call log. Drops, canvas gestures and taps can be checked right after the call. Tab
// presses finish later, so their tests wait for the record or the call before they assert.
class GestureCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is a single instance shared by the process, so it is cleared here and again in
    // TearDown; otherwise targets from one test would be visible in the next.
    TargetRegistry::instance().clear();
    view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
    services = studioServicesOf(view->state());
    // The view made its own services; swapping in the fake's host makes started commands run from
    // `studio.commands`, where the last test can read them back as "run ..." calls.
    services->host = studio.services->host;
    studio.commands["tabs.open"] = [](const Json&) { return Json(); };
    studio.commands["tabs.close"] = [](const Json&) { return Json(); };
    targets = test::installFakeTargets(services);
    targets->record = [this](std::string kind, Json values) { recorded.emplace_back(kind, values); };
    // The id is taken by value so that it lives in the coroutine frame. The captured `this` lives
    // in the lambda stored in `targets`, which must not be replaced while such a task is still
    // running.
    targets->builtInTarget = [this](std::string id) -> QCoro::Task<bool> {
      builtIns.push_back(id);
      co_return builtInAnswer;
    };
  }
  void TearDown() override { TargetRegistry::instance().clear(); }

  // Each payload is built at the moment of this call by running the entry's builder, so the result
  // shows what the command would get now. The entries stay in the queue.
  std::vector<std::pair<std::string, Json>> waiting() {
    std::vector<std::pair<std::string, Json>> out;
    for (auto& entry : view->state().extension<CommandQueueEntries>().waiting)
      out.emplace_back(entry.command, entry.payloadBuilder());
    return out;
  }
  // Counts the entries without running their payload builders.
  size_t waitingCount() { return view->state().extension<CommandQueueEntries>().waiting.size(); }

  test::FakeStudio studio;  // its command host runs the commands the node action handler starts
  WorkspaceStore store;
  // Declared after `store`, so it is destroyed before it: members go in reverse order, and the
  // store outlives the window.
  QWidget window;
  StudioView* view = nullptr;
  StudioServicesPtr services;
  std::shared_ptr<test::FakeTargets> targets;
  CommandNodeEvents events;
  std::vector<std::pair<std::string, Json>> recorded;
  // Ids that reach the built-in target hook. The tab tests expect it to stay empty, which shows
  // that tab presses take another route.
  std::vector<std::string> builtIns;
  bool builtInAnswer = true;
};

TEST_F(GestureCommandsTest, ADropRecordsAClickAndQueuesTheDropPayload) {
  const Json zone{{"type", "dropZone"}, {"command", "p.add"}, {"payload", {{"slot", "main"}}}};
  const Json payload{{"slot", "main"}, {"dragData", {{"kind", "button"}}}};
  events.nodeDropped(view->state(), zone, "p.add", payload);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].first, "click");
  // The step keeps the zone's own payload, {"slot":"main"}, without the dragged item; the queued
  // command below gets the full drop payload with `dragData`.
  EXPECT_EQ(recorded[0].second,
            (Json{{"node", zone}, {"command", "p.add"}, {"payload", {{"slot", "main"}}}, {"notify", true}}));
  EXPECT_EQ(waiting(), (std::vector<std::pair<std::string, Json>>{{"p.add", Json{{"payload", payload}}}}));
  EXPECT_TRUE(view->state().studioInteractionAt.isValid());
}

TEST_F(GestureCommandsTest, CanvasGesturesQueueWithoutRecording) {
  // An empty command name queues nothing, even though a payload came with it.
  events.nodeCommandRun(view->state(), "", Json{{"nodeId", "a"}});
  EXPECT_EQ(waitingCount(), 0u);
  events.nodeCommandRun(view->state(), "graph.move", Json{{"nodeId", "a"}, {"x", 30}, {"y", 40}});
  EXPECT_EQ(waiting(), (std::vector<std::pair<std::string, Json>>{
                           {"graph.move", Json{{"payload", {{"nodeId", "a"}, {"x", 30}, {"y", 40}}}}}}));
  EXPECT_TRUE(recorded.empty());
}

TEST_F(GestureCommandsTest, ATapRecordsAClickAndQueuesTheNodesCommandWhenItHasOne) {
  events.nodeTapped(view->state(), Json{{"type", "dragSource"}, {"label", "Button"}}, "");
  EXPECT_EQ(recorded.size(), 1u);
  EXPECT_EQ(waitingCount(), 0u);
  // The payload is not an argument here: the queued {"id":1} has to come from the node map itself.
  events.nodeTapped(view->state(), Json{{"type", "dragSource"}, {"command", "p.pick"}, {"payload", {{"id", 1}}}},
                    "p.pick");
  EXPECT_EQ(recorded.size(), 2u);
  ASSERT_EQ(waitingCount(), 1u);
  EXPECT_EQ(waiting()[0].first, "p.pick");
  EXPECT_EQ(waiting()[0].second["payload"], (Json{{"id", 1}}));
}

TEST_F(GestureCommandsTest, TabPressesRunTheRequestTabsAndRecordTheirSteps) {
  auto request = std::make_shared<RequestRecord>();
  request->id = "r1";
  request->name = "One";
  // The active request supplies the first tab, so after newTab the stored list holds two: r1 and
  // the new one.
  store.activeRequest = request;
  events.tabButtonPressed(view->state(), Json{{"type", "tabButton"}, {"text", "+"}, {"command", "requestTabsFixed.newTab"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorded.empty(); }, 2000));
  EXPECT_EQ(recorded[0].first, "command");
  EXPECT_EQ(recorded[0].second["targetId"], "requestTabsPluginNewTabButton");
  EXPECT_EQ(recorded[0].second["command"], "requestTabsFixed.newTab");
  // Checked right after the wait for the step, so this relies on the tab list being updated before
  // the step is recorded.
  ASSERT_EQ(store.pluginData["requestTabsPlugin"]["tabs"].size(), 2u);

  events.tabButtonPressed(view->state(), Json{{"type", "tabButton"},
                                              {"command", "requestTabsFixed.switchTab"},
                                              {"payload", {{"tabId", "r1"}}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.size() == 2; }, 2000));
  EXPECT_EQ(recorded[1].second["targetId"], "requestTabsPluginStrip");
  EXPECT_EQ(store.activeRequest->name, "One");

  // The close button reads `closeCommand` and `closePayload`, not `command` and `payload`; closing
  // r1 takes the list from two tabs to one.
  events.tabButtonClosePressed(view->state(), Json{{"type", "tabButton"},
                                                   {"closeCommand", "requestTabsFixed.closeTab"},
                                                   {"closePayload", {{"tabId", "r1"}}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.size() == 3; }, 2000));
  EXPECT_EQ(recorded[2].second["command"], "requestTabsFixed.closeTab");
  EXPECT_EQ(store.pluginData["requestTabsPlugin"]["tabs"].size(), 1u);
  EXPECT_EQ(waitingCount(), 0u);
  EXPECT_TRUE(builtIns.empty());
}

TEST_F(GestureCommandsTest, OtherTabPressesGoToTheNodeActionHandler) {
  events.tabButtonPressed(view->state(), Json{{"type", "tabButton"},
                                              {"command", "tabs.open"},
                                              {"payload", {{"tabId", "t1"}}}});
  events.tabButtonClosePressed(view->state(), Json{{"type", "tabButton"},
                                                   {"closeCommand", "tabs.close"},
                                                   {"closePayload", {{"tabId", "t1"}}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio.callsStartingWith("run ").size() == 2; }, 2000));
  const std::vector<std::string> runs = studio.callsStartingWith("run ");
  // rfind with position 0 is a starts-with test, so the arguments after the command name are left
  // open. The text comparison depends on key order: `payload` has to come before `action`.
  EXPECT_EQ(runs[0].rfind(R"(run tabs.open {"payload":{"tabId":"t1"},"action":{"command":"tabs.open")", 0), 0u) << runs[0];
  EXPECT_EQ(runs[1].rfind(R"(run tabs.close {"payload":{"tabId":"t1"},"action":{"command":"tabs.close")", 0), 0u)
      << runs[1];
  EXPECT_TRUE(builtIns.empty());
}

}  // namespace
}  // namespace korvane
