// The runtime action dispatcher: runtime UI changes on the registry, plugin data writes, multis,
// chained commands, triggered targets, dialogs and the entry points of other subsystems.
#include "commands/runtime_action_dispatcher.h"

#include "commands/action_caller.h"
#include "commands/command_chaining.h"
#include "core/unsupported_operation.h"

#include "commands/dialog_widgets.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "renderer/studio_view.h"

#include "fake_studio.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// Each test gets its own FakeStudio, so the registry, the recorded calls and the notification
// count start empty. Tests dispatch an action and then read the outcome either from the real
// registry and store or from the list of outgoing calls.
class RuntimeDispatch : public ::testing::Test {
 protected:
  // Waits for the action to finish, so an expectation can follow directly. An exception thrown by
  // the dispatcher comes out here, which the robot and cycle tests rely on to catch it.
  void dispatch(Json action) { awaitTask(dispatchRuntimeAction(studio.services, std::move(action))); }
  // Awaits each action before starting the next. This differs from handing the dispatcher one Json
  // array, which is a single dispatch.
  void dispatchAll(std::initializer_list<Json> actions) {
    for (const Json& a : actions) dispatch(a);
  }
  test::FakeStudio studio;
};

// Builds an action aimed at target "t". The extra keys are written last and win over the defaults,
// so passing {"targetId", "p"} moves the action to "p".
Json ui(const char* name, Json extra = Json::object()) {
  Json action{{"__action", name}, {"targetId", "t"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) action[it.key()] = it.value();
  return action;
}

// Checks that setProps, setText, enable and disable each throw away what the target had before,
// while addClass and removeClass edit the class list already there.
TEST_F(RuntimeDispatch, PropertyActionsReplaceTheTargetsOverrides) {
  struct Case {
    const char* what;
    std::vector<Json> actions;
    Json overrides;
  };
  // The overrides column is the whole expected object, so a leftover key fails the case. In the
  // messy class case, " x  y x " splits into x, y, x; removing y and dropping the repeated x
  // leaves "x". In the setText case the number 5 is stored as the text "5" under both keys.
  const Case cases[] = {
      {"setProps after setText keeps only the props",
       {ui("ui.setText", {{"value", "v"}}), ui("ui.setProps", {{"props", {{"label", "L"}}}})},
       {{"label", "L"}}},
      {"disable after setProps keeps only disabled",
       {ui("ui.setProps", {{"props", {{"label", "L"}}}}), ui("ui.disable")},
       {{"disabled", true}}},
      {"enable", {ui("ui.disable"), ui("ui.enable")}, {{"disabled", false}}},
      {"setText writes value and text", {ui("ui.setText", {{"value", 5}})}, {{"value", "5"}, {"text", "5"}}},
      {"props not a map does nothing", {ui("ui.setProps", {{"props", "x"}})}, Json::object()},
      {"two classes in the order added", {ui("ui.addClass", {{"className", "a"}}), ui("ui.addClass", {{"className", " b "}})},
       {{"className", "a b"}}},
      {"the same class once", {ui("ui.addClass", {{"className", "a"}}), ui("ui.addClass", {{"className", "a"}})},
       {{"className", "a"}}},
      {"removing the first leaves the second",
       {ui("ui.addClass", {{"className", "a"}}), ui("ui.addClass", {{"className", "b"}}),
        ui("ui.removeClass", {{"className", "a"}})},
       {{"className", "b"}}},
      {"classes from a messy override",
       {ui("ui.setProps", {{"props", {{"className", " x  y x "}}}}), ui("ui.removeClass", {{"className", "y"}})},
       {{"className", "x"}}},
      {"blank class does nothing", {ui("ui.addClass", {{"className", "  "}})}, Json::object()},
      {"blank target does nothing", {Json{{"__action", "ui.disable"}, {"targetId", " "}}}, Json::object()},
  };
  for (const auto& c : cases) {
    // All cases use target "t", so without this reset the overrides of one case would be found in
    // the next.
    studio.registry.resetRuntimeUi();
    for (const Json& a : c.actions) dispatch(a);
    // A target without overrides answers an empty object, which is how the cases that do nothing
    // are told apart.
    EXPECT_EQ(studio.registry.overridesFor("t"), c.overrides) << c.what;
  }
}

// Walks one target through a sequence in which each step starts from the state the last one left,
// so the order of the dispatches matters.
TEST_F(RuntimeDispatch, StructuralActionsAndHiddenMarks) {
  const Json node{{"type", "text"}, {"value", "n"}};
  dispatchAll({ui("ui.replaceWith", {{"node", node}}), ui("ui.append", {{"node", node}})});
  const Json mutations = studio.registry.mutationsFor("t");
  EXPECT_FALSE(mutations.contains("replaceWith"));  // the append drops the replacement
  EXPECT_EQ(mutations["append"], Json::array({node}));

  // At this point "t" already holds an appended node and now gets a prepended one. Emptying must
  // drop both, so `empty` is the only key left.
  dispatchAll({ui("ui.prepend", {{"node", node}}), ui("ui.empty")});
  EXPECT_EQ(studio.registry.mutationsFor("t"), (Json{{"empty", true}}));

  // A second target, "u", is removed along the way. Showing "t" must clear just its own mark, and
  // the later showAll has to leave no hidden id from either target.
  dispatchAll({ui("ui.hide"), Json{{"__action", "ui.remove"}, {"targetId", "u"}}});
  EXPECT_TRUE(studio.registry.containsHidden("t"));
  dispatch(ui("ui.show"));
  EXPECT_FALSE(studio.registry.containsHidden("t"));
  dispatch(Json{{"__action", "ui.showAll"}});
  EXPECT_TRUE(studio.registry.hiddenIds().empty());

  // Sets up both a hidden mark and an override first, so that isEmpty() proves the clear reaches
  // more than one kind of runtime state.
  dispatchAll({ui("ui.hide"), ui("ui.setProps", {{"props", {{"a", 1}}}}), Json{{"__action", "ui.clearRuntimeUi"}}});
  EXPECT_TRUE(studio.registry.isEmpty());
  // The fake view writes "draft" when the predicate it receives accepts a path under the variable
  // importer's draft. The single entry shows that just one action of this test asked for inputs to
  // be disposed.
  EXPECT_EQ(studio.callsStartingWith("dispose"), std::vector<std::string>{"dispose draft"});
  // One record for each of the two ui.hide dispatches. Removing "u" adds no hide record.
  EXPECT_EQ(studio.callsStartingWith("record hide"), (std::vector<std::string>{R"(record hide {"targetId":"t"})",
                                                                               R"(record hide {"targetId":"t"})"}));
}

// A plugin's answer, marked by the host with the plugin that gave it: the nodes it inserts and the
// props it overrides belong to that plugin; unmarked (the user, a page, a replay), to none.
TEST_F(RuntimeDispatch, InsertedNodesAndOverriddenPropsBelongToThePluginWhoseAnswerItIs) {
  // The node already names another plugin in its own `pluginOwner`. That claim must not decide who
  // inserted it: the dispatcher adds its mark under a separate key and leaves this one as it came.
  const Json node{{"type", "button"}, {"pluginOwner", "victim"}};
  // Marks the whole answer as coming from "asker". The three actions use separate targets, t, p
  // and r, so the append, the override and the replacement can be checked independently.
  const Json marked = withCallerPlugin(
      Json::array({ui("ui.append", {{"node", node}}), ui("ui.setProps", {{"targetId", "p"}, {"props", {{"a", 1}}}}),
                   ui("ui.replaceWith", {{"targetId", "r"}, {"node", node}})}),
      "asker");
  awaitTask(dispatchRuntimeAction(studio.services, marked));
  // The expected node is the original with one key added, so the comparison also fails if the
  // dispatcher alters anything else in it.
  Json owned = node;
  owned[kRuntimeInsertedKey] = "asker";
  EXPECT_EQ(studio.registry.mutationsFor("t")["append"], Json::array({owned}));
  EXPECT_EQ(studio.registry.mutationsFor("r")["replaceWith"], owned);
  EXPECT_EQ(studio.registry.overridesFor("p"), (Json{{"a", 1}, {kOverrideAuthorKey, "asker"}}));

  // The same kinds of action without the mark: the node must be stored exactly as given and the
  // override must carry no author key.
  dispatchAll({ui("ui.prepend", {{"node", node}}), ui("ui.setProps", {{"targetId", "q"}, {"props", {{"a", 1}}}})});
  EXPECT_EQ(studio.registry.mutationsFor("t")["prepend"], Json::array({node}));
  EXPECT_EQ(studio.registry.overridesFor("q"), (Json{{"a", 1}}));
}

TEST_F(RuntimeDispatch, SetValueWritesTheBindThenOverrides) {
  // The bind path has spaces around it, and the expected call below has none, so the path is
  // trimmed before it is written.
  studio.liveNodes["notes"] = Json{{"bind", " pluginData.n.text "}};
  dispatch(Json{{"__action", "ui.setValue"}, {"targetId", "notes"}, {"value", "hi"}});
  // No live node is registered for urlInput, yet its value goes to activeRequest.url. The setText
  // that follows changes only what is shown and writes no bind.
  dispatch(Json{{"__action", "ui.setValue"}, {"targetId", "urlInput"}, {"value", "http://x"}});
  dispatch(Json{{"__action", "ui.setText"}, {"targetId", "urlInput"}, {"value", "shown only"}});
  // Neither a bind nor a value is given here. The input is still updated, with empty text, and
  // nothing is written to a bind.
  dispatch(Json{{"__action", "ui.setValue"}, {"targetId", "other"}});
  EXPECT_EQ(studio.callsStartingWith("bind"),
            (std::vector<std::string>{"bind pluginData.n.text=hi", "bind activeRequest.url=http://x"}));
  EXPECT_EQ(studio.callsStartingWith("liveText"),
            (std::vector<std::string>{"liveText notes=hi", "liveText urlInput=http://x", "liveText urlInput=shown only",
                                      "liveText other="}));
  // The later setText replaced the override that setValue had left, so both keys hold its text.
  EXPECT_EQ(studio.registry.overridesFor("urlInput"), (Json{{"value", "shown only"}, {"text", "shown only"}}));
  EXPECT_EQ(studio.notifications, 0);  // the registry's change callback rebuilds; no store notification
}

TEST_F(RuntimeDispatch, FocusTakesTargetIdThenIdThenSelector) {
  // The first action carries both ids and the targetId wins, trimmed to "a". The selector loses
  // its leading '#'. The last target is blank after trimming, so four actions give three focus
  // calls.
  dispatchAll({Json{{"__action", "ui.focus"}, {"targetId", " a "}, {"id", "b"}},
               Json{{"__action", "ui.requestFocus"}, {"id", "b"}},
               Json{{"__action", "focus"}, {"selector", "#c"}},
               Json{{"__action", "ui.focus"}, {"targetId", "   "}}});
  EXPECT_EQ(studio.callsStartingWith("focus"), (std::vector<std::string>{"focus a", "focus b", "focus c"}));
}

// The refusal must come before the dispatcher logs the incoming action, so the test watches the
// log as well as the exception.
TEST_F(RuntimeDispatch, RobotNamesAreRefusedBeforeAnythingElse) {
  test::LogCapture log;
  for (const char* name : {"uiRobot.run", "robot.move", "test.runUiRobot"}) {
    try {
      // A dispatch that returns normally falls through to ADD_FAILURE, so a name that is accepted
      // by mistake cannot pass unnoticed.
      dispatch(Json{{"__action", name}});
      ADD_FAILURE() << name;
    } catch (const UnsupportedOperation& e) {
      EXPECT_EQ(e.message(), kRobotDriverDisabled);
    }
  }
  // The capture has been open since before the loop, so this covers all three names.
  EXPECT_FALSE(log.contains("RUNTIME ACTION IN"));
  // An ordinary action does produce the line. Without this, the check above would also pass if the
  // log text changed or the capture did not work.
  dispatch(ui("ui.hide"));
  EXPECT_TRUE(log.contains("RUNTIME ACTION IN type=ui.hide target=t"));
}

TEST_F(RuntimeDispatch, ANameOnlyUnderActionTravelsThroughTheOtherDispatchers) {
  // There is no `__action` key here, only `action`, and the hide must still arrive at the same
  // registry.
  dispatch(Json{{"action", "ui.hide"}, {"targetId", "t"}});
  EXPECT_TRUE(studio.registry.containsHidden("t"));
}

TEST_F(RuntimeDispatch, SetPluginDataMergesAndTheTestKeysResetHard) {
  // Seeds a map to merge into, plus old runtime state and an old test result that the reset below
  // has to remove.
  studio.store.pluginData = Json{{"m", {{"a", 1}, {"b", 2}}},
                                 {"runtimeHiddenTargets", {"x"}},
                                 {"runtimeNodeOverrides", {{"x", {{"a", 1}}}}},
                                 {"runtimeUiMutationTestResults", {{"old", true}}}};
  // The key is trimmed to "m" and the maps are merged: a stays 1 because the new value does not
  // mention it, and b goes from 2 to 3. The write gives one notification and one scheduled
  // rebuild.
  dispatch(Json{{"__action", "setPluginData"}, {"key", " m "}, {"value", {{"b", 3}}}});
  EXPECT_EQ(studio.store.pluginData["m"], (Json{{"a", 1}, {"b", 3}}));
  EXPECT_EQ(studio.notifications, 1);
  EXPECT_EQ(studio.callsStartingWith("appRebuild").size(), 1u);

  test::LogCapture log;
  // Writing this key clears the runtime entries too, although the action names none of them.
  // `runtimeNodeMutations` was not in the seed, so the reset creates it rather than just emptying
  // what exists.
  dispatch(Json{{"__action", "setPluginData"}, {"key", "runtimeUiMutationTestResults"}, {"value", Json::object()}});
  EXPECT_TRUE(log.contains("RUNTIME TEST RESET HARD CLEAR"));
  EXPECT_EQ(studio.store.pluginData["runtimeHiddenTargets"], Json::array());
  EXPECT_EQ(studio.store.pluginData["runtimeNodeOverrides"], Json::object());
  EXPECT_EQ(studio.store.pluginData["runtimeNodeMutations"], Json::object());
  EXPECT_EQ(studio.store.pluginData["runtimeUiMutationTestResults"], Json::object());  // no merge kept "old"

  dispatch(Json{{"__action", "setPluginData"}, {"key", "pluginApiManualTestResults"}, {"value", {{"n", 1}}}});
  EXPECT_EQ(studio.store.pluginData["pluginApiManualTestResults"], (Json{{"n", 1}}));
  // A key that is blank after trimming must write nothing, not an entry under an empty name.
  dispatch(Json{{"__action", "setPluginData"}, {"key", "  "}, {"value", 1}});
  EXPECT_FALSE(studio.store.pluginData.contains(""));
}

// A multi that contains a starter mode command is handled as a batch: its data writes land first
// and the app definition is rebuilt once at the end, instead of a refresh being scheduled for each
// write.
TEST_F(RuntimeDispatch, StarterMultiWritesItemsThenRebuildsOnce) {
  // The fake host throws for a command it does not know, so the command is registered with an
  // answer that asks for nothing further.
  studio.commands["core.starterMode.rest"] = [](const Json&) { return Json(); };
  dispatch(Json{{"__action", "multi"},
                {"actions",
                 {Json{{"__action", "runCommand"}, {"command", "core.starterMode.rest"}},
                  Json{{"__action", "setPluginData"}, {"key", "a"}, {"value", 1}},
                  Json{{"action", "setPluginData"}, {"key", "b"}, {"value", 2}}}}});
  // The second write has its name under `action` and not `__action`; both spellings have to work
  // inside the batch.
  EXPECT_EQ(studio.store.pluginData["a"], 1);
  EXPECT_EQ(studio.store.pluginData["b"], 2);
  EXPECT_TRUE(studio.callsStartingWith("appRebuild").empty());  // no refresh per item
  EXPECT_EQ(studio.callsStartingWith("rebuildApp").size(), 1u);
}

// A multi handed back by the router holds each item once: a triggered target is triggered as a
// target, a command runs as a command, and nothing runs twice.
TEST_F(RuntimeDispatch, MultiItemsRunOnceByTheirOwnKind) {
  // Uses the other spelling of a multi, `action.multi` with `steps`. The last step, 7, is not a
  // map and has to be passed over without stopping the others or throwing.
  studio.commands["plugin.cmd"] = [](const Json&) { return Json(); };
  dispatch(Json{{"__action", "action.multi"},
                {"steps",
                 {Json{{"__action", "triggerTarget"}, {"targetId", "core.headers.addButton"}},
                  Json{{"__action", "runCommand"}, {"command", "plugin.cmd"}}, 7}}});
  // Comparing the whole list, not searching it, is what proves that the step ran exactly once.
  EXPECT_EQ(studio.callsStartingWith("trigger"), std::vector<std::string>{"trigger core.headers.addButton"});
  EXPECT_EQ(studio.callsStartingWith("run "), std::vector<std::string>{"run plugin.cmd {}"});
}

// Covers which keys are read, which arguments travel with a command, and when a click on a target
// becomes a command. The call lists are cumulative, so the order of the dispatches is part of the
// expectations.
TEST_F(RuntimeDispatch, RunCommandAndTriggerTarget) {
  studio.commands["core.request.send"] = [](const Json&) { return Json{{"__action", "ui.hide"}, {"targetId", "sent"}}; };
  studio.commands["c"] = [](const Json&) { return Json(); };
  // This command name belongs to a built-in target, so it must be answered there and not reach
  // executeCommand. The empty "run " list is checked now, before later dispatches add to it.
  dispatch(Json{{"__action", "runCommand"}, {"command", "requestTabsFixed.newTab"}});
  EXPECT_EQ(studio.callsStartingWith("builtIn"), std::vector<std::string>{"builtIn requestTabsFixed.newTab"});
  EXPECT_TRUE(studio.callsStartingWith("run ").empty());

  // The command is trimmed to "c" and `commandId` has no effect. A payload that is not a map
  // contributes no arguments, while `postSendCommand` is passed on even though it is null.
  dispatch(Json{{"__action", "runCommand"}, {"command", " c "}, {"commandId", "ignored"}, {"payload", "not a map"},
                {"postSendCommand", nullptr}});
  dispatch(Json{{"__action", "runCommand"}, {"commandId", "c"}});  // commandId is not read here
  // With an `afterSendCommand`, the click on the send button runs core.request.send and hands that
  // command over as an argument. The plain trigger below goes to the targets instead, so only one
  // "trigger" call is recorded.
  dispatch(Json{{"__action", "triggerTarget"}, {"targetId", "#sendButton"}, {"afterSendCommand", "after.cmd"}});
  dispatch(Json{{"__action", "ui.triggerTarget"}, {"query", " sendButton "}});
  EXPECT_EQ(studio.callsStartingWith("run "),
            (std::vector<std::string>{R"(run c {"postSendCommand":null})",
                                      R"(run core.request.send {"afterSendCommand":"after.cmd"})"}));
  EXPECT_TRUE(studio.registry.containsHidden("sent"));  // the send's answer was dispatched here
  EXPECT_EQ(studio.callsStartingWith("trigger"), std::vector<std::string>{"trigger sendButton"});
  // Both ways of triggering are recorded as a click, including the one that turned into a command.
  EXPECT_EQ(studio.callsStartingWith("record click").size(), 2u);
}

// A trigger of `id` whose target's action triggers the other target of the pair.
QCoro::Task<> triggerTheOther(std::weak_ptr<StudioServices> weak, std::string id, int* triggered) {
  // Counts on entry, before the next dispatch can throw. The pointer refers to a local of the
  // test, which stays valid because the test awaits the whole chain.
  ++*triggered;
  // The callback is stored inside the services' own targets, so a strong pointer captured there
  // would form a cycle and leak. Locking here holds the services only while this level runs.
  StudioServicesPtr services = weak.lock();
  Json next = Json::object();
  next["__action"] = "triggerTarget";
  next["targetId"] = id == "a" ? "b" : "a";
  co_await dispatchRuntimeAction(services, std::move(next));
}

// Target "a" triggers "b", whose action triggers "a" again: the cycle stops at the depth limit.
TEST_F(RuntimeDispatch, TriggerCyclesStopAtTheDepthLimit) {
  int triggered = 0;
  std::weak_ptr<StudioServices> services = studio.services;
  // Replaces the recording callback that FakeStudio installs, so no "trigger" entries appear in
  // this test. The lambda only forwards to a free coroutine, whose parameters are kept in its own
  // frame.
  studio.targets->triggerTarget = [services, &triggered](std::string id) {
    return triggerTheOther(services, std::move(id), &triggered);
  };
  try {
    dispatch(Json{{"__action", "triggerTarget"}, {"targetId", "a"}});
    ADD_FAILURE() << "the cycle did not stop";
  } catch (const AppException& e) {
    // The sentence names the target that was refused, which is the one after the last allowed.
    // With a limit of 3, a, b and a run and the fourth, "b", is refused; with a limit of 4 it is
    // "a". Hence the odd or even choice.
    EXPECT_EQ(e.sentence(), commandChainTooDeepSentence(std::string(kMaxCommandChainDepth % 2 ? "b" : "a")));
  }
  // The refused trigger never reaches the callback, so the count equals the limit and not one
  // more.
  EXPECT_EQ(triggered, kMaxCommandChainDepth);
  EXPECT_EQ(studio.services->chainDepth, 0);  // every level let go on the way out, so later triggers run
}

// Checks two things together: the dispatcher starts a dialog and moves on, and dialogs about a
// response show the newest stored body in place of the text they came with.
TEST_F(RuntimeDispatch, DialogsRunDetachedWithTheLatestResponseOverride) {
  // Each dialog now stays open until release(). A dispatcher that waited for its dialog would not
  // return from the next line.
  studio.dialogs->holdOpen = true;
  dispatch(Json{{"__action", "showMessage"}, {"message", "m"}});
  EXPECT_EQ(studio.dialogs->open, 1);  // the dispatcher did not wait for the dialog
  dispatch(Json{{"__action", "showModal"}, {"kind", "response"}, {"message", "shown"}});
  ASSERT_EQ(studio.dialogs->shown.size(), 2u);
  // Without a latest response body the modal is shown unchanged.
  EXPECT_EQ(studio.dialogs->shown[1].content["children"][0]["value"], "shown");

  // From here on there is a stored body to substitute. The two dialogs opened earlier are not
  // touched by it.
  studio.store.pluginData["lastResponseBody"] = "{\"ok\":true}";
  // The flag replaces the given content with a generated column. The message below is recognised
  // by its kind despite the capitals and the underscore, and the plain one, having no kind, keeps
  // its text.
  dispatch(Json{{"__action", "showModal"}, {"forceLatestResponse", true}, {"content", {{"type", "x"}}}});
  dispatch(Json{{"__action", "showMessage"}, {"kind", "Response_Body"}, {"message", "old"}});
  dispatch(Json{{"__action", "showMessage"}, {"message", "plain"}});
  // `holdOpen` stays set, so this frees just the dialogs open now; one shown later would wait
  // again.
  studio.dialogs->release();
  // The waiting coroutines may need turns of the event loop to resume. The bound of five keeps a
  // dialog that never closes from hanging the test; the last expectation reports it instead.
  for (int i = 0; i < 5 && studio.dialogs->open > 0; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(studio.dialogs->shown.size(), 5u);
  EXPECT_EQ(studio.dialogs->shown[2].content["id"], "runtimeLatestResponseModalContent");
  EXPECT_EQ(studio.dialogs->shown[2].content["children"][0]["value"], "Response Body");
  EXPECT_EQ(studio.dialogs->shown[2].content["children"][1]["value"], "{\"ok\":true}");
  EXPECT_EQ(studio.dialogs->shown[3].message, "{\"ok\":true}");
  EXPECT_EQ(studio.dialogs->shown[4].message, "plain");
  EXPECT_EQ(studio.dialogs->open, 0);
}

TEST_F(RuntimeDispatch, DialogFailuresOnlyReachTheLog) {
  test::LogCapture log;
  // A view without a dialog service makes both actions fail after they were detached. The
  // dispatches must still return normally, since nobody is waiting for the dialog.
  studio.view->dialogService = nullptr;
  dispatch(Json{{"__action", "showModal"}, {"message", "m"}});
  dispatch(Json{{"__action", "showMessage"}, {"message", "m"}});
  EXPECT_TRUE(log.contains("showModal action failed: Exception: Showing dialogs is not available yet."));
  EXPECT_TRUE(log.contains("showMessage action failed: Exception: Showing dialogs is not available yet."));
}

TEST_F(RuntimeDispatch, SubsystemEntriesRunOrSayTheyAreNotAvailable) {
  std::vector<Json> bluetooth;
  // The handler's closure lives in the `handlers` map while its coroutine runs, and the vector it
  // refers to is declared earlier in the test, so both outlast the call.
  studio.families->handlers[ActionEntry::bluetooth] = [&](Json action) -> QCoro::Task<> {
    bluetooth.push_back(action);
    co_return;
  };
  dispatch(Json{{"__action", "ble"}, {"operation", "scan"}});
  ASSERT_EQ(bluetooth.size(), 1u);
  EXPECT_EQ(bluetooth[0]["operation"], "scan");

  struct Case {
    const char* name;
    const char* message;
  };
  // None of these entries has a handler, so FakeActionFamilies passes them to UnavailableActions,
  // which answers with a message dialog.
  const Case cases[] = {
      {"system.run", "Running platform actions is not available yet."},
      {"microphone.request", "Microphone access is not available yet."},
      {"downloadTextFile", "Saving files is not available yet."},
      {"openai.transcribeAudio", "Audio transcription is not available yet."},
      {"showForm", "Showing plugin forms is not available yet."},
  };
  for (const auto& c : cases) {
    // Clearing first makes shown[0] the dialog of the current case.
    studio.dialogs->shown.clear();
    dispatch(Json{{"__action", c.name}});
    ASSERT_EQ(studio.dialogs->shown.size(), 1u) << c.name;
    EXPECT_EQ(studio.dialogs->shown[0].title, "Not available yet");
    EXPECT_EQ(studio.dialogs->shown[0].message, c.message);
  }
}

TEST_F(RuntimeDispatch, SetFieldsAndBusActions) {
  // The header field is written straight to the active request, so there has to be one. The other
  // fields only go out as bind calls.
  studio.store.activeRequest = std::make_shared<RequestRecord>();
  dispatch(Json{{"__action", "setFields"},
                {"fields", {{"activeRequest.headers", {{"X-A", 1}, {"X-B", nullptr}}}, {"activeRequest.url", "u"},
                            {"pluginData.p.q.r", nullptr}}}});
  // Header values become text: 1 is stored as "1" and null as an empty value. The null in
  // pluginData likewise arrives at the bind as empty text.
  EXPECT_EQ(studio.store.activeRequest->headers, (Json{{"X-A", "1"}, {"X-B", ""}}));
  EXPECT_EQ(studio.callsStartingWith("bind"),
            (std::vector<std::string>{"bind activeRequest.url=u", "bind pluginData.p.q.r="}));
  // Three fields were set, but the tabs are synchronised once for the whole action.
  EXPECT_EQ(studio.callsStartingWith("tabs").size(), 1u);

  dispatch(Json{{"__action", "bus.publish"}, {"channel", "c"}});
  EXPECT_EQ(studio.callsStartingWith("bus"), std::vector<std::string>{R"(bus {"__action":"bus.publish","channel":"c"})"});
  // The total over both actions. The fake setBoundValue() only records, so the individual field
  // writes do not add to it.
  EXPECT_EQ(studio.notifications, 2);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The services of a real studio view: actions change what the view draws.
TEST(StudioActionWiring, ActionsReachTheViewsRegistryAndInputs) {
  // Declared before the window so that it is destroyed after it; the view keeps using this store.
  WorkspaceStore store;
  QWidget window;
  window.resize(600, 400);
  // The window owns the view as its parent. Deleting the view by hand further down is still fine,
  // because a deleted Qt child removes itself from its parent.
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setGeometry(0, 0, 600, 400);
  window.show();
  view->setRoot(Json{{"type", "column"},
                     {"id", "root"},
                     {"children", {Json{{"type", "text"}, {"id", "greeting"}, {"value", "Hello"}},
                                   Json{{"type", "input"}, {"targetId", "field"}}}}});
  // Draws at once instead of waiting for the event loop, so the controls can be looked up on the
  // next line.
  view->rebuildNow();
  ASSERT_NE(view->controlForTarget("greeting"), nullptr);

  // This shared pointer is kept to the end of the test on purpose: it lets the services outlive
  // the view and show how they behave afterwards.
  StudioServicesPtr services = studioServicesOf(view->state());
  EXPECT_EQ(services, studioServicesOf(view->state()));  // one per view
  EXPECT_NE(services->view->dialogs(), nullptr);
  // One dispatch with an array, so the hide and the text change both precede the rebuild that is
  // checked next.
  awaitTask(dispatchRuntimeAction(services, Json::array({Json{{"__action", "ui.hide"}, {"targetId", "greeting"}},
                                                        Json{{"__action", "ui.setText"}, {"targetId", "field"},
                                                             {"value", "typed by a plugin"}}})));
  EXPECT_TRUE(view->rebuildPending());  // the registry's change rebuilds the view
  view->rebuildNow();
  EXPECT_TRUE(view->state().runtimeUiRegistry().containsHidden("greeting"));
  // A label with the old text may still exist after the rebuild; what matters is that it is not
  // visible.
  for (auto* label : view->findChildren<QLabel*>())
    EXPECT_FALSE(label->text() == "Hello" && label->isVisible());
  EXPECT_EQ(view->state().inputController("field")->text(), "typed by a plugin");

  // A node modal's children are drawn by a studio view; its Close button closes it.
  auto shown = showNodeModal(
      services->view->dialogs(),
      Json{{"type", "modal"}, {"children", {Json{{"type", "text"}, {"id", "inModal"}, {"value", "Inside"}}}}},
      nodeModalHooksFor(services));
  // The modal is already on screen here although `shown` has not been awaited: that task finishes
  // only when the dialog closes. Awaiting it before the click below would wait forever.
  auto* dialogs = dynamic_cast<QtDialogService*>(services->view->dialogs().get());
  ASSERT_NE(dialogs, nullptr);
  QDialog* modal = dialogs->topDialog();
  ASSERT_NE(modal, nullptr);
  auto* inner = modal->findChild<StudioView*>();
  ASSERT_NE(inner, nullptr);
  // The view inside the modal draws its nodes in a rebuild of its own, which is forced here so the
  // label exists when it is searched for.
  inner->rebuildNow();
  bool drawn = false;
  for (auto* label : inner->findChildren<QLabel*>()) drawn = drawn || label->text() == "Inside";
  EXPECT_TRUE(drawn);
  for (auto* button : modal->findChildren<QPushButton*>())
    if (button->text() == "Close") button->click();
  // Returns once the click has closed the dialog. After that the service must no longer list it as
  // the top one.
  awaitTask(std::move(shown));
  EXPECT_EQ(dialogs->topDialog(), nullptr);

  // The services are still held, so this checks that they notice the loss of their view and do not
  // go on using it.
  delete view;
  EXPECT_FALSE(services->isMounted());
  awaitTask(dispatchPluginAction(services, Json{{"__action", "showMessage"}}));  // ignored once the view is gone
}

}  // namespace
}  // namespace korvane
