// Button and icon-button presses on a real studio view: the order in which a press's checks decide,
// what each queues (command and payload), and the failures each reports.
#include "commands/button_press.h"

#include "../commands/fake_studio.h"
#include "commands/studio_action_wiring.h"
#include "commands/command_queue.h"
#include "renderer/studio_view.h"
#include "support/wait_task.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "renderer/target_registry.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Runs presses on a real view without a plugin host and observes them at three points: the entries
// left in the command queue, the dialogs asked for, and the target triggers noted in calls.
// Commands are judged by what was queued, not by what they would do.
class ButtonPressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is one instance for the whole process, so it is emptied before and after each
    // test to keep targets from leaking between them.
    TargetRegistry::instance().clear();
    view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
    services = studioServicesOf(view->state());
    // The view must be wrapped before the next line, because the fallback actions are built from
    // services->view and would otherwise get the view without the recording dialogs.
    services->view = std::make_shared<test::ViewWithDialogs>(services->view, dialogs);
    families = std::make_shared<test::FakeActionFamilies>(std::make_shared<UnavailableActions>(services->view));
    services->families.collections = families;
    test::installFakeTargets(services)->triggerTarget = [this](std::string id) -> QCoro::Task<> {
      calls.push_back("trigger " + id);
      co_return;
    };
  }
  void TearDown() override {
    TargetRegistry::instance().clear();
  }

  // The commands waiting in the view's queue with the payload each would receive.
  std::vector<std::pair<std::string, Json>> waiting() {
    // Reading does not take entries out of the queue, but it runs each payload builder again on
    // every call.
    std::vector<std::pair<std::string, Json>> out;
    for (auto& entry : view->state().extension<CommandQueueEntries>().waiting)
      out.emplace_back(entry.command, entry.payloadBuilder());
    return out;
  }
  // Returns once the handler has finished, and a failure of the handler is thrown from here, which
  // the test of failed checks relies on.
  void press(const Json& node) { test::waitForTask(handleButtonPress(&view->state(), node)); }

  test::TempSupportDir support;
  WorkspaceStore store;
  QWidget window;
  StudioView* view = nullptr;
  StudioServicesPtr services;
  std::shared_ptr<test::FakeActionFamilies> families;
  std::shared_ptr<test::RecordingDialogs> dialogs = std::make_shared<test::RecordingDialogs>();
  std::vector<std::string> calls;
};

TEST_F(ButtonPressTest, ChecksDecideInOrder) {
  struct Case {
    const char* name;
    Json node;
    // A null payload in an expected entry means that the payload is not compared, only the
    // command.
    std::vector<std::pair<std::string, Json>> queued;
    std::vector<std::string> shown;  // dialog kinds
    std::vector<std::string> calls;
  };
  const Json payload{{"id", 7}};
  // A missing payload gives an empty object, while an explicit null is passed on as null. A
  // command in a map wins over its "modal" type, and "afterSendCommand" travels with the payload
  // while the type is left out. "run" with plugin id "p1" becomes "p1.run", but "other.run"
  // already has a dot and stays.
  const Case cases[] = {
      {"a text action is a command id, trimmed",
       {{"action", " p.run "}, {"command", "ignored"}, {"payload", payload}},
       {{"p.run", {{"payload", payload}}}}},
      {"a text action without payload", {{"action", "p.run"}}, {{"p.run", Json::object()}}},
      {"a text action with a null payload", {{"action", "p.run"}, {"payload", nullptr}}, {{"p.run", {{"payload", nullptr}}}}},
      {"a blank text action falls back to the command", {{"action", "  "}, {"command", "n.cmd"}}, {{"n.cmd", Json()}}},
      {"map command without __action",
       {{"action", {{"command", " m.run "}, {"payload", payload}, {"afterSendCommand", "a.next"}, {"type", "modal"}}}},
       {{"m.run", {{"payload", payload}, {"afterSendCommand", "a.next"}}}}},
      {"__command gets the plugin id", {{"action", {{"__command", "run"}, {"__pluginId", "p1"}}}}, {{"p1.run", Json::object()}}},
      {"__command with a dot stays", {{"action", {{"__command", "other.run"}, {"__pluginId", "p1"}, {"payload", 1}}}},
       {{"other.run", {{"payload", 1}}}}},
      {"runCommand", {{"action", {{"__action", "runCommand"}, {"command", "r.c"}, {"payload", payload}}}},
       {{"r.c", {{"payload", payload}}}}},
      {"triggerTarget", {{"action", {{"__action", "triggerTarget"}, {"targetId", "t1"}}}}, {}, {}, {"trigger t1"}},
      {"a modal", {{"action", {{"type", "modal"}, {"title", "M"}}}}, {}, {"nodeModal"}},
      {"runAction hands the inner map on", {{"action", {{"__action", "runAction"}, {"action", {{"action", "showMessage"}}}}}},
       {}, {"message"}},
      {"anything else is a node action", {{"action", {{"action", "showMessage"}, {"message", "hi"}}}}, {}, {"message"}},
      {"a text action core.collection.new is queued", {{"action", "core.collection.new"}}, {{"core.collection.new", Json::object()}}},
      {"no action and no command", {{"text", "Nothing"}}, {}},
  };
  for (const auto& c : cases) {
    // All cases share one view, so the queue, the dialogs and the triggers are emptied first, or a
    // case would see what the one before it left behind.
    view->state().extension<CommandQueueEntries>().waiting.clear();
    dialogs->shown.clear();
    calls.clear();
    Json node = c.node;
    node["id"] = "b";
    press(node);
    auto got = waiting();
    // Stops the test on a different size, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(got.size(), c.queued.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.queued[i].first) << c.name;
      if (!c.queued[i].second.is_null()) EXPECT_EQ(got[i].second, c.queued[i].second) << c.name;
    }
    std::vector<std::string> kinds;
    // Only the kind of each dialog is compared, so a changed title or message text does not show
    // here.
    for (const auto& s : dialogs->shown) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, c.shown) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

TEST_F(ButtonPressTest, StringActionsAreLoggedWithTheirBlanks) {
  test::LogCapture log;
  press({{"id", "b"}, {"action", " p.run "}});
  // The log line keeps the blanks around " p.run ", although the command is queued trimmed, and a
  // button without a text is logged as "null".
  EXPECT_TRUE(log.contains("PLUGIN/UI BUTTON STRING ACTION id=b text=null action= p.run "));
}

// These failures reach the caller as exceptions and leave no other trace: nothing queued, no
// notice, no recorded runtime error. Commands that the button runs itself behave differently, as a
// later test shows.
TEST_F(ButtonPressTest, FailedChecksCarryTheirSentencesAndShowNothing) {
  struct Case {
    Json action;
    const char* sentence;
  };
  // An empty "__command" is still taken as a direct command and refused for its missing name,
  // rather than passed over for the next check. The last row has an inner action, but as text
  // instead of a map.
  const Case cases[] = {
      {{{"__action", "triggerTarget"}}, kTriggerTargetNeedsId},
      {{{"__command", ""}}, kDirectCommandNeedsName},
      {{{"__action", "runCommand"}}, kRunCommandNeedsCommand},
      {{{"__action", "runAction"}, {"action", "text"}}, kRunActionNeedsMap},
  };
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  for (const auto& c : cases) {
    try {
      press({{"id", "b"}, {"action", c.action}});
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no failure for " << c.action.dump();
    } catch (const AppException& e) {
      EXPECT_EQ(e.sentence(), c.sentence);
    }
  }
  EXPECT_TRUE(waiting().empty());
  EXPECT_EQ(notices.count(), 0);
  EXPECT_FALSE(store.pluginData.contains("lastPluginRuntimeError"));
}

// Given as the button's command, "core.collection.new" runs at once and bypasses the queue. The
// same id as a text action is queued, as the table of checks above has it.
TEST_F(ButtonPressTest, OwnCommandsOpenDialogsAndReportTheirFailures) {
  int prompted = 0;
  families->newCollectionPrompt = [&](QPointer<StudioViewState>) -> QCoro::Task<> {
    ++prompted;
    co_return;
  };
  press({{"id", "b"}, {"command", "core.collection.new"}});
  EXPECT_EQ(prompted, 1);
  EXPECT_TRUE(waiting().empty());

  families->newCollectionPrompt = [](QPointer<StudioViewState>) -> QCoro::Task<> {
    throw AppException("No room");
    // Never reached, but needed: without a co_return the lambda would not be a coroutine, and the
    // exception would come from the call itself instead of from awaiting the task.
    co_return;
  };
  test::LogCapture log;
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  // This press must return normally. The failure is reported in three places instead: the log, the
  // "lastPluginRuntimeError" entry with the command and its payload, and a single notice.
  press({{"id", "b"}, {"command", "core.collection.new"}, {"payload", {{"k", 1}}}});
  EXPECT_TRUE(log.contains("PLUGIN/UI BUTTON COMMAND ERROR command=core.collection.new error=Exception: No room"));
  const Json& error = store.pluginData["lastPluginRuntimeError"];
  // The failure was thrown as "No room", and the reports put "Exception: " in front of it.
  EXPECT_EQ(error["message"], "Exception: No room");
  EXPECT_EQ(error["command"], "core.collection.new");
  EXPECT_EQ(error["payload"], Json({{"k", 1}}));
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices[0][0].toString(), "Command failed: Exception: No room");
}

// An icon button ignores a text action that an ordinary button would queue as a command id. Only
// its "command" counts.
TEST_F(ButtonPressTest, IconButtonsOnlyQueueTheirCommand) {
  test::waitForTask(handleIconButtonPress(&view->state(), {{"id", "i"}, {"action", "p.run"}}));
  EXPECT_TRUE(waiting().empty());
  test::waitForTask(handleIconButtonPress(&view->state(), {{"id", "i"}, {"command", "i.run"}, {"payload", {{"a", 1}}}}));
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_EQ(waiting()[0].first, "i.run");
}

}  // namespace
}  // namespace korvane
