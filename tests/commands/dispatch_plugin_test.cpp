// The plugin action dispatcher: names under `__action` or `action`, multis through the node action
// handler, dialogs awaited, and the actions it carries out that would otherwise be dropped.
#include "commands/plugin_action_dispatcher.h"

#include "workspace/plugin_debug_log.h"
#include "fake_studio.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

class PluginDispatch : public ::testing::Test {
 protected:
  // Blocks until the dispatch has ended, including dialogs and commands it waits for, so the
  // checks after it see the finished effects.
  void dispatch(Json action) { awaitTask(dispatchPluginAction(studio.services, std::move(action))); }
  // A node action handler that records what reaches it.
  void recordNodeActions() {
    // Replaces the handler in the shared services, so it has to be called before the dispatch it
    // should observe. The new handler only records: an action that arrives here has no further
    // effect, which lets a test tell what was passed on from what the dispatcher did itself.
    studio.services->nodeActions = std::make_shared<test::LambdaNodeActions>(
        [this](Json action, std::optional<DialogHandle>, bool) -> QCoro::Task<> {
          nodeActions.push_back(action);
          co_return;
        });
  }
  test::FakeStudio studio;
  std::vector<Json> nodeActions;
};

TEST_F(PluginDispatch, NameUnderActionOrUnderscoreAction) {
  dispatch(Json{{"action", "showMessage"}, {"title", "A"}});
  dispatch(Json{{"__action", "showMessage"}, {"action", "showModal"}, {"title", "B"}});
  // A null under __action counts as missing, so the name is taken from action. The null title
  // likewise gives way to the default "Message".
  dispatch(Json{{"__action", nullptr}, {"action", "showMessage"}, {"title", nullptr}});
  ASSERT_EQ(studio.dialogs->shown.size(), 3u);
  EXPECT_EQ(studio.dialogs->shown[0].kind, "message");
  EXPECT_EQ(studio.dialogs->shown[1].kind, "message");  // __action wins
  EXPECT_EQ(studio.dialogs->shown[1].title, "B");
  EXPECT_EQ(studio.dialogs->shown[2].title, "Message");
}

TEST_F(PluginDispatch, WaitsForTheMessageDialogToClose) {
  // Must be set before the dispatch, so that the message dialog stays open until release is
  // called.
  studio.dialogs->holdOpen = true;
  bool done = false;
  // The pointers are passed as parameters because the lambda is a temporary that is gone after
  // this statement, while the coroutine goes on. Parameters are copied into the coroutine's frame,
  // whereas captures would be read from the destroyed lambda.
  auto task = [](test::FakeStudio* s, bool* flag) -> QCoro::Task<> {
    Json action = Json::object();
    action["__action"] = "showMessage";
    co_await dispatchPluginAction(s->services, std::move(action));
    *flag = true;
  }(&studio, &done);
  // The task has already run up to the open dialog and is suspended there, so the flag can be set
  // only after the release.
  EXPECT_FALSE(done);
  studio.dialogs->release();
  awaitTask(std::move(task));
  EXPECT_TRUE(done);
}

TEST_F(PluginDispatch, MultiItemsGoToTheNodeHandlerNamedUnderAction) {
  recordNodeActions();
  dispatch(Json{{"__action", "multi"},
                {"actions",
                 {Json{{"__action", "ui.setValue"}, {"targetId", "t"}, {"value", "v"}},
                  Json{{"__action", "x"}, {"action", "own"}}, "skipped", Json{{"__action", "ui.disable"}, {"targetId", "d"}}}}});
  // Of the four items two arrive. The name under __action is copied to action, but an action of
  // the item's own is kept, so the second arrives as "own" and not as "x". The string is skipped,
  // and ui.disable is handled before the node handler.
  ASSERT_EQ(nodeActions.size(), 2u);
  EXPECT_EQ(nodeActions[0]["action"], "ui.setValue");
  EXPECT_EQ(nodeActions[1]["action"], "own");
  // ui.disable is applied by the runtime dispatcher instead of running as a command of that name.
  EXPECT_EQ(studio.registry.overridesFor("d"), (Json{{"disabled", true}}));
}

// These names are carried out by the dispatcher itself, whichever key holds them, so neither the
// node handler nor a command sees them. Enabling stores disabled as false instead of removing the
// entry. The target can come from targetId, id or a selector, where "#c" means the id c.
TEST_F(PluginDispatch, DisableEnableAndFocusWorkOnEveryPath) {
  recordNodeActions();
  dispatch(Json{{"action", "ui.disable"}, {"targetId", "a"}});
  dispatch(Json{{"__action", "ui.enable"}, {"targetId", "b"}});
  dispatch(Json{{"action", "focus"}, {"selector", "#c"}});
  dispatch(Json{{"__action", "ui.requestFocus"}, {"id", "d"}});
  EXPECT_TRUE(nodeActions.empty());
  EXPECT_EQ(studio.registry.overridesFor("a"), (Json{{"disabled", true}}));
  EXPECT_EQ(studio.registry.overridesFor("b"), (Json{{"disabled", false}}));
  EXPECT_EQ(studio.callsStartingWith("focus"), (std::vector<std::string>{"focus c", "focus d"}));
  EXPECT_TRUE(studio.callsStartingWith("run ").empty());
}

TEST_F(PluginDispatch, OtherUiNamesGoToTheNodeHandler) {
  recordNodeActions();
  // The action is passed on as it came, with its name still under __action. Only the items of a
  // multi get the name copied to action.
  dispatch(Json{{"__action", "ui.hide"}, {"targetId", "t"}});
  ASSERT_EQ(nodeActions.size(), 1u);
  EXPECT_EQ(nodeActions[0]["__action"], "ui.hide");
}

// Without a node action handler of its own, the studio's stand-in applies runtime UI names.
TEST_F(PluginDispatch, StandInNodeHandlerAppliesRuntimeUiNames) {
  dispatch(Json{{"action", "ui.hide"}, {"targetId", "t"}});
  EXPECT_TRUE(studio.registry.containsHidden("t"));
}

TEST_F(PluginDispatch, RunCommandTriggerTargetAndSendRequestAreCarriedOut) {
  // Both commands answer with an action of their own. The dispatcher has to carry out that answer
  // too, and the hidden node and the log entry further down show that it did.
  studio.commands["plugin.next"] = [](const Json&) { return Json{{"__action", "ui.hide"}, {"targetId", "n"}}; };
  studio.commands["core.request.send"] = [](const Json&) { return Json{{"__action", "debug.log"}, {"message", "sent"}}; };
  dispatch(Json{{"__action", "runCommand"}, {"command", "plugin.next"}, {"payload", {{"p", 1}}}});
  dispatch(Json{{"action", "triggerTarget"}, {"targetId", "core.body.addButton"}});
  dispatch(Json{{"__action", "sendRequest"}});
  // With a responseCommand in the payload the request goes through the core.request.send command,
  // which receives the whole payload. The plain sendRequest above goes to the studio's own send
  // instead, so there is one "send" call and one run of the command.
  dispatch(Json{{"__action", "sendRequest"}, {"payload", {{"responseCommand", "show.result"}}}});
  EXPECT_TRUE(studio.registry.containsHidden("n"));
  EXPECT_EQ(studio.callsStartingWith("trigger"), std::vector<std::string>{"trigger core.body.addButton"});
  EXPECT_EQ(studio.callsStartingWith("send"), std::vector<std::string>{"send"});
  EXPECT_EQ(studio.callsStartingWith("run "),
            (std::vector<std::string>{R"(run plugin.next {"payload":{"p":1}})",
                                      R"(run core.request.send {"payload":{"responseCommand":"show.result"}})"}));
  const Json logs = pluginDebugLogs(studio.store);
  ASSERT_EQ(logs.size(), 1u);  // the send's answer was dispatched here
  EXPECT_TRUE(logs[0].get<std::string>().ends_with("] [info] [unknown-plugin] sent"));
}

// A key that is present keeps its value even when empty, so the level prints as "[]". Only missing
// keys get the defaults info, unknown-plugin and "Debug log". The comparison covers the end of the
// line and leaves its beginning open.
TEST_F(PluginDispatch, DebugLogKeepsPresentEmptyValues) {
  dispatch(Json{{"__action", "debug.log"}, {"level", ""}, {"pluginId", "p"}, {"message", "m"}});
  dispatch(Json{{"action", "debug.log"}});
  const Json logs = pluginDebugLogs(studio.store);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(logs[0].get<std::string>().ends_with("] [] [p] m"));
  EXPECT_TRUE(logs[1].get<std::string>().ends_with("] [info] [unknown-plugin] Debug log"));
}

TEST_F(PluginDispatch, OwnershipInspectWritesTheNamedEntry) {
  studio.nodeOwners = Json{{"node1", "plugin.a"}};
  dispatch(Json{{"__action", "ui.ownership.inspect"}, {"resultKey", "owners2"}});
  // This check has to stand before the second dispatch, which names no resultKey and so writes the
  // default entry. It shows that a given key replaces the default instead of adding to it.
  EXPECT_FALSE(studio.store.pluginData.contains("uiOwnershipRegistry"));
  EXPECT_EQ(studio.store.pluginData["owners2"]["owners"], (Json{{"node1", "plugin.a"}}));
  EXPECT_TRUE(studio.store.pluginData["owners2"]["updatedAt"].is_string());
  dispatch(Json{{"__action", "ui.ownership.inspect"}});
  EXPECT_TRUE(studio.store.pluginData.contains("uiOwnershipRegistry"));
}

TEST_F(PluginDispatch, SetFieldsThenSendsAndAppliesTheAnswerHere) {
  recordNodeActions();
  studio.commands["core.request.send"] = [](const Json&) { return Json{{"action", "showMessage"}, {"message", "done"}}; };
  dispatch(Json{{"__action", "setFields"}, {"fields", {{"activeRequest.url", "u"}}}, {"sendAfterSetFields", true}});
  ASSERT_EQ(nodeActions.size(), 1u);
  // The node handler gets the action under the key action and without sendAfterSetFields, so the
  // sending stays with the dispatcher. The command then runs with an empty payload, and its answer
  // is dispatched as well, which opens the message dialog.
  EXPECT_EQ(nodeActions[0], (Json{{"action", "setFields"}, {"fields", {{"activeRequest.url", "u"}}}}));
  EXPECT_EQ(studio.callsStartingWith("run "), std::vector<std::string>{"run core.request.send {}"});
  ASSERT_EQ(studio.dialogs->shown.size(), 1u);
  EXPECT_EQ(studio.dialogs->shown[0].message, "done");
}

// A blank key, names with nothing to do here and an action that is not a map must leave no trace
// in the plugin data, the dialogs or the recorded calls. After mounted turns false even a valid
// showMessage is dropped, so that step has to stay last.
TEST_F(PluginDispatch, IgnoresWhatItCannotUse) {
  studio.store.pluginData = Json::object();
  dispatch(Json{{"__action", "setPluginData"}, {"key", " "}, {"value", 1}});
  dispatch(Json{{"__action", "refresh"}});
  dispatch(Json{{"__action", "close"}});
  dispatch(Json("not a map"));
  studio.mounted = false;
  dispatch(Json{{"__action", "showMessage"}});
  EXPECT_EQ(studio.store.pluginData, Json::object());
  EXPECT_TRUE(studio.dialogs->shown.empty());
  EXPECT_TRUE(studio.calls.empty());
}

TEST_F(PluginDispatch, PluginDataBusAndRecorder) {
  dispatch(Json{{"__action", "setPluginData"}, {"key", "k"}, {"value", {{"a", 1}}}, {"preserveInputs", true}});
  EXPECT_EQ(studio.store.pluginData["k"], (Json{{"a", 1}}));
  dispatch(Json{{"action", "bus.clearTrace"}});
  EXPECT_EQ(studio.callsStartingWith("bus").size(), 1u);
  // No recorder callback is set yet, so the action tells the user by a message. The callback set
  // below makes the start action call it exactly once.
  dispatch(Json{{"__action", "workflow.createRecording"}});
  EXPECT_EQ(studio.dialogs->shown.back().message, "Workflow recording is not available yet.");
  int started = 0;
  studio.targets->startRecordingWith = [&] { ++started; };
  dispatch(Json{{"__action", "workflow.startRecording"}});
  EXPECT_EQ(started, 1);
}

TEST_F(PluginDispatch, NodeModalButtonsRunThroughTheStandInHandler) {
  NodeModalHooks hooks = nodeModalHooksFor(studio.services);
  awaitTask(hooks.handleNodeAction(Json{{"text", "Close"}, {"action", "close"}}, 4));
  awaitTask(hooks.handleNodeAction(Json{{"action", "ui.hide"}, {"targetId", "t"}, {"close", false}}, 5));
  awaitTask(hooks.handleNodeAction(Json{{"action", "ui.show"}, {"targetId", "t"}}, 6));
  // The numbers are the dialog handles passed with each action. Handle 5 is missing because its
  // action says close: false, while 6 closes because a missing close key counts as true.
  EXPECT_EQ(studio.dialogs->closedHandles, (std::vector<DialogHandle>{4, 6}));
}

}  // namespace
}  // namespace korvane
