/*
 * Runs command ids through CommandRouter over fake subsystems that record their calls, and checks
 * the Json answer together with that record. Rules for letter case and blanks differ between ids,
 * and an id that matches no built-in command ends in the plugin registry, which here reports it as
 * not found. A command answers with an action for its caller to carry out, or with null after it
 * has changed the store or called a subsystem. The tests and the router share one store, so a test
 * prepares the active request and the plugin data there before it runs a command.
 */
#include "commands/command_router.h"

#include "commands/command_chaining.h"
#include "commands/plugin_bus_state.h"
#include "commands/feature_unavailable.h"
#include "support/await_task.h"
#include "fake_command_subsystems.h"
#include "commands/action_caller.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace korvane {
namespace {

// The order of the members matters: the router is built from services, so services has to be
// initialised before it.
class CommandRouterTest : public ::testing::Test {
 protected:
  Json run(const std::string& id, Json args = Json::object()) {
    return test::awaitTask(router.executeCommand(id, std::move(args)));
  }
  // Turns a thrown error into its text. A command that returns normally gives "no failure", so a
  // comparison with an expected message fails with a readable value.
  std::string failure(const std::string& id, Json args = Json::object()) {
    try {
      run(id, std::move(args));
    } catch (const std::exception& e) {
      return errorText(e);
    }
    return "no failure";
  }
  // Puts a new request in place of the old one, so nothing written by an earlier command remains.
  // active() dereferences the stored pointer and needs this call first.
  void giveActiveRequest(const std::string& body = "", Json headers = Json::object()) {
    auto request = std::make_shared<RequestRecord>();
    request->id = "r1";
    request->body = body;
    request->headers = std::move(headers);
    services->store_.activeRequest = request;
  }
  RequestRecord& active() { return *services->store_.activeRequest; }
  Json& pluginData() { return services->store_.pluginData; }

  test::TempSupportDir support;
  std::shared_ptr<test::FakeCommandSubsystems> services = std::make_shared<test::FakeCommandSubsystems>();
  CommandRouter router = test::routerOver(services);
};

// Every built-in id of the router, each under the letter case and blanks its rule allows: the answer
// (exact messages included) and what the router asked of the other subsystems.
TEST_F(CommandRouterTest, EveryBuiltInIdAnswersByItsRules) {
  // A non-empty error means that the command has to throw, and result is then not compared. The
  // calls are compared in both cases, in the order in which they were made.
  struct Case {
    std::string id;
    Json args;
    Json result;
    QStringList calls;
    std::string error = {};
  };
  std::vector<Case> cases;
  const Json target = {{"payload", {{"targetId", "t"}}}};
  for (const char* name :
       {"ui.remove", "ui.hide", "ui.show", "ui.setText", "ui.setValue", "ui.setProps", "ui.addClass", "ui.removeClass",
        "ui.append", "ui.prepend", "ui.replaceWith", "ui.empty", "ui.resetRuntimeUi", "ui.resetRuntimeMutations",
        "ui.clearRuntimeUi", "ui.showAll", "ui.resetHidden", "ui.disable", "ui.enable", "ui.focus", "ui.requestFocus"}) {
    const Json action = {{"__action", name}, {"targetId", "t"}};
    // Upper case with blanks around it and plain lower case both match, and the answer carries the
    // name in its own spelling: " UI.SETTEXT " gives "ui.setText".
    cases.push_back({" " + QString(name).toUpper().toStdString() + " ", target, action, {}});
    cases.push_back({QString(name).toLower().toStdString(), target, action, {}});
  }
  for (const char* id : {"triggerTarget", " ui.triggerTarget "}) cases.push_back({id, {}, nullptr, {}});
  const Json addBody = messageAction("Add Body", "Create or select a request first.");
  // No request is active in this test, so every spelling that reaches the command gets the same
  // message and no subsystem is called.
  for (const char* id : {"core.body.addButton", " core.button.click-add-body", "click-add-body ", "ADD BODY", "add body"})
    cases.push_back({id, {}, addBody, {}});
  const Json addHeader = messageAction("Add Header", "Create or select a request first.");
  for (const char* id : {"core.headers.addButton", "core.button.click-add-header ", " click-add-header", "Add Header"})
    cases.push_back({id, {}, addHeader, {}});
  const Json targetAnswer = {{"__action", "showMessage"}, {"title", "Plugin UI Target"}};
  // The text after the colon is handed on untouched: the blank at the end of "Send it " and the
  // one before "q" both arrive at the query.
  cases.push_back({"core.ui.triggerTarget:Send it ", {}, targetAnswer, {"queryUiTarget:Send it "}});
  cases.push_back({"ui.triggerTarget: q", {}, targetAnswer, {"queryUiTarget: q"}});
  for (const char* id : {"core.request.saveToCollection", "CORE.REQUEST.SAVETOCOLLECTIONBUTTON", "request.saveToCollection",
                         "requests.saveToCollection", " saveRequestToCollection", "SaveRequestToCollectionButton",
                         "Save Request To Collection", "save to collection "})
    cases.push_back({id, {}, {{"__action", "saveActiveRequestToCollection"}}, {}});
  // Without a follow-up command the send is only scheduled, and the router answers null without a
  // response.
  for (const char* id : {" core.request.send", "CORE.Request.SendButton", "request.send", "Requests.Send", "sendRequest"})
    cases.push_back({id, {}, nullptr, {"scheduleSend"}});
  for (const char* mode : {"app", "game", "workflow", "device", "theme", "rest", "blank"})
    cases.push_back({std::string(" core.starterMode.") + mode, {}, nullptr, {QString("applyStarterMode:") + mode}});
  // The snapshot of an empty bus. It leaves out updatedAt, which the loop below checks and removes
  // before it compares.
  const Json inspector = {{"__action", "setPluginData"}, {"key", "pluginBusInspector"},
                          {"value", {{"variables", Json::object()}, {"channels", Json::object()}, {"trace", Json::array()}}}};
  // The theme command fails in this table because even the refresh it asks for brings in no theme
  // plugin.
  const std::vector<Case> exact = {
      {"core.plugin.activateTheme", {}, nullptr, {"refreshCriticalPlugins"},
       "Exception: The bundled theme plugin could not be installed."},
      {"core.plugin.scanDirectory", {{"directoryPath", "/p"}},
       {{"__action", "setPluginData"}, {"key", "pluginDirectoryScan"}}, {"scanDirectoryForPlugins:\"/p\""}},
      {"core.plugin.scanDirectory", {}, {{"__action", "setPluginData"}, {"key", "pluginDirectoryScan"}},
       {"scanDirectoryForPlugins:null"}},
      {"core.plugin.installFromPath", {{"path", "/x/a.js"}}, {{"__action", "showMessage"}, {"title", "Install Plugin"}},
       {"installPluginFromPath:null,\"/x/a.js\""}},
      {"core.plugin.installFromSource", {}, messageAction("Load Plugin", "No generated plugin source was provided."), {}},
      {"core.pluginBus.inspect", {}, inspector, {}},
      {"core.pluginBus.clearTrace", {}, inspector, {"applyBusAction:{\"__action\":\"pluginBus.clearTrace\"},none"}},
      {"core.request.new", {}, nullptr, {"addRequestToActiveCollection"}},
      {"core.plugin.upload", {}, nullptr, {"installPluginFromPickedFiles"}},
      {"core.plugin.scanDirectoryPicker", {}, {{"__action", "scanDirectoryPicker"}}, {}},
      {"core.collection.new", {}, nullptr, {"addDefaultCollection"}},
      {"core.layout.setColumns", {}, nullptr, {"rebuildAppDefinition", "saveNow"}},
      {" core.save ", {}, nullptr, {"saveNow"}},
      {"core.plugin.installSample", {},
       messageAction("Install Sample Plugins", "Sample plugins were installed. Existing choices were preserved."),
       {"refreshCriticalPlugins"}},
  };
  cases.insert(cases.end(), exact.begin(), exact.end());
  // Exact ids compare case-sensitively, so other spellings end in the plugin registry.
  for (const char* id : {"Core.Save", "core.Plugin.upload", "CORE.STARTERMODE.APP", "UI.TRIGGERTARGET"})
    cases.push_back({id, {}, nullptr, {}, std::string("Exception: Command not found: ") + id});

  for (const auto& c : cases) {
    // The fakes and the store live through the whole table, and some commands leave data behind,
    // as core.layout.setColumns does with workspaceLayout. Clearing both lets each case see only
    // its own effects.
    services->calls.clear();
    pluginData() = Json::object();
    if (!c.error.empty()) {
      EXPECT_EQ(failure(c.id, c.args), c.error) << c.id;
    } else {
      Json answer = run(c.id, c.args);
      if (answer.is_object() && answer.contains("value") && answer["value"].is_object()) {
        EXPECT_TRUE(answer["value"]["updatedAt"].is_string()) << c.id;
        answer["value"].erase("updatedAt");
      }
      EXPECT_EQ(answer, c.result) << "[" << c.id << "]";
    }
    EXPECT_EQ(services->calls, c.calls) << "[" << c.id << "]";
  }
}

// The answer starts as the command's name under __action, and the keys of the payload are then
// laid over it. A payload with its own __action therefore wins: "ui.hide" with "ui.show" inside
// answers "ui.show". A payload that is not a map adds nothing.
TEST_F(CommandRouterTest, RuntimeUiIdsSpreadTheInnerPayloadOverTheName) {
  EXPECT_EQ(run("UI.SETTEXT", Json{{"payload", {{"targetId", "t"}, {"value", "v"}}}}),
            (Json{{"__action", "ui.setText"}, {"targetId", "t"}, {"value", "v"}}));
  EXPECT_EQ(run("ui.hide", Json{{"payload", {{"__action", "ui.show"}}}}), (Json{{"__action", "ui.show"}}));
  EXPECT_EQ(run("ui.resetHidden", Json{{"payload", "not a map"}}), (Json{{"__action", "ui.resetHidden"}}));
}

// Near misses of the built-in ids. A blank in front defeats the "core.ui.triggerTarget:" prefix,
// and starter mode names keep their letter case, so "App" is not "app". The message repeats the id
// as given, blanks included.
TEST_F(CommandRouterTest, IdsThatAreNoBuiltInReachThePluginRegistry) {
  for (const char* id : {"Core.Save", "ui.requestfocus2", "focus", " core.ui.triggerTarget:x",
                         "core.starterMode.other", "core.starterMode.App"})
    EXPECT_EQ(failure(id), std::string("Exception: Command not found: ") + id) << id;
}

// An ignored trigger and many working commands both answer null, so the second log line is what
// tells them apart.
TEST_F(CommandRouterTest, LogsTheTrimmedIdAndTheBareTrigger) {
  test::LogCapture log;
  run(" triggerTarget ");
  EXPECT_EQ(log.lines, (QStringList{"PLUGIN RUN COMMAND: triggerTarget", "IGNORING BARE TRIGGER TARGET COMMAND"}));
}

TEST_F(CommandRouterTest, AddBodyWritesTheKeyIntoTheJsonBody) {
  struct Case {
    const char* what;
    std::string body;
    Json args;
    Json pending;
    Json expectedBody;
  };
  // The new key comes from the payload, from the stored pending pair, or from the first free name:
  // with "field" and "field2" taken it is "field3". Values are written as text, so 1 becomes "1".
  // A body that does not decode to a map is replaced by a map holding just the new key.
  const Case cases[] = {
      {"payload key trimmed, number as text", "", {{"payload", {{"key", "  name "}, {"value", 1}}}}, nullptr,
       {{"name", "1"}}},
      {"next free field", R"({"field": "", "field2": ""})", {}, nullptr, {{"field", ""}, {"field2", ""}, {"field3", ""}}},
      {"pending pair", "{\"a\": 1}", {}, {{"key", "k"}, {"value", "v"}}, {{"a", 1}, {"k", "v"}}},
      {"undecodable body is an empty map", "not json", {{"payload", {{"key", "k"}}}}, nullptr, {{"k", ""}}},
      {"a list body is an empty map", "[1]", {}, nullptr, {{"field", ""}}},
  };
  for (const auto& c : cases) {
    giveActiveRequest(c.body);
    pluginData() = Json::object();
    if (!c.pending.is_null()) pluginData()["pendingKeyValue"] = c.pending;
    services->calls.clear();
    EXPECT_EQ(run("core.body.addButton", c.args), nullptr) << c.what;
    // The body is compared as text, so its indentation is checked along with its content.
    EXPECT_EQ(active().body, dumpIndented(c.expectedBody)) << c.what;
    EXPECT_EQ(services->calls, (QStringList{"scheduleSave", "scheduleAppRebuild"})) << c.what;
    // The pending pair is used up, so the next press does not add it again.
    if (!c.pending.is_null()) EXPECT_EQ(pluginData()["pendingKeyValue"], nullptr) << c.what;
  }
}

// Three presses in a row on one request. The first takes the pair from pendingKeyValue and leaves
// both pending entries null, although only one of them was set.
TEST_F(CommandRouterTest, AddHeaderUsesThePendingPairAndClearsBothEntries) {
  giveActiveRequest("", Json{{"Header", ""}});
  pluginData()["pendingKeyValue"] = Json{{"key", "X-Id"}, {"value", "7"}};
  test::LogCapture log;
  EXPECT_EQ(run("Add Header"), nullptr);
  EXPECT_EQ(active().headers, (Json{{"Header", ""}, {"X-Id", "7"}}));
  EXPECT_EQ(pluginData()["pendingKeyValue"], nullptr);
  EXPECT_EQ(pluginData()["pendingHeaderKeyValue"], nullptr);
  EXPECT_TRUE(log.contains("CORE HEADER ADD key=X-Id value=7"));

  // A null pending entry counts as none, so a free name is made up: "Header" is taken, which gives
  // "Header2".
  pluginData() = Json{{"pendingHeaderKeyValue", nullptr}};
  run("click-add-header");
  EXPECT_EQ(active().headers, (Json{{"Header", ""}, {"X-Id", "7"}, {"Header2", ""}}));

  // With both entries present, the header's own pendingHeaderKeyValue is used before the general
  // pendingKeyValue.
  pluginData() = Json{{"pendingHeaderKeyValue", {{"key", "H"}, {"value", "h"}}}, {"pendingKeyValue", {{"key", "B"}}}};
  run("core.button.click-add-header");
  EXPECT_EQ(active().headers["H"], "h");
}

TEST_F(CommandRouterTest, AddBodyAndHeaderWithoutActiveRequestAnswerAMessage) {
  EXPECT_EQ(run("add body"), messageAction("Add Body", "Create or select a request first."));
  EXPECT_EQ(run("core.headers.addButton"), messageAction("Add Header", "Create or select a request first."));
}

TEST_F(CommandRouterTest, SendWithAnAfterSendCommandSendsThenRunsItWithTheResponse) {
  giveActiveRequest();
  services->responseAfterSend.statusCode = 201;
  services->responseAfterSend.body = "done";
  services->responseAfterSend.headers = Json{{"a", "b"}};
  Json args = {{"payload", {{"afterSendCommand", " ui.setText "}, {"targetId", "out"}}}};
  Json answer = run("core.request.sendButton", args);
  EXPECT_EQ(services->calls, QStringList{"sendActiveRequest"});
  EXPECT_EQ(answer, (Json{{"__action", "ui.setText"},
                          {"afterSendCommand", " ui.setText "},
                          {"targetId", "out"},
                          {"response", "done"},
                          {"statusCode", 201},
                          {"headers", {{"a", "b"}}}}));
}

// The fake's response is left at its default here, so the follow-up receives the lastResponse
// stored in the plugin data, whose body becomes "response". The follow-up is also named at the top
// of the arguments here, not in the payload.
TEST_F(CommandRouterTest, AfterSendPayloadFallsBackToTheStoredLastResponse) {
  giveActiveRequest();
  pluginData()["lastResponse"] = Json{{"statusCode", 404}, {"headers", Json::object()}, {"body", "gone"}};
  Json answer = run("core.request.send", Json{{"responseCommand", "ui.setValue"}});
  EXPECT_EQ(answer["response"], "gone");
  EXPECT_EQ(answer["statusCode"], 404);
}

// The follow-up key travels on with the arguments, so each send would start another without end.
// The recorded sends are the first one plus one for each chained step the limit allows; the step
// after that throws.
TEST_F(CommandRouterTest, SelfChainingSendStopsAtTheDepthLimit) {
  giveActiveRequest();
  EXPECT_EQ(failure("core.request.send", Json{{"afterSendCommand", "core.request.send"}}),
            "Exception: " + commandChainTooDeepSentence("core.request.send"));
  EXPECT_EQ(static_cast<int>(services->calls.size()), kMaxCommandChainDepth + 1);
}

// An enabled theme with no stored studioVisible counts as shown, so the first run hides the studio
// and the second shows it again.
TEST_F(CommandRouterTest, ThemeActivationTogglesTheStudio) {
  CommandPluginInfo theme{kThemePluginId, "Theme", "", true, {}};
  services->plugins = {theme};
  EXPECT_EQ(run("core.plugin.activateTheme")["title"], "Theme Studio hidden");
  EXPECT_EQ(pluginData()[kThemePluginId]["studioVisible"], false);
  Json shown = run("core.plugin.activateTheme");
  EXPECT_EQ(shown, messageAction("Theme Studio shown", "The Theme Studio is open. The theme plugin remains active."));

  // The studio is stored as visible at this point, so a plain toggle would hide it. For a disabled
  // theme the command enables the plugin and shows the studio instead.
  services->plugins[0].enabled = false;
  services->calls.clear();
  EXPECT_EQ(run("core.plugin.activateTheme")["title"], "Theme Studio shown");
  EXPECT_EQ(services->calls,
            (QStringList{QString("togglePluginEnabled:") + kThemePluginId, "rebuildAppDefinition"}));
}

// The plugin list is empty at first and gains the theme only through the refresh. The command must
// therefore look for the theme again after refreshing, and it enables the disabled plugin it
// finds.
TEST_F(CommandRouterTest, ThemeActivationSyncsBuiltInsFirstAndFailsWithoutTheme) {
  services->pluginsAfterRefresh = {CommandPluginInfo{kThemePluginId, "Theme", "", false, {}}};
  EXPECT_EQ(run("core.plugin.activateTheme")["title"], "Theme Studio shown");
  EXPECT_EQ(services->calls.first(), "refreshCriticalPlugins");
  services->plugins.clear();
  EXPECT_EQ(failure("core.plugin.activateTheme"), "Exception: The bundled theme plugin could not be installed.");
}

TEST_F(CommandRouterTest, InstallFromSource) {
  // When a payload is present its mainJs decides, even if blank; the one beside the payload is not
  // used in its place.
  EXPECT_EQ(run("core.plugin.installFromSource", Json{{"payload", {{"mainJs", "   "}}}, {"mainJs", "ignored"}}),
            messageAction("Load Plugin", "No generated plugin source was provided."));
  Json answer = run("core.plugin.installFromSource", Json{{"mainJs", "module.exports = {}"}});
  EXPECT_EQ(answer, (Json{{"__action", "showMessage"},
                          {"title", "Plugin loaded"},
                          {"pluginId", "generated-plugin"},
                          {"message", "The generated app was saved, enabled, and added to Installed Plugins."}}));
  EXPECT_EQ(services->installedSource, "module.exports = {}");
  // The id returned by the install is also kept in the plugin data, where it can be read after the
  // answer is gone.
  EXPECT_EQ(pluginData()["lastLoadedPluginId"], "generated-plugin");
}

// A runCommand or node command installing from source carries the host's mark into its arguments;
// what a plugin wrote in its place, at the top or in the payload, is dropped.
TEST(ActionCallerTest, InstallActionsCarryOnlyTheHostsMarkIntoTheirArguments) {
  const Json forged{{"__action", "runCommand"},
                    {"command", "core.plugin.installFromSource"},
                    {kCallerPluginKey, "p.other"},
                    {"payload", {{"mainJs", "x"}, {kCallerPluginKey, "p.other"}}}};
  const Json node{{"type", "button"}, {"command", "core.plugin.installFromSource"}, {kCallerPluginKey, "p.other"}};
  // The mark is set on each entry of the list, both on the runCommand action and on the node that
  // has just a command. The "p.other" written at the top is overwritten, and the one inside the
  // payload is removed.
  const Json marked = withCallerPlugin(Json::array({forged, node}), "p.asker");
  EXPECT_EQ(callerPluginOf(marked[0]), "p.asker");
  EXPECT_EQ(callerPluginOf(marked[1]), "p.asker");
  EXPECT_FALSE(has(marked[0]["payload"], kCallerPluginKey));
  // The mark is read from the action given second and not from the arguments, so "p.other" gives
  // way to "p.asker". If that action has no mark, as in the next check, the arguments end up
  // without one too.
  const Json args = withAskingPlugin(Json{{"payload", marked[0]["payload"]}, {kCallerPluginKey, "p.other"}}, marked[0]);
  EXPECT_EQ(callerPluginOf(args), "p.asker");
  EXPECT_FALSE(has(withAskingPlugin(Json{{kCallerPluginKey, "p.other"}}, Json::object()), kCallerPluginKey));
  // An empty plugin id sets no mark but still removes the one already there.
  EXPECT_FALSE(has(withCallerPlugin(forged, ""), kCallerPluginKey));
}

// The host's mark names the asker to the install only when it names an installed plugin.
TEST_F(CommandRouterTest, InstallFromSourceNamesAMarkedInstalledAsker) {
  services->plugins = {CommandPluginInfo{"p.asker", "Asker", "", true, {}}};
  const std::string source = "module.exports = {}";
  // Only the first case reaches the install with a name. An id that is not installed, a mark
  // inside the payload and a missing mark all lead to the call without one.
  const std::pair<Json, const char*> cases[] = {
      {Json{{"mainJs", source}, {kCallerPluginKey, "p.asker"}}, "installPluginSource:p.asker"},
      {Json{{"mainJs", source}, {kCallerPluginKey, "p.unknown"}}, "installPluginSource"},
      {Json{{"payload", {{"mainJs", source}, {kCallerPluginKey, "p.asker"}}}}, "installPluginSource"},
      {Json{{"mainJs", source}}, "installPluginSource"}};
  for (const auto& [args, call] : cases) {
    services->calls.clear();
    run("core.plugin.installFromSource", args);
    // contains compares whole entries, so the plain "installPluginSource" is not satisfied by a
    // call that has an id after it.
    EXPECT_TRUE(services->calls.contains(call)) << dumpCompact(args) << services->calls.join(",").toStdString();
  }
}

TEST_F(CommandRouterTest, LayoutColumnsAreParsedAndClamped) {
  struct Case {
    Json args;
    int columns;
  };
  // The payload is either the number itself or a map with columns. 7 is cut down to 3, the text
  // "1" is parsed, 2.9 loses its fraction and becomes 2, and no value at all gives 3.
  const Case cases[] = {{{{"payload", 7}}, 3}, {{{"payload", {{"columns", "1"}}}}, 1}, {Json::object(), 3},
                        {{{"payload", 2.9}}, 2}};
  for (const auto& c : cases) {
    services->calls.clear();
    EXPECT_EQ(run("core.layout.setColumns", c.args), nullptr);
    EXPECT_EQ(pluginData()["workspaceLayout"], (Json{{"columns", c.columns}})) << dumpCompact(c.args);
    EXPECT_EQ(services->calls, (QStringList{"rebuildAppDefinition", "saveNow"}));
  }
}

// A disabled sample still counts as installed, so the first run only reports the two and asks for
// no refresh. With "b" gone the second run refreshes, and that is the single call recorded over
// both runs.
TEST_F(CommandRouterTest, SamplePlugins) {
  services->builtIns = {"a", "b"};
  services->plugins = {CommandPluginInfo{"a"}, CommandPluginInfo{"b", "", "", false}};
  EXPECT_EQ(run("core.plugin.installSample"),
            messageAction("Sample plugins ready",
                          "2 sample plugins are installed. Existing enabled and disabled choices were preserved."));
  services->plugins.pop_back();
  EXPECT_EQ(run("core.plugin.installSample"),
            messageAction("Install Sample Plugins", "Sample plugins were installed. Existing choices were preserved."));
  EXPECT_EQ(services->calls, QStringList{"refreshCriticalPlugins"});
}

TEST_F(CommandRouterTest, BusInspectorSnapshot) {
  services->bus = Json::parse(R"({"variables": {"x": 1}, "channels": {}, "trace": []})");
  Json answer = run("core.pluginBus.clearTrace");
  EXPECT_EQ(services->calls, QStringList{"applyBusAction:{\"__action\":\"pluginBus.clearTrace\"},none"});
  EXPECT_EQ(answer["__action"], "setPluginData") << dumpCompact(answer);
  EXPECT_EQ(answer["key"], "pluginBusInspector");
  EXPECT_EQ(answer["value"]["variables"], (Json{{"x", 1}})) << dumpCompact(answer);
  EXPECT_TRUE(answer["value"]["updatedAt"].is_string());
  // The router returns the snapshot as a setPluginData action and does not store it itself; the
  // entry appears only once the caller carries that action out.
  EXPECT_FALSE(has(pluginData(), "pluginBusInspector"));
}

// The stand-ins of subsystems not built yet, and a subsystem failing the same way, answer a message.
TEST(CommandRouterUnbuilt, SubsystemsNotBuiltYetAnswerANotAvailableMessage) {
  struct UnbuiltSender : RequestSender {
    // Not a coroutine, so this throws directly out of the call and not through a task.
    void scheduleSend() override { throw FeatureUnavailable("Sending requests"); }
    QCoro::Task<> sendActiveRequest() override { co_return; }
    QCoro::Task<std::optional<ResponseRecord>> sendRequestById(std::string) override { co_return std::nullopt; }
  };
  struct UnbuiltQuery : TargetQuery {
    QCoro::Task<Json> queryUiTarget(std::string) override {
      throw FeatureUnavailable("The UI target query");
      co_return Json();
    }
  };
  struct Unbuilt {
    std::shared_ptr<test::FakeCommandSubsystems> fakes = std::make_shared<test::FakeCommandSubsystems>();
    UnbuiltSender sender;
    UnbuiltQuery targets;
    PluginBusState bus{fakes->store_, *fakes};
    // Has to come last: it is built from the members above, which must already be constructed.
    CommandContext context{fakes->store_, *fakes, *fakes, *fakes, *fakes, *fakes, sender,
                           *fakes,         targets, bus,    *fakes};
  };
  test::TempSupportDir support;
  auto unbuilt = std::make_shared<Unbuilt>();
  CommandRouter router{std::shared_ptr<const CommandContext>(unbuilt, &unbuilt->context)};
  struct Case {
    const char* id;
    const char* message;
  };
  const Case cases[] = {{"core.request.send", "Sending requests is not available yet."},
                        {"core.ui.triggerTarget:x", "The UI target query is not available yet."}};
  for (const auto& c : cases)
    EXPECT_EQ(test::awaitTask(router.executeCommand(c.id)), messageAction(kNotAvailableTitle, c.message)) << c.id;

  // The bus is built: clearing its trace answers the inspector snapshot, variables kept.
  unbuilt->fakes->store_.pluginData["pluginBus"] = Json{{"variables", {{"v", 1}}}, {"trace", "not a list"}};
  Json inspected = test::awaitTask(router.executeCommand("core.pluginBus.clearTrace"))["value"];
  inspected.erase("updatedAt");
  EXPECT_EQ(inspected, (Json{{"variables", {{"v", 1}}}, {"trace", Json::array()}, {"channels", Json::object()}}));
}

}  // namespace
}  // namespace korvane
