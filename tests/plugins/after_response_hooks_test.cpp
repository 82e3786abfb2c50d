// afterResponse hooks of real plugins in the real engine: the result forms and their appliers,
// chained requests and their depth limit, the message panel, and the follow-up command of a send.
#include "request_hook_fixture.h"

#include "commands/host_command_context.h"
#include "plugins/after_response_applier.h"
#include "plugins/chained_requests.h"
#include "plugins/request_hooks.h"

#include <functional>

namespace korvane {
namespace {

using test::RequestHookFixture;

class AfterResponseHooks : public RequestHookFixture {
 protected:
  // The response that the hooks start from; its status 200 and body "original" are what the checks
  // below take as unchanged.
  ResponseRecord okResponse() const {
    ResponseRecord r;
    r.statusCode = 200;
    r.headers = Json{{"content-type", "text/plain"}};
    r.body = "original";
    return r;
  }
};

TEST_F(AfterResponseHooks, ResultFormsReachTheAppliers) {
  struct Case {
    const char* name;
    const char* body;
    std::function<void(const ResponseRecord&, const Json& pluginData)> check;
  };
  auto unchanged = [](const ResponseRecord& r) {
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.body, "original");
  };
  const Case cases[] = {
      {"nothing returned keeps the response and drops selector actions",
       R"(ctx.$("#x").hide();)",
       [&](const ResponseRecord& r, const Json&) { unchanged(r); }},
      {"the full form replaces the response and writes plugin data",
       R"(return { response: { statusCode: 201, headers: {}, body: "new" }, pluginData: { k: { a: 1 } } };)",
       [&](const ResponseRecord& r, const Json& data) {
         EXPECT_EQ(r.statusCode, 201);
         EXPECT_EQ(r.body, "new");
         EXPECT_EQ(data["k"], (Json{{"a", 1}}));
       }},
      {"a list of actions is applied in order, nested lists too",
       R"(return [{ __action: "storage.set", key: "k", value: 1 }, [{ __action: "bus.output", name: "n", value: 2 }]];)",
       [&](const ResponseRecord& r, const Json& data) {
         unchanged(r);
         // The inner list is unpacked: both the outer storage action and the nested bus action
         // take effect, the bus value under pluginBus.variables.
         EXPECT_EQ(data["k"], 1);
         EXPECT_EQ(data["pluginBus"]["variables"]["n"], 2);
       }},
      {"setPluginData may replace the response; its message is only logged",
       R"(return [{ __action: "setPluginData", key: "", response: { statusCode: 204, headers: {}, body: "" }, message: "hi" }];)",
       [&](const ResponseRecord& r, const Json&) {
         EXPECT_EQ(r.statusCode, 204);
         EXPECT_TRUE(log.contains("AFTER RESPONSE ACTION MESSAGE: hi"));
       }},
      {"setFields changes the active request",
       R"(return { __action: "setFields", fields: { "activeRequest.url": "http://h/u", "activeRequest.method": "patch",
                                                    "activeRequest.headers": { A: null }, "other": 1 } };)",
       [&](const ResponseRecord& r, const Json&) {
         unchanged(r);
         EXPECT_EQ(store.activeRequest->url, "http://h/u");
         // The method is stored as given, without upper-casing, and a null header value becomes an
         // empty string.
         EXPECT_EQ(store.activeRequest->method, "patch");
         EXPECT_EQ(store.activeRequest->headers, (Json{{"A", ""}}));
       }},
      {"any other map is the new response",
       R"(return { statusCode: 202, headers: { h: "v" }, body: ctx.responseBody + "!" };)",
       [&](const ResponseRecord& r, const Json&) {
         // With neither an action name nor a response member, the map itself is read as the
         // response; ctx.responseBody was "original", hence "original!".
         EXPECT_EQ(r.statusCode, 202);
         EXPECT_EQ(r.body, "original!");
       }},
      {"selector actions go ahead of a returned action",
       R"(ctx.$(".bulk-test-input").val("v"); ctx.$("#a").hide(); ctx.$(".none").disable();
          return { __action: "storage.set", key: "k", value: ctx.$(".bulk-test-input").length };)",
       [&](const ResponseRecord& r, const Json& data) {
         unchanged(r);
         // The returned action still lands after the selector calls queued before it; 2 is the
         // length the selector gave inside the hook.
         EXPECT_EQ(data["k"], 2);
       }},
      {"a text changes nothing", R"(return "text";)", [&](const ResponseRecord& r, const Json&) { unchanged(r); }},
      {"ui actions have no effect here", R"(return { __action: "ui.setText", targetId: "t", value: "v" };)",
       [&](const ResponseRecord& r, const Json& data) {
         unchanged(r);
         EXPECT_FALSE(data.contains("t"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Plugins, plugin data and the active request are all replaced so that no case sees what the
    // one before it left.
    host->installedPlugins().clear();
    store.pluginData = Json::object();
    // Its URL differs from the /r request passed to the hooks, which lets the setFields case show
    // that the active request is what changes.
    store.activeRequest = std::make_shared<RequestRecord>(request("/active"));
    installAfter("p", c.body);
    const ResponseRecord result = after(request("/r"), okResponse());
    c.check(result, store.pluginData);
    // The run writes the last response first, as the hooks received it.
    EXPECT_EQ(store.pluginData["lastResponseBody"], "original");
    // So even when a hook turns the status into 201, the stored last response still says 200.
    EXPECT_EQ(store.pluginData["lastResponse"]["statusCode"], 200);
  }
}

TEST_F(AfterResponseHooks, HooksRunInOrderEachSeeingTheResponseSoFar) {
  // Plugin two is installed first but has priority 20, so one, with 10, runs ahead of it.
  install("two", R"(module.exports = { manifest: { id: "two" },
      afterResponse: function (ctx) { return { statusCode: 200, headers: {}, body: ctx.responseBody + ",two.top" }; },
      hooks: {
        afterResponse: function (ctx) { return { statusCode: 200, headers: {}, body: ctx.response.body + ",two.after" }; },
        onResponse: function (ctx) { return null; } } };)",
          20);
  installAfter("one", R"(return { statusCode: 200, headers: {}, body: ctx.response.body + ",one" };)", 10);
  // Within two, the top-level afterResponse runs before the one under hooks, and the null from
  // onResponse keeps the body built so far.
  EXPECT_EQ(after(request("/r"), okResponse()).body, "original,one,two.top,two.after");
  // The log counts plugins, not hook functions: two alone declares three.
  EXPECT_TRUE(log.contains("AFTER-RESPONSE HOOKS enabled=2 total=2"));
}

TEST_F(AfterResponseHooks, APromiseAnswerFailsTheHookAndKeepsTheResponse) {
  // Before the mend the Promise became an empty map: a response without status, headers or body.
  installAfter("async", R"(return new Promise(function () {});)", 10);
  // An async function returns a Promise even when its value is ready, so it is refused like the
  // explicit one.
  install("asyncTop", R"(module.exports = { afterResponse: async function (ctx) { return ctx.response; } };)", 20);
  // Copies status, headers and body from what it is given, so the checks below fail if either
  // refused hook damaged any of them.
  installAfter("later", R"(return { statusCode: ctx.response.statusCode, headers: ctx.response.headers, body: ctx.response.body + "+" };)", 30);
  const ResponseRecord result = after(request("/r"), okResponse());
  EXPECT_EQ(result.statusCode, 200);
  EXPECT_EQ(result.headers, (Json{{"content-type", "text/plain"}}));
  EXPECT_EQ(result.body, "original+");
  EXPECT_TRUE(log.contains(QStringLiteral("%1 plugin=async error=\"%2\"")
                               .arg(QLatin1String(kAfterResponseHookFailedTag), QLatin1String(kAfterResponseReturnedPromise))));
  EXPECT_TRUE(log.contains(QLatin1String(kAfterResponseHookFailedTag) + " plugin=asyncTop"));
}

TEST_F(AfterResponseHooks, AChainedRequestGoesThroughBothHooksAndBecomesTheResponse) {
  server.echo("/first");
  server.echo("/second");
  server.route("/gone", {404, "Gone Away", {}, {}});
  // Runs for chained requests as well as the first send, so X-Stamp on the last request shows that
  // a chained request passed the before hooks.
  installBefore("stamp", R"(ctx.pm.request.headers.upsert({ key: "X-Stamp", value: "s" });)");
  // The early return matters because afterResponse also runs for chained responses; without it a
  // chained response would ask for the same requests again.
  installAfter("chain", R"(if (ctx.request.url.indexOf("/first") < 0) return;
      return [{ __action: "sendRequest", request: { url: ")" + server.url("/gone").toStdString() + R"(" }, resultKey: "missing" },
              { __action: "request.send", name: "Next", request: { url: ")" + server.url("/second").toStdString() +
                                R"(", method: "POST", body: "b" }, resultKey: "chain" }];)");
  store.loading = true;
  // The actions are sent in list order: /gone fails with 404 and is recorded, then /second
  // succeeds and its response replaces the one from /first.
  const auto response = sendById(request("/first"));

  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(Json::parse(response->body)["path"], "/second");
  EXPECT_EQ(server.lastRequest().header("X-Stamp"), "s");
  EXPECT_EQ(server.lastRequest().method, "POST");
  const Json chain = store.pluginData["chain"];
  EXPECT_EQ(chain["request"]["name"], "Next");
  EXPECT_EQ(chain["request"]["headers"]["X-Stamp"], "s");
  EXPECT_EQ(chain["statusCode"], 200);
  // A failed status is stored as an error text under the resultKey and does not stop the rest of
  // the list.
  EXPECT_EQ(store.pluginData["missing"]["body"], "Error: HTTP 404 Gone Away");
  EXPECT_EQ(store.pluginData["missing"]["request"]["name"], kChainedRequestName);
  EXPECT_FALSE(store.loading);
}

TEST_F(AfterResponseHooks, ChainsStopAtAFixedDepth) {
  server.echo("/loop");
  // Every response asks for the next request: before the mend this never ended.
  installAfter("loop", R"(return { __action: "sendRequest", request: { url: ")" + server.url("/loop").toStdString() + R"(" } };)");
  store.loading = true;
  std::string failure;
  try {
    // The depth failure passes out of the nested sends to this caller, and its text is compared
    // whole below.
    sendById(request("/loop"));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  EXPECT_EQ(failure, kChainedRequestsTooDeep);
  // The first send is not counted in the limit: with a limit of 3, for example, the server would
  // see 4 requests.
  EXPECT_EQ(server.requestCount("/loop"), 1 + kMaxChainedRequestDepth);
  // The loading flag set above is cleared although the send ended by an exception.
  EXPECT_FALSE(store.loading);
}

TEST_F(AfterResponseHooks, ShowMessageLeavesAPanelThatTheRebuildPlaces) {
  installAfter("msg", R"(return { __action: "ui.showMessage", title: "Done", message: "All good" };)");
  after(request("/r"), okResponse());
  // The panel is kept as plugin data, so it exists before any rebuild; children[0] holds the title
  // and children[1] is read-only.
  EXPECT_EQ(store.pluginData[kResponsePopupKey], responsePopupPanel("Done", "All good"));
  EXPECT_TRUE(log.contains("AFTER RESPONSE MESSAGE: Done - All good"));
  const Json panel = store.pluginData[kResponsePopupKey];
  EXPECT_EQ(panel["children"][1]["readonly"], true);

  test::awaitTask(host->rebuildAppDefinition());
  EXPECT_NE(dumpCompact(host->appDefinition()).find(kResponsePopupTextAreaId), std::string::npos);

  host->installedPlugins().clear();
  installAfter("msg", R"(return { __action: "showMessage", message: "untitled" };)");
  // This message has no title, so the default one fills the first child.
  after(request("/r"), okResponse());
  EXPECT_EQ(store.pluginData[kResponsePopupKey]["children"][0]["value"], kResponsePopupDefaultTitle);
}

TEST_F(AfterResponseHooks, SendCommandRunsTheFollowUpCommandWithTheResponse) {
  server.echo("/api");
  auto plugin = install("follow", R"(module.exports = { manifest: { id: "follow" },
      beforeRequest: function (r) { r.headers["X-Hooked"] = "1"; return r; },
      commands: { "follow.up": function (ctx) {
        return { __action: "setPluginData", key: "seen",
                 value: { status: ctx.payload.statusCode, a: ctx.payload.a, path: JSON.parse(ctx.payload.response).path } };
      } } };)");
  test::awaitTask(host->registerPluginCommands(plugin));
  store.activeRequest = std::make_shared<RequestRecord>(request("/api"));
  CommandRouter router = commandRouterFor(*host);
  // The blank afterSendCommand is passed over for responseCommand in the payload, whose
  // surrounding spaces are trimmed before the lookup.
  test::awaitTask(router.executeCommand("core.request.send",
                                        Json{{"afterSendCommand", ""}, {"payload", {{"a", 1}, {"responseCommand", " follow.up "}}}}));
  EXPECT_EQ(server.lastRequest().header("X-Hooked"), "1");
  // The command's payload joins the caller's own field a with statusCode and with response, a text
  // the command must parse itself.
  EXPECT_EQ(store.pluginData["seen"], (Json{{"status", 200}, {"a", 1}, {"path", "/api"}}));
}

TEST_F(AfterResponseHooks, TransformsSeeTheBusStateNotTheStoredEntry) {
  // Names with a leading underscore are private: _secret, the channel _hidden and the field _raw
  // inside open must all be missing from what transforms see.
  store.pluginData = Json::parse(R"({"pluginBus": {"variables": {"_secret": "x", "shown": 1},
                                                    "channels": {"_hidden": {"data": 1}, "open": {"data": {"_raw": 1, "v": 2}}}},
                                     "myPlugin": {"variables": {"token": "t"}}})");
  install("seer", R"(module.exports = { manifest: { id: "seer" },
      transformApp: function (app, ctx) { app.seenBus = JSON.stringify(ctx.bus); return app; } };)");
  test::awaitTask(host->rebuildAppDefinition());
  const Json seen = Json::parse(textOf(host->appDefinition(), "seenBus", "{}"));
  // A plugin's variable appears twice, under its bare name and under plugin id and name: token and
  // myPlugin.token.
  EXPECT_EQ(seen["variables"], (Json{{"shown", 1}, {"token", "t"}, {"myPlugin.token", "t"}}));
  EXPECT_EQ(seen["channels"], Json::parse(R"({"open": {"data": {"v": 2}}})"));
}

}  // namespace
}  // namespace korvane
