// The node action handler over a recording studio: device and platform actions before validation,
// validation rules, the actions it applies itself, the command fallback, action lists and the close
// rule, dropdown changes, and the web page entry with its origin and action checks.
#include "commands/node_actions.h"
#include "commands/node_action_validation.h"
#include "commands/page_action_gate.h"

#include "commands/plugin_action_dispatcher.h"
#include "fake_studio.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::FakeStudio;

// Runs node actions through the handler and its sibling entries for dropdowns, tables and web
// pages, with a FakeStudio standing behind them. The fake writes effects as text lines in
// `studio.calls`, such as "run c.run {...}", and keeps dialogs, plugin data and hidden targets in
// its own members. The helpers wait for the coroutine to end, so a test can assert on finished
// state straight away. Calls pile up within a test unless it clears them, so later counts include
// earlier actions.
class NodeActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    studio.commands["c.run"] = [](const Json&) { return Json(); };
    // Registered so that the focus test means something: the command exists, and the handler still
    // must not run it.
    studio.commands["ui.focus"] = [](const Json&) { return Json(); };
    // The handlers of these two families are replaced by loggers, so no device or platform work
    // happens. The mcp one logs the whole action, the platform one just its family name.
    studio.families->handlers[ActionEntry::mcp] = [this](Json action) -> QCoro::Task<> {
      studio.calls.push_back("mcp " + action.dump());
      co_return;
    };
    studio.families->handlers[ActionEntry::platform] = [this](Json) -> QCoro::Task<> {
      studio.calls.push_back("platform");
      co_return;
    };
  }
  // An exception from the handler comes out of the wait to the caller, which the missing-key test
  // relies on. `closeAfter` asks for `dialog` to be closed once the action is done; an action can
  // veto that with "close": false.
  NodeActionOutcome run(Json action, std::optional<DialogHandle> dialog = std::nullopt, bool closeAfter = false) {
    return test::waitForTask(handleNodeAction(studio.services, {}, std::move(action), dialog, closeAfter));
  }
  Json page(Json arguments, const std::string& caller = "https://tool.test/page",
            Json node = {{"type", "webview"}, {"url", "https://tool.test/index.html"}}) {
    return test::waitForTask(handlePageAction(studio.services, {}, std::move(arguments), caller, std::move(node)));
  }
  // Shown dialogs as "kind:title", for example "message:T", in the order they appeared.
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& s : studio.dialogs->shown) out.push_back(s.kind + ":" + s.title);
    return out;
  }
  FakeStudio studio;
  // Fails while the name is blank ("" or "  " in these tests) and passes for "Ada".
  const Json failingRule = Json::array({{{"bind", "pluginData.form.name"}, {"label", "Name"}, {"required", true}}});
};

TEST_F(NodeActionsTest, DeviceAndPlatformActionsRunFirstWithoutValidation) {
  // The rule is never consulted for this family: the outcome is `done` and no dialog appears. The
  // family is recognised under `command` here and under `action` in the next call.
  EXPECT_EQ(run({{"command", "mcp.run"}, {"validate", failingRule}}), NodeActionOutcome::done);
  ASSERT_EQ(studio.callsStartingWith("mcp ").size(), 1u);
  run({{"action", "secureStorage.run"}});
  EXPECT_EQ(studio.callsStartingWith("platform").size(), 1u);
  EXPECT_TRUE(studio.dialogs->shown.empty());
}

TEST_F(NodeActionsTest, TheNameIsTestedBeforeTheCommand) {
  run({{"action", "showMessage"}, {"title", "T"}, {"command", "c.run"}});
  EXPECT_EQ(kinds(), std::vector<std::string>{"message:T"});
  EXPECT_TRUE(studio.callsStartingWith("run ").empty());

  // An unknown action name is no error when there is a command to fall back on. The command then
  // receives the payload, the complete action map and the UI state.
  run({{"action", "notAnAction"}, {"command", "c.run"}, {"payload", {{"a", 1}}}});
  const auto runs = studio.callsStartingWith("run c.run ");
  ASSERT_EQ(runs.size(), 1u);
  // A logged run is "run <command> <json>", so cutting off the known prefix leaves the arguments
  // to parse.
  const Json args = Json::parse(runs[0].substr(std::string("run c.run ").size()));
  EXPECT_EQ(args["payload"], Json({{"a", 1}}));
  EXPECT_EQ(args["action"]["action"], "notAnAction");
  EXPECT_TRUE(args.contains("uiState"));

  // Focus has no command: the runtime dispatcher applies it, with the node action's target.
  run({{"action", "ui.focus"}, {"targetId", "urlInput"}});
  EXPECT_TRUE(studio.callsStartingWith("run ui.focus").empty());
  EXPECT_EQ(studio.callsStartingWith("focus urlInput").size(), 1u);
}

TEST_F(NodeActionsTest, ValidationFailureStopsTheActionAfterItsDialog) {
  // Two spaces count as blank for a required field.
  studio.store.pluginData = {{"form", {{"name", "  "}}}};
  EXPECT_EQ(run({{"action", "setPluginData"}, {"key", "k"}, {"value", 1}, {"validate", failingRule}}),
            NodeActionOutcome::validationFailed);
  ASSERT_EQ(studio.dialogs->shown.size(), 1u);
  EXPECT_EQ(studio.dialogs->shown[0].title, "Validation failed");
  EXPECT_EQ(studio.dialogs->shown[0].message, "Name is required.");
  EXPECT_FALSE(studio.store.pluginData.contains("k"));
}

TEST_F(NodeActionsTest, ValidationRules) {
  struct Case {
    const char* value;
    Json rule;
    std::vector<std::string> errors;
  };
  // An empty value passes the url rule, so an optional field may stay blank. "42" is a complete
  // JSON document and passes, "get" fails because oneOf compares letter case, and the last case
  // shows that every failed rule on a field reports, in the order url, json, oneOf.
  const Case cases[] = {
      {"https://host.test/x", {{"url", true}}, {}},
      {"file:///tmp/x", {{"url", true}}, {}},  // an empty host is an authority too
      {"mailto:a@b.test", {{"url", true}}, {"F must be a valid URL."}},
      {"word", {{"url", true}}, {"F must be a valid URL."}},
      {"", {{"url", true}}, {}},
      {"", {{"url", "true"}, {"required", "true"}}, {}},  // only the boolean true turns rules on
      {"42", {{"json", true}}, {}},
      {"{bad", {{"json", true}}, {"F must be valid JSON."}},
      {"get", {{"oneOf", {"GET", "POST"}}}, {"F must be one of: GET, POST."}},
      {"x", {{"url", true}, {"json", true}, {"oneOf", {"y"}}},
       {"F must be a valid URL.", "F must be valid JSON.", "F must be one of: y."}},
  };
  for (const auto& c : cases) {
    studio.store.pluginData = {{"form", {{"f", c.value}}}};
    Json rule = c.rule;
    rule["bind"] = "pluginData.form.f";
    rule["label"] = "F";
    // The bare 5 is not a map and is passed over as well, so neither extra element adds an error.
    const Json rules = Json::array({rule, {{"required", true}}, 5});  // a rule without bind is skipped
    EXPECT_EQ(nodeActionValidationErrors(&studio.store, {{"validate", rules}}), c.errors) << c.value << c.rule.dump();
  }
}

TEST_F(NodeActionsTest, ActionListsCloseAfterTheLastItemOnly) {
  struct Case {
    const char* name;
    Json actions;
    std::vector<DialogHandle> closed;
  };
  const Json a{{"action", "notAnAction"}, {"command", "c.run"}};
  // Dialog 7 is closed by the last element of the list if that is an action map without "close":
  // false. In the third case the last element is the number 3, so neither of the two maps counts
  // as last: both still run and nothing is closed.
  const Case cases[] = {
      {"closes after b", Json::array({a, a}), {7}},
      {"b says close false", Json::array({a, {{"command", "c.run"}, {"close", false}}}), {}},
      {"the last element is a number", Json::array({a, a, 3}), {}},
  };
  for (const auto& c : cases) {
    // The cases share one studio, so its logs are emptied to keep the counts per case.
    studio.dialogs->closedHandles.clear();
    studio.calls.clear();
    run({{"actions", c.actions}}, DialogHandle(7), true);
    EXPECT_EQ(studio.callsStartingWith("run c.run").size(), 2u) << c.name;
    EXPECT_EQ(studio.dialogs->closedHandles, c.closed) << c.name;
  }
}

TEST_F(NodeActionsTest, ModalButtonsAndTreeTilesGoThroughTheHandler) {
  studio.services->nodeActions = std::make_shared<test::LambdaNodeActions>(
      [this](Json action, std::optional<DialogHandle> dialog, bool closeAfter) {
        // The coroutine is a lambda without captures that takes everything as parameters.
        // Parameters are copied into the coroutine frame, whereas captures would belong to a
        // temporary lambda that is gone before the task ends.
        return [](StudioServicesPtr s, Json a, std::optional<DialogHandle> d, bool c) -> QCoro::Task<> {
          co_await handleNodeAction(s, {}, std::move(a), d, c);
        }(studio.services, std::move(action), dialog, closeAfter);
      });
  const NodeModalHooks hooks = nodeModalHooksFor(studio.services);
  // A modal button's action closes its own dialog afterwards.
  test::waitForTask(runModalButtonAction({{"action", "setPluginData"}, {"key", "m"}, {"value", 1}}, 9, hooks));
  EXPECT_EQ(studio.store.pluginData["m"], 1);
  EXPECT_EQ(studio.dialogs->closedHandles, std::vector<DialogHandle>{9});
  // A failing one shows its error and stays open.
  test::waitForTask(runModalButtonAction({{"action", "setPluginData"}}, 10, hooks));
  // The exception for the missing key does not leave runModalButtonAction; it becomes a notice,
  // and the handle list below still holds 9 without 10.
  EXPECT_EQ(studio.callsStartingWith("notice "),
            std::vector<std::string>{"notice Modal action failed: Exception: setPluginData requires a key"});
  EXPECT_EQ(studio.dialogs->closedHandles, std::vector<DialogHandle>{9});

  // A tree tile's export entry passes a command with a payload: it runs as that command.
  studio.commands["collection.exportById"] = [](const Json&) { return Json(); };
  run({{"command", "collection.exportById"}, {"payload", {{"collectionId", "c1"}}}});
  const auto runs = studio.callsStartingWith("run collection.exportById ");
  ASSERT_EQ(runs.size(), 1u);
  // 26 is the length of "run collection.exportById " including both spaces.
  EXPECT_EQ(Json::parse(runs[0].substr(26))["payload"], Json({{"collectionId", "c1"}}));
}

TEST_F(NodeActionsTest, SendRequestWithAndWithoutAFollowUp) {
  // A plain send goes directly to the studio's send, not through a command, and "close": false
  // wins over the `closeAfter` argument.
  run({{"action", "sendRequest"}, {"close", false}}, DialogHandle(3), true);
  EXPECT_EQ(studio.callsStartingWith("send").size(), 1u);
  EXPECT_TRUE(studio.dialogs->closedHandles.empty());

  studio.commands["core.request.send"] = [](const Json&) { return Json(); };
  // With a payload and a response command the send runs as core.request.send, which receives both
  // fields. Nothing vetoes the close this time, so dialog 4 is closed.
  run({{"action", "sendRequest"}, {"payload", {{"p", 1}}}, {"responseCommand", "after.x"}}, DialogHandle(4), true);
  const auto runs = studio.callsStartingWith("run core.request.send ");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Json::parse(runs[0].substr(22)), Json({{"payload", {{"p", 1}}}, {"responseCommand", "after.x"}}));
  EXPECT_EQ(studio.dialogs->closedHandles, std::vector<DialogHandle>{4});
}

TEST_F(NodeActionsTest, SetPluginDataValueOrData) {
  run({{"action", "setPluginData"}, {"key", "a"}, {"data", {{"x", 1}}}});
  EXPECT_EQ(studio.store.pluginData["a"], Json({{"x", 1}}));
  // The presence of `value` decides, not its content: an explicit null is stored and `data` is
  // ignored.
  run({{"action", "setPluginData"}, {"key", "b"}, {"value", nullptr}, {"data", 2}});
  // This has to come before the indexing below, because operator[] on a non-const Json object
  // inserts a null for a missing key and would hide a lost write.
  EXPECT_TRUE(studio.store.pluginData.contains("b"));
  EXPECT_TRUE(studio.store.pluginData["b"].is_null());
  try {
    run({{"action", "setPluginData"}, {"value", 1}});
    // Reached when nothing was thrown; without it the test would pass silently.
    ADD_FAILURE();
  } catch (const AppException& e) {
    EXPECT_EQ(e.sentence(), kSetPluginDataNeedsKey);
  }
}

TEST_F(NodeActionsTest, RuntimeUiNamesGoToTheRuntimeDispatcher) {
  run({{"__action", "ui.hide"}, {"targetId", "one"}});
  // The name is accepted under `__action` and `action`, and is matched without regard to letter
  // case.
  run({{"action", "UI.HIDE"}, {"targetId", "two"}});
  EXPECT_TRUE(studio.registry.containsHidden("one"));
  EXPECT_TRUE(studio.registry.containsHidden("two"));
  EXPECT_TRUE(studio.callsStartingWith("run ").empty());
}

TEST_F(NodeActionsTest, SetValueWritesTheLiveInputItsBindAndAnOverride) {
  // The spaces around the bind here and around the target id in the next line are trimmed: the
  // write arrives as "pluginData.form.x=v" under the id "field".
  studio.liveNodes["field"] = {{"bind", " pluginData.form.x "}};
  run({{"action", "ui.setValue"}, {"targetId", " field "}, {"value", "v"}});
  run({{"action", "ui.setValue"}, {"targetId", "urlInput"}, {"value", "https://u.test"}});
  run({{"action", "ui.setText"}, {"targetId", "label"}, {"value", "t"}});
  // Three inputs, two binds: "field" has one on its live node, "urlInput" gets activeRequest.url
  // although no live node is added for it here, and "label" has none, so it gets the live text and
  // an override but no bind write.
  EXPECT_EQ(studio.callsStartingWith("bind "),
            (std::vector<std::string>{"bind pluginData.form.x=v", "bind activeRequest.url=https://u.test"}));
  EXPECT_EQ(studio.callsStartingWith("liveText ").size(), 3u);
  // The override sets `value` and `text` together, whichever of ui.setValue and ui.setText was
  // used, so a node that shows either one is covered.
  EXPECT_EQ(studio.registry.overridesFor("field"), Json({{"value", "v"}, {"text", "v"}}));
  EXPECT_EQ(studio.registry.overridesFor("label"), Json({{"value", "t"}, {"text", "t"}}));
}

TEST_F(NodeActionsTest, SetFieldsWritesEachEntry) {
  auto request = std::make_shared<RequestRecord>();
  studio.store.activeRequest = request;
  run({{"action", "setFields"},
       {"fields", {{"activeRequest.headers", {{"A", 1}}}, {"pluginData.f.n", 5}, {"pluginData.f.z", nullptr}}}});
  // Headers go straight into the active request, with the number 1 turned into the text "1", and
  // leave no "bind" line. The other two entries are written through binds, where null becomes
  // empty text.
  EXPECT_EQ(request->headers, Json({{"A", "1"}}));
  EXPECT_EQ(studio.callsStartingWith("bind "), (std::vector<std::string>{"bind pluginData.f.n=5", "bind pluginData.f.z="}));
}

TEST_F(NodeActionsTest, DropdownChanges) {
  studio.commands["x"] = [](const Json&) { return Json(); };
  studio.commands["y"] = [](const Json&) { return Json(); };
  // Clears the log first, so the returned runs belong to this one change.
  auto change = [&](Json node, std::optional<std::string> value) {
    studio.calls.clear();
    test::waitForTask(handleDropdownChange(studio.services, {}, std::move(node), "pluginData.d.v", value));
    return studio.callsStartingWith("run ");
  };
  // A change without a value runs nothing, even with a command set.
  EXPECT_TRUE(change({{"changeCommand", "x"}}, std::nullopt).empty());
  // `changeCommand` is trimmed and wins over `onChange`: x runs and y does not.
  auto runs = change({{"id", "dd"}, {"changeCommand", " x "}, {"onChange", {{"command", "y"}}}}, "B");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Json::parse(runs[0].substr(6))["payload"], Json({{"value", "B"}, {"id", "dd"}, {"bind", "pluginData.d.v"}}));
  // The payload of `onChange` is kept and extended: k stays 1, while the value, the id and the
  // bind are added. A node without an id gives an empty id text.
  runs = change({{"onChange", {{"command", "y"}, {"payload", {{"k", 1}}}}}}, "C");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Json::parse(runs[0].substr(6))["payload"],
            Json({{"k", 1}, {"value", "C"}, {"id", ""}, {"bind", "pluginData.d.v"}}));
}

TEST_F(NodeActionsTest, TableCommandsRunStraightAway) {
  // A blank command and an absent one are both quietly ignored.
  test::waitForTask(runTableCommand(studio.services, {}, std::string("  "), Json::object()));
  test::waitForTask(runTableCommand(studio.services, {}, std::nullopt, Json::object()));
  EXPECT_TRUE(studio.callsStartingWith("run ").empty());
  studio.commands["t.json"] = [](const Json&) { return Json{{"__action", "setPluginData"}, {"key", "t"}, {"value", 1}}; };
  test::waitForTask(runTableCommand(studio.services, {}, std::string(" t.json "), {{"rows", 2}}));
  // The sync is logged ahead of the command's run, so the command starts after it.
  EXPECT_EQ(studio.calls.front(), "sync");
  const auto runs = studio.callsStartingWith("run t.json ");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Json::parse(runs[0].substr(11))["payload"], Json({{"rows", 2}}));
  EXPECT_EQ(studio.store.pluginData["t"], 1);  // the map answer was applied
}

TEST_F(NodeActionsTest, PageActions) {
  const Json ok{{"ok", true}};
  EXPECT_EQ(page(Json::array({{{"command", "c.run"}}})), ok);
  // 443 is the default port of https and the path is no part of an origin, so this caller matches
  // the node's URL.
  EXPECT_EQ(page(Json::array({{{"command", "c.run"}}}), "https://tool.test:443/other"), ok);  // same origin
  EXPECT_EQ(page(Json::array()), Json({{"ok", false}, {"error", kPageActionNeedsMap}}));
  EXPECT_EQ(page(Json::array({"text"})), Json({{"ok", false}, {"error", kPageActionNeedsMap}}));

  // Only the page the node loaded (its origin) is served; an inline page has the fixed local origin.
  const size_t before = studio.callsStartingWith("run ").size();
  // Each caller breaks the match in its own way: another host, another scheme, another port, and
  // no URL at all. The count below shows that the refusal comes before any command is run.
  for (const char* caller : {"https://evil.test/", "http://tool.test/page", "https://tool.test:8443/", ""})
    EXPECT_EQ(page(Json::array({{{"command", "c.run"}}}), caller)["error"], kPageOriginRefused) << caller;
  EXPECT_EQ(studio.callsStartingWith("run ").size(), before);
  const Json inlineNode{{"type", "webview"}, {"html", "<p>hi</p>"}};
  EXPECT_EQ(page(Json::array({{{"command", "c.run"}}}), std::string(kInlineWebPageBaseUrl) + "x", inlineNode), ok);
  EXPECT_FALSE(page(Json::array({{{"command", "c.run"}}}), "https://tool.test/page", inlineNode)["ok"]);
  // A page the node fetched over plain http runs nothing, even from its own origin.
  EXPECT_EQ(page(Json::array({{{"command", "c.run"}}}), "http://tool.test/page",
                 {{"type", "webview"}, {"url", "http://tool.test/index.html"}})["error"],
            kPageNotSecureRefused);

  // Platform, secure storage, process, install and delete actions are never run from a page.
  const Json refused[] = {
      {{"action", "platform.run"}},
      {{"command", "clipboard.run"}},
      {{"action", "secureStorage.read"}},
      {{"command", "process.run"}},
      {{"command", "core.plugin.installFromSource"}},
      {{"command", "core.plugin.delete"}},
      {{"action", "collection.deleteItem"}},
      {{"type", "native"}, {"name", "scanPluginDirectory"}},
      {{"actions", Json::array({{{"command", "c.run"}}, {{"action", "platform"}}})}},
      {{"__action", "runAction"}, {"action", {{"command", "core.plugin.delete"}}}},
  };
  for (const Json& action : refused)
    EXPECT_EQ(page(Json::array({action})), Json({{"ok", false}, {"error", kPageActionRefused}})) << action.dump();
  EXPECT_TRUE(studio.callsStartingWith("platform").empty());

  // A validation failure answers the failure; an error answers its text.
  studio.store.pluginData = {{"form", {{"name", ""}}}};
  const Json invalid = page(Json::array({{{"command", "c.run"}, {"validate", failingRule}}}));
  EXPECT_EQ(invalid, Json({{"ok", false}, {"error", "Validation failed: Name is required."}}));
  // An exception from the handler becomes an answer with "ok": false, so the page always hears
  // back here instead of the error leaving handlePageAction.
  EXPECT_EQ(page(Json::array({{{"command", "missing.cmd"}}})),
            Json({{"ok", false}, {"error", "Exception: Command not found: missing.cmd"}}));
}

// A rule on an item of an `actions` list stops the list at that item; a page hears the failure with
// the item's own messages, as it does for a rule at the top.
TEST_F(NodeActionsTest, NestedValidationFailuresStopTheListAndReachThePage) {
  studio.store.pluginData = {{"form", {{"name", ""}}}};
  // The failing item sits between two writes, so the test can tell which side of it ran: "first"
  // is applied and stays applied, with no rollback, and "after" is never reached.
  const Json list{{"actions", Json::array({{{"action", "setPluginData"}, {"key", "first"}, {"value", 1}},
                                           {{"command", "c.run"}, {"validate", failingRule}},
                                           {{"action", "setPluginData"}, {"key", "after"}, {"value", 2}}})}};
  EXPECT_EQ(page(Json::array({list})), Json({{"ok", false}, {"error", "Validation failed: Name is required."}}));
  // value() with a default reads without inserting, so the check for "after" below sees the data
  // as the handler left it.
  EXPECT_EQ(studio.store.pluginData.value("first", Json()), 1);
  EXPECT_FALSE(studio.store.pluginData.contains("after"));
  EXPECT_TRUE(studio.callsStartingWith("run c.run").empty());
  // One failure shows one dialog, although the rule sits inside a list and its messages also go
  // back to the page.
  EXPECT_EQ(kinds(), std::vector<std::string>{"message:Validation failed"});

  // Nested deeper, through the handler itself, the outcome is the same.
  EXPECT_EQ(run({{"actions", Json::array({list})}}), NodeActionOutcome::validationFailed);

  // The same list with a name filled in runs to its end, which shows that the rule alone had
  // stopped it.
  studio.store.pluginData = {{"form", {{"name", "Ada"}}}};
  EXPECT_EQ(page(Json::array({list})), Json({{"ok", true}}));
  EXPECT_EQ(studio.store.pluginData.value("after", Json()), 2);
}

}  // namespace
}  // namespace korvane
