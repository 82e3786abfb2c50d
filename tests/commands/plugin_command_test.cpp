// Plugin commands run for real: the probe plugin's commands are evaluated by JavaScriptCore through
// the router, and the tests look at what reaches the store and what comes back.
#include "commands/command_chaining.h"
#include "commands/command_router.h"
#include "fake_command_subsystems.h"
#include "plugins/js_worker.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace korvane {
namespace {

// Loads the JavaScript whose probe.* commands the tests run. Their bodies live in that fixture, so
// a changed expectation here may need a change there.
std::string probeSource() {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/commands/command_probe_plugin.js"));
  file.open(QIODevice::ReadOnly);
  return file.readAll().toStdString();
}

// Puts a real router and real plugin code over fake subsystems. The fake records the host calls in
// order in calls and counts the evaluations, while the store inside it is the one the commands
// write.
class PluginCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This switch outlives the fixture, so TearDown turns it off again for tests that run later in
    // the same process.
    setTestEnvironment(true);
    services->plugins = {CommandPluginInfo{"command-probe", "Command Probe", probeSource(), true, {}}};
    // Maps command ids to the plugin that owns them. The router looks ids up here, so a new probe
    // command must be listed or it fails as "Command not found". The last one is listed although
    // the plugin does not export it.
    for (const char* id : {"probe.state", "probe.setData", "probe.tickSlot", "probe.blankKey", "probe.getData", "probe.nothing",
                           "probe.editUrl", "probe.promise", "probe.textNull", "probe.hideAndMessage",
                           "probe.hideAndPlain", "probe.valById", "probe.disable", "probe.select", "probe.click",
                           "probe.bus", "probe.media", "probe.answer", "probe.loop", "probe.throws",
                           "probe.unexported"})
      services->registry[id] = "command-probe";
  }
  void TearDown() override { setTestEnvironment(false); }

  Json run(const std::string& id, Json args = Json::object()) {
    return test::awaitTask(router.executeCommand(id, std::move(args)));
  }
  // The probe hands the given value back as its own answer. This feeds an arbitrary result into
  // the router's post-processing without a new JavaScript command.
  Json answer(Json value) { return run("probe.answer", Json{{"payload", {{"answer", std::move(value)}}}}); }
  // Catches std::exception and so more than the router's own errors. A command that succeeds gives
  // "no failure", which no expected text matches.
  std::string failure(const std::string& id, Json args = Json::object()) {
    try {
      run(id, std::move(args));
    } catch (const std::exception& e) {
      return errorText(e);
    }
    return "no failure";
  }
  // The store and the caller share one record, so a test sees through the returned pointer what
  // the router copied onto the active request.
  RequestPtr giveActiveRequest(const std::string& id = "r1") {
    auto request = std::make_shared<RequestRecord>();
    request->id = id;
    request->name = "Probe";
    request->url = "https://probe.example/";
    services->store_.activeRequest = request;
    return request;
  }
  // Counts store notifications from this call on. The listener and the fixture share the counter,
  // so the listener can still count when the fixture lets go of its pointer. The return value
  // carries nothing.
  int countNotifications() {
    auto counter = std::make_shared<int>(0);
    services->store_.addListener([counter] { ++*counter; });
    notifications = counter;
    return 0;
  }
  // A reference into the live store, not a copy: tests use it both to seed data and to read what a
  // command wrote.
  Json& pluginData() { return services->store_.pluginData; }

  test::TempSupportDir support;
  // Must come before the router, which is built over these services.
  std::shared_ptr<test::FakeCommandSubsystems> services = std::make_shared<test::FakeCommandSubsystems>();
  CommandRouter router = test::routerOver(services);
  std::shared_ptr<int> notifications;
};

TEST_F(PluginCommandTest, StateShowsCollectionsOnlyToPluginsThatMayReadThem) {
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = "c1";
  services->store_.collections = {collection};
  services->store_.activeCollection = collection;
  struct Case {
    const char* what;
    std::vector<std::string> permissions;
    Json args;
    size_t collections;
  };
  // Permission and argument are two separate ways in. The flag must be the boolean true; the text
  // "yes" opens nothing.
  const Case cases[] = {
      {"no permission", {}, Json::object(), 0},
      {"collections.read", {"collections.read"}, Json::object(), 1},
      {"stateScope full", {}, {{"stateScope", "full"}}, 1},
      {"includeCollections", {}, {{"includeCollections", true}}, 1},
      {"includeCollections not true", {}, {{"includeCollections", "yes"}}, 0},
  };
  for (const auto& c : cases) {
    // Swaps the permissions of the same plugin between runs, so they have to be read anew for each
    // command.
    services->plugins[0].permissions = c.permissions;
    Json state = run("probe.state", c.args)["state"];
    EXPECT_EQ(state["collections"].size(), c.collections) << c.what;
    // The id of the active collection is shown even where the list of collections is empty.
    EXPECT_EQ(state["activeCollectionId"], "c1") << c.what;
  }
}

TEST_F(PluginCommandTest, PluginDataIsCappedAndKeepsRuntimeKeysOut) {
  // The cap counts the JSON literal: 32766 letters and two quotes make 32768 and just fit, while
  // 32767 letters make 32769 and are replaced by the record.
  pluginData() = Json{{"exact", std::string(32766, 'a')},
                      {"over", std::string(32767, 'a')},
                      {"uiTargetRegistry", {{"x", 1}}},
                      {"uiRobotLastRun", {{"status", "idle"}}},
                      {"openAiApiKey", "sk-secret"}};
  // The full scope opens the collections but lifts neither the cap nor the hiding of runtime keys
  // and the API key.
  for (const Json& args : {Json::object(), Json{{"stateScope", "full"}}}) {
    Json seen = run("probe.state", args)["state"]["pluginData"];
    EXPECT_EQ(seen["exact"].get<std::string>().size(), 32766u);
    EXPECT_EQ(seen["over"], (Json{{"__truncated", true}, {"type", "String"}, {"bytes", 32769}, {"limitBytes", 32768}}))
        << dumpCompact(seen["over"]);
    for (const char* hidden : {"uiTargetRegistry", "uiRobotLastRun", "openAiApiKey"}) EXPECT_FALSE(has(seen, hidden));
  }
}

TEST_F(PluginCommandTest, SetPluginDataWithoutActiveRequestWritesRefreshesAndSchedulesASave) {
  countNotifications();
  // With no active request there is no request to answer with, so the result is null.
  EXPECT_EQ(run("probe.setData"), nullptr);
  EXPECT_EQ(pluginData()["k"], 1);
  // The save is scheduled before the refresh, and the comparison is exact: a second save or
  // refresh for one write would fail.
  EXPECT_EQ(services->calls, (QStringList{"scheduleSave", "schedulePluginRefresh:command-probe"}));
  // The plugin refresh stands in for a store notification, so listeners must not be called on top
  // of it.
  EXPECT_EQ(*notifications, 0);
  EXPECT_TRUE(failure("probe.blankKey").starts_with("Exception: ERROR: ")) << failure("probe.blankKey");
  EXPECT_NE(failure("probe.blankKey").find("ctx.setPluginData requires a non-empty key"), std::string::npos);
}

// A result that lands in the plugin's slot while its command runs (a timer's tick waiting for the
// worker) stays: the command's write of the slot it saw changes only what the command changed.
TEST_F(PluginCommandTest, AWriteOfTheSlotKeepsWhatLandedInItWhileTheCommandRan) {
  // The hook runs once the command's view of the data has been taken and before its JavaScript
  // runs, so these writes land in the store unseen by the command.
  services->beforeEvaluation = [&] {
    pluginData()["command-probe"]["info"] = "new";
    pluginData()["command-probe"]["late"] = 1;
  };
  // The second round makes the probe return its write as well. Applying it both from the context
  // and from the answer must give the same slot as applying it once.
  for (const Json& args : {Json::object(), Json{{"payload", {{"answer", true}}}}}) {
    // The slot is merged member by member. The command turns ticks 1 into 2 and removes "dropped";
    // "info" and "late" changed only in the store, so the new values stay although the command
    // still held "old".
    pluginData()["command-probe"] = Json{{"ticks", 1}, {"info", "old"}, {"dropped", true}};
    run("probe.tickSlot", args);  // with the answer, the write also comes back as an action
    EXPECT_EQ(pluginData()["command-probe"], (Json{{"ticks", 2}, {"info", "new"}, {"late", 1}}))
        << dumpCompact(args) << " " << dumpCompact(pluginData()["command-probe"]);
  }

  // A slot handed over as the truncation marker is not replaced by what the command made of it.
  const std::string large(40000, 'x');
  // 40000 letters exceed the cap of 32768, so the command gets the marker in place of its slot.
  // Writing its result whole would lose the output and leave marker members in the store.
  pluginData()["command-probe"] = Json{{"ticks", 5}, {"output", large}};
  // The hook is cleared so that the marker is the only thing that differs from a plain write.
  services->beforeEvaluation = nullptr;
  run("probe.tickSlot");
  EXPECT_EQ(pluginData()["command-probe"]["output"], large);
  EXPECT_EQ(pluginData()["command-probe"]["ticks"], 1);  // the marker had no ticks
  EXPECT_FALSE(pluginData()["command-probe"].contains("__truncated"));

  // Without a change in between the command's value is written whole.
  pluginData()["command-probe"] = Json{{"ticks", 1}, {"dropped", true}};
  run("probe.tickSlot");
  // "dropped" is gone, so a member the command removed does not survive through the merge.
  EXPECT_EQ(pluginData()["command-probe"], (Json{{"ticks", 2}}));
}

TEST_F(PluginCommandTest, ThemePluginsGetAFullRebuildAfterAWrite) {
  services->plugins[0].permissions = {"theme.apply"};
  run("probe.setData");
  // The rebuild replaces the plugin's own refresh and does not come in addition to it.
  EXPECT_EQ(services->calls, (QStringList{"scheduleSave", "scheduleAppRebuild"}));
}

TEST_F(PluginCommandTest, GetPluginDataLooksTheKeyUpUntrimmed) {
  pluginData()["k"] = "stored";
  // Only "k" is stored, so the fallback in second place comes from a lookup that missed. Trimming
  // the key before the lookup would turn it into "stored".
  EXPECT_EQ(run("probe.getData"), (Json{"stored", "fallback", 5}));
}

TEST_F(PluginCommandTest, AnAnswerEqualToTheRequestItSawIsNoEdit) {
  RequestPtr request = giveActiveRequest();
  countNotifications();
  // With an active request, a command that gives no answer of its own yields the request as JSON.
  // Comparing it with what the command was given shows there is nothing to copy back, even when
  // the command wrote plugin data.
  for (const char* id : {"probe.nothing", "probe.setData"}) {
    Json answerJson = run(id);
    EXPECT_EQ(answerJson, requestToJson(*request)) << id;
    // Copying an unchanged request back would notify listeners for nothing.
    EXPECT_EQ(*notifications, 0) << id;
  }
  EXPECT_EQ(request->url, "https://probe.example/");
}

TEST_F(PluginCommandTest, AnEditedRequestIsCopiedBackOntoTheSameActiveRequest) {
  RequestPtr request = giveActiveRequest();
  countNotifications();
  run("probe.editUrl");
  // Read through the pointer taken before the run, so this also shows that the record was changed
  // in place and not replaced by a new one.
  EXPECT_EQ(request->url, "https://edited.example/");
  EXPECT_EQ(request->id, "r1");
  // One notification for the whole copy, not one per changed member.
  EXPECT_EQ(*notifications, 1);
}

TEST_F(PluginCommandTest, AnAnswerForARequestNoLongerActiveIsNotCopied) {
  RequestPtr first = giveActiveRequest("r1");
  auto second = std::make_shared<RequestRecord>();
  second->id = "r2";
  second->url = "https://second.example/";
  // Switches the active request while the command is under way. Its answer was made from r1, so
  // copying it onto r2 would overwrite a request the command never saw.
  services->beforeEvaluation = [&] { services->store_.activeRequest = second; };
  run("probe.editUrl");
  EXPECT_EQ(second->url, "https://second.example/");
  // The edit is dropped altogether; the request that was active at the start does not receive it
  // either.
  EXPECT_EQ(first->url, "https://probe.example/");
}

TEST_F(PluginCommandTest, MapsWithoutRequestMembersNeverResetTheRequest) {
  RequestPtr request = giveActiveRequest();
  // The promise arrives as an empty object. Taken for a request, it would have nothing to fill the
  // name and address with, so a map needs request members before it is copied.
  EXPECT_EQ(run("probe.promise"), Json::object());
  EXPECT_EQ(answer(Json{{"unrelated", 1}}), (Json{{"unrelated", 1}}));
  EXPECT_EQ(request->name, "Probe");
  EXPECT_EQ(request->url, "https://probe.example/");
}

TEST_F(PluginCommandTest, ActionMapsStayWholeAndSetRequestIsApplied) {
  RequestPtr request = giveActiveRequest();
  // Carries a "request" member on an action that is not setRequest. The member must be handed back
  // untouched and must not reach the active request.
  Json message = {{"__action", "showMessage"}, {"message", "m"}, {"request", {{"url", "https://evil.example/"}}}};
  EXPECT_EQ(answer(message), message);
  EXPECT_EQ(request->url, "https://probe.example/");

  Json setRequest = {{"__action", "setRequest"}, {"request", {{"name", "New"}, {"url", "https://set.example/"}}}};
  EXPECT_EQ(answer(setRequest), setRequest);
  EXPECT_EQ(request->url, "https://set.example/");
  EXPECT_EQ(request->name, "New");
  // The given map has no id, so the record keeps its own.
  EXPECT_EQ(request->id, "r1");
}

TEST_F(PluginCommandTest, TextUpdatesLandUnderUiTextAndScheduleASave) {
  run("probe.textNull");
  // A null text is stored as empty text, so a reader of this key finds a string.
  EXPECT_EQ(pluginData()["uiText.title"], "");
  EXPECT_TRUE(services->calls.contains("scheduleSave"));
}

TEST_F(PluginCommandTest, SelectorQueuedActionsComeBackAsAMulti) {
  const Json registry = Json::parse(R"({
    "kvTable.Header.addButton": {"id": "kvTable.Header.addButton", "targetId": "kvTable.Header.addButton",
      "type": "button", "role": "headers", "label": "Add", "classes": ["button", "primary"],
      "command": "core.headers.addButton"},
    "kvTable.Field.addButton": {"id": "kvTable.Field.addButton", "type": "button", "label": "Send"},
    "row.keyInput": {"id": "row.keyInput", "type": "input", "value": ""}
  })");
  // Expected form of a hide queued through a selector: the target is named by its id from the
  // registry.
  const Json hide = {{"__action", "ui.hide"}, {"targetId", "kvTable.Header.addButton"}};
  // The probe's message and its hide come back in one list, with the message in front.
  Json messageFirst = run("probe.hideAndMessage", Json{{"uiTargetRegistry", registry}});
  EXPECT_EQ(messageFirst, (Json{{"__action", "multi"},
                                {"actions", {{{"__action", "showMessage"}, {"title", "T"}, {"message", "m"}}, hide}}}))
      << "the studio branch puts messages first";
  // Only the number of actions counts here: the hide must survive next to the command's other
  // answer.
  Json hides = run("probe.hideAndPlain", Json{{"uiTargetRegistry", registry}});
  EXPECT_EQ(hides["actions"].size(), 2u) << dumpCompact(hides);

  // No registry is passed, so "ghost" is unknown. A selector by id still queues actions for it,
  // with the id taken as the target.
  Json val = run("probe.valById");
  EXPECT_EQ(val["actions"][0], (Json{{"__action", "ui.setValue"}, {"targetId", "ghost"}, {"value", "v1"}}));
  EXPECT_EQ(val["actions"][1]["value"], "v1");
  Json disabled = run("probe.disable");
  // A single queued action is still wrapped in a multi, so the caller gets a list here too.
  EXPECT_EQ(disabled, (Json{{"__action", "multi"}, {"actions", {{{"__action", "ui.disable"}, {"targetId", "ghost"}}}}}));

  // Repeats one registry id and adds two buttons of its own, one inside "layout" and one that has
  // a targetId but no id.
  Json definition = Json::parse(R"({"type": "row", "layout": {"type": "button", "id": "fromLayout"},
    "children": [{"type": "button", "id": "kvTable.Header.addButton"}, {"type": "button", "targetId": "child"}]})");
  Json selected = run("probe.select", Json{{"uiTargetRegistry", registry},
                                           {"appDefinition", definition},
                                           {"payload", {{"key", "typed key"}}}});
  // Registry records come first, then what the definition adds. kvTable.Header.addButton is in
  // both and is listed once, and "child" is known by its targetId.
  EXPECT_EQ(selected["button"],
            (Json{"kvTable.Header.addButton", "kvTable.Field.addButton", "fromLayout", "child"}));
  EXPECT_EQ(selected["cls"], 1);
  EXPECT_EQ(selected["label"], 1);
  // The registry holds an empty value for row.keyInput, so the text the caller sent in the payload
  // takes precedence.
  EXPECT_EQ(selected["keyValue"], "typed key");
  EXPECT_EQ(selected["body"], 1);

  // click() queues a runCommand of the record's command with the caller's key and value; the host
  // runs it, so the header lands on the active request.
  RequestPtr request = giveActiveRequest();
  // The null answer shows that the queued runCommand was used up by the host and not handed back
  // to be run again.
  EXPECT_EQ(run("probe.click", Json{{"uiTargetRegistry", registry}, {"payload", {{"key", "K"}, {"value", "V"}}}}),
            nullptr);
  EXPECT_EQ(request->headers, (Json{{"K", "V"}}));
}

TEST_F(PluginCommandTest, BusMediaAndBluetoothHelpersBuildActions) {
  services->bus = Json::parse(R"({"variables": {"v": 3}, "channels": {"ch": {"channel": "ch", "data": {"z": 1}}},
                                  "trace": [{"type": "x"}]})");
  // The array holds, in order, the data of channel "ch", the variable "v", a publish action built
  // by the helper, and the trace, which is withheld unless the arguments ask for it.
  EXPECT_EQ(run("probe.bus"), (Json{{{"z", 1}}, 3, {{"__action", "pluginBus.publish"}, {"channel", "out"},
                                                     {"data", {{"x", 1}}}}, "no trace"}));
  EXPECT_EQ(run("probe.bus", Json{{"includePluginBusTrace", true}})[3], "trace");
  Json media = run("probe.media");
  // The camera action carries this plugin's own id, while the bluetooth action below keeps
  // "other".
  EXPECT_EQ(media[0], (Json{{"__action", "camera.request"}, {"pluginId", "command-probe"}, {"resultKey", "cam"}}));
  EXPECT_EQ(media[1], (Json{{"__action", "bluetooth.run"}, {"operation", "connect"}, {"pluginId", "other"},
                            {"deviceId", "dev-1"}}));
}

TEST_F(PluginCommandTest, PostProcessingRenamesAndCarriesOutHostActions) {
  // A bus action is carried out here and not handed back, so no caller applies it a second time.
  Json published = answer(Json{{"__action", "bus.publish"}, {"channel", "c"}, {"data", 1}});
  EXPECT_TRUE(published.is_null()) << dumpCompact(published);
  // The alias was renamed before the bus saw it, and the plugin id travels as a separate argument,
  // not inside the action.
  EXPECT_TRUE(services->calls.contains(
      "applyBusAction:{\"__action\":\"pluginBus.publish\",\"channel\":\"c\",\"data\":1},command-probe"));

  // Clears the record so that later checks on calls see only what the next answer caused.
  services->calls.clear();
  // "action.multi" with "steps" becomes "multi" with "actions". The storage write is carried out
  // here, yet it stays in the returned list because the list also holds a UI item.
  Json storage = answer(Json{{"__action", "action.multi"},
                             {"steps", {{{"__action", "storage.set"}, {"key", "s"}, {"value", 2}},
                                        {{"__action", "ui.setText"}, {"targetId", "t"}, {"value", "x"}}}}});
  EXPECT_EQ(pluginData()["s"], 2);
  EXPECT_EQ(storage["__action"], "multi");
  EXPECT_EQ(storage["actions"][0]["__action"], "storage.set");

  services->calls.clear();
  // Without a UI item the list is walked here: the write is applied, the device action ends the
  // walk and comes back alone, unwrapped. If the walk went on, probe.throws would run and the call
  // would fail.
  Json device = answer(Json{{"__action", "multi"},
                            {"actions", {{{"__action", "setPluginData"}, {"key", "d"}, {"value", 1}},
                                         {{"__action", "ble"}, {"operation", "scan"}},
                                         {{"__action", "runCommand"}, {"command", "probe.throws"}}}}});
  EXPECT_EQ(device, (Json{{"__action", "ble"}, {"operation", "scan"}}));
  EXPECT_EQ(pluginData()["d"], 1);

  services->calls.clear();
  Json appends = answer(Json::parse(R"({"__action": "multi", "actions": [{"__action": "ui.append", "targetId": "a",
                                                                          "node": {}}]})"));
  EXPECT_EQ(appends["actions"].size(), 1u);
  // An appended node changes what the app has to build, so the append asks for a rebuild even
  // though the action is also handed back.
  EXPECT_TRUE(services->calls.contains("scheduleAppRebuild"));

  // No request has the id "nope". The action is renamed and handed back all the same, and a result
  // with that id, a null status and an empty body is left in plugin data for whoever reads
  // timerRequestResult.
  Json byId = answer(Json{{"__action", "request.sendById"}, {"requestId", "nope"}});
  EXPECT_EQ(byId["__action"], "sendRequestById");
  EXPECT_EQ(pluginData()["timerRequestResult"]["requestId"], "nope");
  EXPECT_EQ(pluginData()["timerRequestResult"]["statusCode"], nullptr);
  EXPECT_EQ(pluginData()["timerRequestResult"]["body"], "");

  // A number is refused as a key and not turned into the text "5".
  EXPECT_EQ(failure("probe.answer", Json{{"payload", {{"answer", {{"__action", "setPluginData"}, {"key", 5}}}}}}),
            "Exception: setPluginData requires a text key.");
}

TEST_F(PluginCommandTest, HostMultiRunsEachItemOnceAndHandsBackTheRest) {
  services->registry["probe.setData"] = "command-probe";
  // The runCommand and the bus action are carried out, and the blanks around the command id are
  // trimmed. Only triggerTarget is left, and it comes back still wrapped in a list.
  Json rest = answer(Json{{"__action", "multi"},
                          {"actions", {{{"__action", "runCommand"}, {"command", " probe.setData "}},
                                       {{"__action", "triggerTarget"}, {"targetId", "core.request.sendButton"}},
                                       {{"__action", "bus.output"}, {"name", "n"}, {"value", 1}}}}});
  EXPECT_EQ(pluginData()["k"], 1);
  EXPECT_EQ(rest, (Json{{"__action", "multi"},
                        {"actions", {{{"__action", "triggerTarget"}, {"targetId", "core.request.sendButton"}}}}}));

  // A device action or a message ends the walk; what was left before it goes back with it.
  const Json trigger = {{"__action", "triggerTarget"}, {"targetId", "t"}};
  Json stopped = answer(Json{{"__action", "multi"},
                             {"actions", {trigger, {{"__action", "ble"}, {"operation", "scan"}},
                                          {{"__action", "setPluginData"}, {"key", "after"}, {"value", 1}}}}});
  EXPECT_EQ(stopped, (Json{{"__action", "multi"}, {"actions", {trigger, {{"__action", "ble"}, {"operation", "scan"}}}}}));
  // The write stands behind the device action, so it is not reached and is not handed back either.
  EXPECT_FALSE(pluginData().contains("after"));
  Json message = answer(Json{{"__action", "multi"},
                             {"actions", {{{"__action", "setPluginData"}, {"key", "before"}, {"value", 2}},
                                          {{"__action", "ui.showMessage"}, {"message", "m"}}}}});
  // The message is the only thing left, so it comes back without a list around it and under its
  // short name.
  EXPECT_EQ(message, (Json{{"__action", "showMessage"}, {"message", "m"}}));
  EXPECT_EQ(pluginData()["before"], 2);
}

TEST_F(PluginCommandTest, PluginDataAppliedHereSchedulesItsSave) {
  // Nothing after the router may save these writes (a timer ignores the answer), so each schedules one.
  const Json answers[] = {
      Json{{"__action", "setPluginData"}, {"key", "single"}, {"value", 1}},
      Json{{"__action", "multi"}, {"actions", {{{"__action", "storage.set"}, {"key", "host"}, {"value", 2}}}}},
      Json{{"__action", "multi"},
           {"actions", {{{"__action", "setPluginData"}, {"key", "studio"}, {"value", 3}},
                        {{"__action", "ui.hide"}, {"targetId", "t"}}}}},
  };
  for (const Json& given : answers) {
    // Cleared per answer, or the save of the first one would satisfy the check for the other two.
    services->calls.clear();
    answer(given);
    EXPECT_TRUE(services->calls.contains("scheduleSave")) << dumpCompact(given);
  }
  // Read after the loop, so the three writes must also have left each other alone.
  EXPECT_EQ(pluginData()["single"], 1);
  EXPECT_EQ(pluginData()["host"], 2);
  EXPECT_EQ(pluginData()["studio"], 3);
}

TEST_F(PluginCommandTest, NothingAfterARobotActionRunsHere) {
  const Json robot = {{"__action", "uiRobot.click"}, {"targetId", "x"}};
  const Json first = {{"__action", "pluginBus.setVariable"}, {"name", "first"}, {"value", 1}};
  const Json second = {{"__action", "pluginBus.setVariable"}, {"name", "second"}, {"value", 2}};
  Json handed = answer(Json{{"__action", "multi"}, {"actions", {first, robot, second}}});
  // The robot action comes back alone. The write in front of it has been carried out, and the one
  // behind it is dropped from the answer.
  EXPECT_EQ(handed, robot);
  // Exactly one bus call, and the next check ties it to "first", so the second write did not run
  // in its place.
  EXPECT_EQ(services->calls.filter("applyBusAction").size(), 1) << services->calls.join("\n").toStdString();
  EXPECT_TRUE(services->calls.filter("applyBusAction").first().contains("\"first\""));

  // With a UI item the studio gets the list: what follows the robot action is neither written nor
  // moved before it.
  const Json hide = {{"__action", "ui.hide"}, {"targetId", "t"}};
  const Json message = {{"__action", "showMessage"}, {"message", "after"}};
  const Json after = {{"__action", "setPluginData"}, {"key", "afterRobot"}, {"value", 1}};
  Json studio = answer(Json{{"__action", "multi"}, {"actions", {hide, robot, after, message}}});
  // The order matters: a message is otherwise moved to the front of such a list, which here would
  // show it before the robot has acted.
  EXPECT_EQ(studio["actions"], (Json{hide, robot, after, message}));
  EXPECT_FALSE(pluginData().contains("afterRobot"));
}

TEST_F(PluginCommandTest, SelfChainingCommandsStopAtTheDepthLimit) {
  EXPECT_EQ(failure("probe.loop"), "Exception: " + commandChainTooDeepSentence("probe.loop"));
  // The first command is not itself a chained one, so it adds one evaluation to the
  // kMaxCommandChainDepth that follow. The next is refused before its JavaScript runs.
  EXPECT_EQ(services->evaluations, kMaxCommandChainDepth + 1);
}

TEST_F(PluginCommandTest, RegistryAndPluginFailures) {
  EXPECT_EQ(failure("probe.unknown"), "Exception: Command not found: probe.unknown");
  // The id is looked up as given, so a leading blank makes it unknown. The trimming of runCommand
  // actions does not apply to a direct call.
  EXPECT_EQ(failure(" probe.state"), "Exception: Command not found:  probe.state");
  // The id is registered, which shows that its form is checked apart from the lookup: a registry
  // entry does not get a blank into a command id.
  services->registry["bad id"] = "command-probe";
  EXPECT_EQ(failure("bad id"), "Exception: Unsafe command id rejected.");
  EXPECT_TRUE(failure("probe.unexported").starts_with("Exception: ERROR: ")) << failure("probe.unexported");
  // The router finds the owner and the error comes from the plugin's side, which is why its text
  // differs from the one for an unknown command.
  EXPECT_NE(failure("probe.unexported").find("Command not registered: probe.unexported"), std::string::npos);
  EXPECT_TRUE(failure("probe.throws").starts_with("Exception: ERROR: ")) << failure("probe.throws");
  EXPECT_NE(failure("probe.throws").find("probe failed"), std::string::npos);
  // The failed runs above must have counted themselves out again, or the count of running commands
  // would stay above zero.
  EXPECT_EQ(services->inFlight, 0);
  const int before = services->evaluations;
  services->plugins.clear();
  EXPECT_NE(failure("probe.state"), "no failure");
  // The registry still names the owner, but the plugin itself is gone, so the call must fail
  // before JavaScript is evaluated.
  EXPECT_EQ(services->evaluations, before);
}

// Stands outside the fixture because SetUp would turn the test environment on, and this test needs
// it off.
TEST(PluginCommandWorker, RunsFromTheWorkersModuleCache) {
  setTestEnvironment(false);
  test::TempSupportDir support;
  auto services = std::make_shared<test::FakeCommandSubsystems>();
  services->plugins = {CommandPluginInfo{"command-probe", "Command Probe", probeSource(), true, {}}};
  services->registry["probe.getData"] = "command-probe";
  services->store_.pluginData = Json{{"k", "cached"}};
  CommandRouter router = test::routerOver(services);
  EXPECT_EQ(test::awaitTask(router.executeCommand("probe.getData")), (Json{"cached", "fallback", 5}));
  // The same command again with the same result, now that the first run has loaded the module. A
  // second run that depended on leftovers of the first would answer differently.
  EXPECT_EQ(test::awaitTask(router.executeCommand("probe.getData")), (Json{"cached", "fallback", 5}));
}

}  // namespace
}  // namespace korvane
