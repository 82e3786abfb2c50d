// Trigger by id on a real studio view: the new-tab and add-body ids, built-in "core." targets,
// accordions, action maps and commands (queued with payloads built after the bound inputs are
// flushed), the failures, and the page gate over what a triggered target runs.
#include "commands/target_trigger.h"

#include "../commands/fake_studio.h"
#include "commands/builtin_add_targets.h"
#include "commands/command_queue.h"
#include "commands/page_action_gate.h"
#include "commands/studio_action_wiring.h"
#include "plugins/plugin_host.h"
#include "renderer/request_tabs.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Triggers targets by id on a StudioView and checks what comes of it: a built-in call, a queued
// command, an action run by the fake platform family, a toggled accordion or a failure sentence.
// SetUp puts fakes behind the view's services, and they note what reaches them in calls or in the
// studio's own record. Targets come from the shared TargetRegistry, filled by put or by drawing a
// definition. The fake triggerTarget leads back to the same TargetTrigger, so a target that
// triggers another stays in the tested code. The final test works without the fixture, on a view
// with a PluginHost.
class TargetTriggerTest : public ::testing::Test {
 protected:
  // The registry and the queue timings live outside the fixture, so they are set here and put back
  // in TearDown. A drain delay of ten minutes keeps queued commands in place for waiting() to
  // read.
  void SetUp() override {
    TargetRegistry::instance().clear();
    CommandQueueTimings slow;
    slow.drainDelay = std::chrono::milliseconds(600000);  // the queue is read, never drained
    setCommandQueueTimingsForTesting(slow);
    view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
    services = studioServicesOf(view->state());
    services->host = studio.host;
    families = std::make_shared<test::FakeActionFamilies>(std::make_shared<UnavailableActions>(services->view));
    // Records the whole action as text, so a test can search calls for the action's name.
    families->handlers[ActionEntry::platform] = [this](Json action) -> QCoro::Task<> {
      calls.push_back("platform " + action.dump());
      co_return;
    };
    services->families.platform = families;
    auto targets = test::installFakeTargets(services);
    // The id is recorded before the answer is given, so a refused built-in still shows up in
    // calls. builtInAnswer is read when the call runs, which lets a test change it after SetUp.
    targets->builtInTarget = [this](std::string id) -> QCoro::Task<bool> {
      calls.push_back("builtIn " + id);
      co_return builtInAnswer;
    };
    trigger = std::make_shared<TargetTrigger>(view->state(), services);
    targets->triggerTarget = [this](std::string id) { return trigger->triggerTargetById(std::move(id)); };
  }
  // Drops the commands that were queued but never drained, then restores the default timings and
  // empties the registry, so that the next test starts from the same state.
  void TearDown() override {
    view->state().extension<CommandQueueEntries>().waiting.clear();
    setCommandQueueTimingsForTesting(CommandQueueTimings{});
    TargetRegistry::instance().clear();
  }

  // Waits for the trigger to finish. An exception from the task comes out here, which failure()
  // relies on and which fails a test that calls run directly.
  void run(const std::string& id) { test::waitForTask(trigger->triggerTargetById(id)); }
  // The failure text of a trigger, "" when it did not fail.
  std::string failure(const std::string& id) {
    // Only an AppException becomes text; an exception of another type leaves this method and fails
    // the test.
    try {
      run(id);
    } catch (const AppException& e) {
      return e.sentence();
    }
    return {};
  }
  // Writes the id into the record as well, replacing a targetId the caller gave, so the record and
  // its registry key agree.
  void put(const std::string& id, Json record) {
    record["targetId"] = id;
    TargetRegistry::instance().put(id, std::move(record));
  }
  // Lists the queued commands without removing them. Reading is not free of effects: it calls each
  // entry's payload builder, which writes typed input text into the bound request, and a second
  // call builds the payloads again.
  std::vector<std::pair<std::string, Json>> waiting() {
    std::vector<std::pair<std::string, Json>> out;
    for (auto& entry : view->state().extension<CommandQueueEntries>().waiting)
      out.emplace_back(entry.command, entry.payloadBuilder());
    return out;
  }
  size_t refreshes() const { return studio.callsStartingWith("appRebuild").size(); }

  // Members are destroyed in reverse order. The window, which is the view's parent, therefore goes
  // before the store and the studio that the view and the services use, and the support directory
  // goes last.
  test::TempSupportDir support;
  test::FakeStudio studio;
  WorkspaceStore store;
  QWidget window;
  StudioView* view = nullptr;
  StudioServicesPtr services;
  std::shared_ptr<test::FakeActionFamilies> families;
  std::shared_ptr<TargetTrigger> trigger;
  bool builtInAnswer = true;
  std::vector<std::string> calls;
};

TEST_F(TargetTriggerTest, NewTabAndAddBodyIdsPressTheBuiltInControls) {
  struct Case {
    const char* id;
    const char* builtIn;
  };
  // The spellings cover letter case, outer spaces, hyphens and inner spaces as well as full ids.
  // For example "  newtab " and "New-Tab" both have to arrive as requestTabsFixed.newTab.
  const Case cases[] = {{"New-Tab", "requestTabsFixed.newTab"},
                        {"  newtab ", "requestTabsFixed.newTab"},
                        {"core.request.newTabButton", "requestTabsFixed.newTab"},
                        {"REQUESTTABSPLUGINNEWTABBUTTON", "requestTabsFixed.newTab"},
                        {"requestTabsFixed.newTab", "requestTabsFixed.newTab"},
                        {"Add Body", "core.body.addButton"},
                        {"click-add-body", "core.body.addButton"},
                        {"core.button.click-add-body", "core.body.addButton"},
                        {"core.body.addButton", "core.body.addButton"}};
  for (const Case& c : cases) {
    calls.clear();
    // The studio's record keeps growing over the loop, so each case compares with the count taken
    // just before it.
    const size_t before = refreshes();
    run(c.id);
    EXPECT_EQ(calls, std::vector<std::string>({std::string("builtIn ") + c.builtIn})) << c.id;
    EXPECT_EQ(refreshes(), before + 1) << c.id;
  }
}

TEST_F(TargetTriggerTest, BuiltInsThatCannotRunFailOrShowANotice) {
  builtInAnswer = false;
  // A refused new tab ends in a failure and no refresh. A refused add-body completes, shows a
  // notice instead and still refreshes once.
  EXPECT_EQ(failure("new-tab"), kCouldNotCreateRequestTab);
  EXPECT_EQ(refreshes(), 0u);

  // The spy is created after the new-tab half, so the one notice it counts belongs to the add-body
  // trigger.
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  EXPECT_EQ(failure("add body"), "");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), kCreateOrSelectRequestFirst);
  EXPECT_EQ(refreshes(), 1u);
}

TEST_F(TargetTriggerTest, TheSendButtonSchedulesASendWithoutARefresh) {
  // Through the real built-in targets of the view.
  StudioServicesPtr real = studioServicesOf(view->state());
  auto requests = std::make_shared<test::FakeStudio::Requests>(studio);
  // The right side is evaluated before the assignment, so the new BuiltInTargets receives the fake
  // targets from SetUp as its last argument.
  real->targets = std::make_shared<BuiltInTargets>(view->state(), requests, trigger, real->targets);
  test::LogCapture log;
  run("core.request.sendButton");
  EXPECT_EQ(studio.callsStartingWith("send"), std::vector<std::string>({"send"}));
  EXPECT_EQ(refreshes(), 0u);
  // The logged id is in lower case, although the trigger was called with sendButton.
  EXPECT_TRUE(log.contains("PLUGIN TRIGGER UI TARGET BY ID: core.request.sendbutton"));
}

TEST_F(TargetTriggerTest, ACoreTargetTheBuiltInsRefuseFallsThroughToItsRecord) {
  builtInAnswer = false;  // no active request
  // Registers a studio command that returns null, so the fallback has something to run once the
  // built-in has answered false.
  studio.commands["triggerCoreTarget"] = [](const Json&) { return Json(); };
  run("core.headers.addButton");
  // The inventory's fixed entry: an action map without command and __action, run as a node action
  // (which, naming no action it knows, runs it as a command).
  EXPECT_EQ(calls, std::vector<std::string>({"builtIn core.headers.addButton"}));
  // The command runs at once instead of waiting in the queue: the studio records one run, and the
  // queue stays empty.
  ASSERT_EQ(studio.callsStartingWith("run ").size(), 1u);
  EXPECT_NE(studio.callsStartingWith("run ")[0].find("triggerCoreTarget"), std::string::npos);
  EXPECT_TRUE(waiting().empty());
}

TEST_F(TargetTriggerTest, AnAccordionToggledTwiceReturnsToItsFirstState) {
  // The capital in "Accordion" checks that letter case of the type does not matter. The section
  // has no expanded value, so it counts as closed and its first trigger opens it.
  put("acc", Json{{"type", "Accordion"}, {"expanded", true}});
  put("sect", Json{{"type", "section"}, {"collapsible", true}});
  run("acc");
  EXPECT_EQ(view->state().accordionExpanded["acc"], false);
  EXPECT_EQ(view->state().runtimeOverridesFor("acc")["expanded"], false);
  // The second trigger has to start from the false left by the first. Starting from the true
  // passed to put would give false again.
  run("acc");
  EXPECT_EQ(view->state().accordionExpanded["acc"], true);
  EXPECT_EQ(view->state().runtimeOverridesFor("acc")["expanded"], true);
  run("sect");
  EXPECT_EQ(view->state().accordionExpanded["sect"], true);
  // A section that is not collapsible has nothing to toggle and nothing to run.
  put("flat", Json{{"type", "section"}, {"collapsible", "yes"}});
  // The text "yes" is not the boolean true, so the section does not count as collapsible. The
  // count below shows that the failed trigger left no entry in accordionExpanded.
  EXPECT_EQ(failure("flat"), std::string(kTargetNotTriggerable) + "flat");
  EXPECT_EQ(view->state().accordionExpanded.count("flat"), 0u);
}

TEST_F(TargetTriggerTest, ActionMapsRunOrQueueAndCommandsQueueAfterAFlush) {
  auto request = std::make_shared<RequestRecord>();
  store.activeRequest = request;
  // The typed text sits in the controller, tied to activeRequest.url by its bind. The request
  // keeps its empty url until something flushes the input.
  TextController* url = view->state().ensureInputController("liveUrl", QStringLiteral("typed.example"));
  inputBinds()["liveUrl"] = "activeRequest.url";
  put("liveUrl", Json{{"type", "input"}, {"bind", "activeRequest.url"}});
  // The spaces around " plugin.go " must be gone in the queue, and afterSendCommand has to travel
  // beside the payload, not inside it.
  put("queued", Json{{"type", "button"},
                     {"action", Json{{"command", " plugin.go "}, {"payload", Json{{"a", 1}}}, {"afterSendCommand", "x"}}}});
  // With both keys present __action decides: platform.run runs at once and plugin.no is never
  // queued.
  put("both", Json{{"type", "button"}, {"action", Json{{"__action", "platform.run"}, {"command", "plugin.no"}}}});
  put("byCommand", Json{{"type", "button"}, {"command", "plugin.cmd"}, {"payload", "p"}});
  // A command of spaces alone queues nothing and raises no failure, so the queue ends with two
  // entries after four triggers.
  put("blank", Json{{"type", "button"}, {"command", "  "}});
  run("queued");
  run("both");
  run("byCommand");
  run("blank");
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("platform.run"), std::string::npos);
  EXPECT_EQ(request->url, "");  // nothing is flushed before the queue runs
  // This call must stay below the check for an empty url, because building the payloads is what
  // fills it.
  const auto queued = waiting();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].first, "plugin.go");
  EXPECT_EQ(queued[0].second, (Json{{"payload", Json{{"a", 1}}}, {"afterSendCommand", "x"}}));
  EXPECT_EQ(queued[1].first, "plugin.cmd");
  EXPECT_EQ(queued[1].second, (Json{{"payload", "p"}}));
  EXPECT_EQ(request->url, "typed.example");  // the payload builders flushed the bound input
  (void)url;
}

// A table's delete button keeps a small reference to the rows in its record; triggering it queues
// the plugin's command with the table's full rows and the row id, as a press does.
TEST_F(TargetTriggerTest, ATableDeleteButtonQueuesItsCommandWithTheTablesRows) {
  const Json rows = Json::array({Json{{"rowId", "a"}, {"key", "k1"}, {"value", "v1"}},
                                 Json{{"rowId", "b"}, {"key", "k2"}, {"value", "v2"}}});
  view->setRoot(Json{{"type", "compactKeyValueTable"}, {"id", "kv"}, {"rows", rows}, {"deleteCommand", "t.delete"}});
  // Draws at once, so the delete buttons' records exist before the lookup below. Their ids are the
  // row id followed by DeleteButton, which gives bDeleteButton for row b.
  view->rebuildNow();
  const Json* record = TargetRegistry::instance().record("bDeleteButton");
  ASSERT_NE(record, nullptr);
  const Json* payload = find(*record, "payload");
  ASSERT_NE(payload, nullptr);
  // In the record, rows is a non-empty map and not a list: it stands for the rows without holding
  // them. The queued payload further down must have the full list in its place.
  EXPECT_FALSE(mapOf(*payload, "rows").empty()) << dumpCompact(*record);
  EXPECT_EQ(find(*payload, "rows")->is_array(), false);
  run("bDeleteButton");
  const auto queued = waiting();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].first, "t.delete");
  EXPECT_EQ(queued[0].second, (Json{{"payload", Json{{"rows", rows}, {"rowId", "b"}}}}));
}

TEST_F(TargetTriggerTest, FailuresCarryTheirSentences) {
  put("Known", Json{{"type", "text"}});
  EXPECT_EQ(failure("known"), std::string(kTargetNotFound) + "known");  // letter case counts
  EXPECT_EQ(failure("missing"), std::string(kTargetNotFound) + "missing");
  // This record is found but has no action, no command and nothing to toggle, so it gets a
  // different sentence from an unknown id.
  EXPECT_EQ(failure("Known"), std::string(kTargetNotTriggerable) + "Known");
}

TEST_F(TargetTriggerTest, APageCannotReachARefusedActionThroughATarget) {
  // Three ways to a refused action: wipe names the command itself, bridge reaches it through a
  // second trigger, and run gives its name under "action" instead of "__action". The gate has to
  // follow the chain from bridge to wipe to refuse it.
  put("wipe", Json{{"type", "button"}, {"command", "core.plugin.deleteAll"}});
  put("bridge", Json{{"type", "button"}, {"action", Json{{"__action", "triggerTarget"}, {"targetId", "wipe"}}}});
  put("run", Json{{"type", "button"}, {"action", Json{{"action", "platform.run"}, {"operation", "shell"}}}});
  put("harmless", Json{{"type", "button"}, {"command", "plugin.hello"}});
  const Json page{{"type", "webview"}, {"html", "<p>hi</p>"}};
  // Sends a list with one triggerTarget action, as a page would, and returns the answer the page
  // receives.
  auto ask = [&](const std::string& id) {
    return test::waitForTask(handlePageAction(services, &view->state(),
                                              Json::array({Json{{"__action", "triggerTarget"}, {"targetId", id}}}),
                                              kInlineWebPageBaseUrl, page));
  };
  for (const char* id : {"wipe", "bridge", "run"}) {
    EXPECT_EQ(ask(id), (Json{{"ok", false}, {"error", kPageActionRefused}})) << id;
  }
  // A refusal must come before any effect. Both checks stand ahead of the harmless target, which
  // adds an entry of its own to the queue.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(waiting().empty());
  EXPECT_EQ(ask("harmless"), (Json{{"ok", true}}));
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_EQ(waiting()[0].first, "plugin.hello");
}

TEST(PageTargetQuery, APageCannotReachARefusedActionThroughATargetQuery) {
  test::TempSupportDir support;
  TargetRegistry::instance().clear();
  WorkspaceStore store;
  PluginHost host(store);
  QWidget window;
  // The view is attached to the host, so its targets come from the published definition and not
  // from put. The window is declared last and so takes the view down before the host and the store
  // go.
  auto* view = new StudioView(&store, &host, StudioViewRole::main, &window);
  host.publishAppDefinition(Json{
      {"type", "column"},
      {"children", Json::array({Json{{"type", "button"}, {"id", "wipe"}, {"command", "core.plugin.deleteAll"}},
                                Json{{"type", "button"}, {"id", "hello"}, {"command", "ui.hide"}}})}});
  const Json page{{"type", "webview"}, {"html", "<p>hi</p>"}};
  auto refused = [&](const Json& action) {
    return triggersRefusedPageTarget(view->state(), action);
  };
  EXPECT_TRUE(refused(Json{{"__action", "runCommand"}, {"command", "ui.triggerTarget:wipe"}}));
  // A leading space, the core. prefix and capitals must not hide the target: WIPE still leads to
  // wipe here, while a direct trigger by id tells "known" from "Known".
  EXPECT_TRUE(refused(Json{{"__action", "runCommand"}, {"command", " core.ui.triggerTarget:WIPE"}}));
  EXPECT_FALSE(refused(Json{{"__action", "runCommand"}, {"command", "ui.triggerTarget:hello"}}));
  // An id that matches no target is not refused, since there is no action behind it to judge.
  EXPECT_FALSE(refused(Json{{"__action", "runCommand"}, {"command", "ui.triggerTarget:zqxv"}}));
  // Sends the same command through the whole gate, to show that the query's result becomes the
  // refusal a page gets.
  const Json answer = test::waitForTask(handlePageAction(
      studioServicesOf(view->state()), &view->state(),
      Json::array({Json{{"__action", "runCommand"}, {"command", "ui.triggerTarget:wipe"}}}), kInlineWebPageBaseUrl, page));
  EXPECT_EQ(answer, (Json{{"ok", false}, {"error", kPageActionRefused}}));
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
