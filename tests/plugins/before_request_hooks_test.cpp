// beforeRequest hooks of real plugins in the real engine: order, request changes through `pm` and
// answers, the action forms, the pre-request handshake against a local server, and the guards.
#include "request_hook_fixture.h"

#include "plugins/before_request_applier.h"
#include "plugins/request_hooks.h"
#include "core/error.h"
#include "requests/http_exchange.h"

#include <QTimer>

#include <functional>

namespace korvane {
namespace {

using test::RequestHookFixture;

class BeforeRequestHooks : public RequestHookFixture {};

// Follows one request from the store through three hooks to the server. The hooks run by ascending
// priority on a working copy, first through pm, then through a returned request, then through pm
// again, and the placeholders they leave are filled before sending.
TEST_F(BeforeRequestHooks, HooksRunInPluginOrderAndShapeTheSentRequest) {
  server.echo("/echo");
  // Stored under env, this value answers both {{env.baseUrl}} and the bare {{baseUrl}}.
  store.setPluginDataEntry("env", Json{{"baseUrl", server.origin().toStdString()}}, false);
  // Installed out of order; priorities decide. Each hook leaves its mark in X-Order.
  installBefore("third", R"(ctx.pm.request.headers.upsert({ key: "X-Order", value: ctx.pm.request.headers.get("X-Order") + ",third" });
                            ctx.pm.request.url = "{{env.baseUrl}}/echo?via={{baseUrl}}";)", 30);
  // Sets X-Order while the other two append to it, so a wrong order would show in the final text.
  installBefore("first", R"(ctx.pm.request.headers.add({ name: "X-Order", value: "first" });
                            ctx.pm.request.method = "post";)", 10);
  installBefore("second", R"(var r = ctx.request;
                             r.headers["X-Order"] += ",second";
                             r.body = "{\"n\": \"{{env.baseUrl}}\"}";
                             return { request: r };)", 20);
  auto active = std::make_shared<RequestRecord>(request("/nowhere"));
  // No hook touches this header; its placeholder is filled all the same.
  active->headers["Accept"] = "{{baseUrl}}";
  store.activeRequest = active;

  test::awaitTask(sendPipelineFor(*host).sendActiveRequest());

  ASSERT_EQ(server.requestCount("/echo"), 1) << store.response.body;
  const auto sent = server.lastRequest();
  const QByteArray origin = server.origin().toUtf8();
  // The hook gave the method as "post" in lower case; it is sent in upper case.
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/echo?via=" + origin);
  EXPECT_EQ(sent.header("X-Order"), "first,second,third");
  EXPECT_EQ(sent.header("Accept"), origin);
  EXPECT_EQ(sent.body, "{\"n\": \"" + origin + "\"}");
  // The stored request is not changed by its hooks.
  EXPECT_EQ(active->method, "GET");
  EXPECT_TRUE(active->url.ends_with("/nowhere"));
  EXPECT_TRUE(log.contains("PRE-REQUEST HOOKS enabled=3 total=3"));
  EXPECT_TRUE(log.contains("PRE-REQUEST URL CHANGED plugin=third"));
}

TEST_F(BeforeRequestHooks, ActionFormsAreApplied) {
  struct Case {
    const char* name;
    const char* body;
    std::function<void(const RequestRecord&, const Json& pluginData)> check;
  };
  const std::string url = server.url("/r").toStdString();
  const Case cases[] = {
      {"nothing returned keeps the request", "",
       [&](const RequestRecord& r, const Json&) {
         EXPECT_EQ(r.url, url);
         EXPECT_EQ(r.method, "PUT");
         EXPECT_EQ(r.body, "b");
       }},
      {"request.set replaces the working request",
       R"(return { __action: "request.set", request: { url: "http://127.0.0.1:1/x", method: "DELETE", headers: { A: "1" }, body: "" } };)",
       [&](const RequestRecord& r, const Json&) {
         EXPECT_EQ(r.url, "http://127.0.0.1:1/x");
         EXPECT_EQ(r.method, "DELETE");
         EXPECT_EQ(r.headers, (Json{{"A", "1"}}));
       }},
      {"storage.set writes plugin data and keeps the request",
       R"(return { __action: "storage.set", key: "k", value: { a: 1 } };)",
       [&](const RequestRecord& r, const Json& data) {
         EXPECT_EQ(r.url, url);
         EXPECT_EQ(data["k"], (Json{{"a", 1}}));
       }},
      {"a bus write carries the hook's plugin id",
       R"(return ctx.bus.output("total", 3);)",
       [&](const RequestRecord& r, const Json& data) {
         EXPECT_EQ(r.url, url);
         EXPECT_EQ(data["pluginBus"]["variables"]["total"], 3);
         // The hook passes no id itself; the trace entry gets it from the plugin whose hook is
         // running.
         EXPECT_EQ(data["pluginBus"]["trace"].back()["pluginId"], "p");
       }},
      {"multi applies its items, then requestAfter",
       R"(return { __action: "action.multi", actions: [{ __action: "storage.setPluginData", key: "m", value: 2 }, 7],
                   requestAfter: { url: "http://127.0.0.1:1/after", method: "GET", headers: {}, body: "" } };)",
       [&](const RequestRecord& r, const Json& data) {
         // requestAfter becomes the working request once the items are applied; the 7 in the list
         // is no action and is passed over.
         EXPECT_EQ(r.url, "http://127.0.0.1:1/after");
         EXPECT_EQ(data["m"], 2);
       }},
      {"pm variables persist in the plugin's own entry",
       R"(ctx.pm.environment.set("token", "abc"); ctx.pm.globals.set("n", ctx.pm.variables.get("token") + "!");
          ctx.pm.request.body.raw = ctx.pm.collectionVariables.get("n");)",
       [&](const RequestRecord& r, const Json& data) {
         // The pm scopes share one set of variables: token, set through environment, is read
         // through variables, and n, set through globals, is read through collectionVariables,
         // giving "abc!".
         EXPECT_EQ(r.body, "abc!");
         EXPECT_EQ(data["p"]["variables"], (Json{{"token", "abc"}, {"n", "abc!"}}));
         // The variables are merged into the plugin's entry, so the keep field seeded below
         // survives.
         EXPECT_EQ(data["p"]["keep"], true);
       }},
      {"the plugin data envelope replaces the entries it names, whole",
       R"(return { __action: "storage.set", key: "__pluginDataEnvelope", value: { p: { only: 1 } } };)",
       [&](const RequestRecord&, const Json& data) {
         // Unlike the pm variables, this replaces the entry of p, so keep is gone, while the
         // unnamed entry other stays.
         EXPECT_EQ(data["p"], (Json{{"only", 1}}));
         EXPECT_EQ(data["other"], "h");
       }},
      {"setPluginData with an empty key writes nothing",
       R"(return { __action: "setPluginData", key: "", value: 1 };)",
       [&](const RequestRecord&, const Json& data) { EXPECT_EQ(data, (Json{{"p", {{"keep", true}}}, {"other", "h"}})); }},
      {"an unknown action name changes nothing",
       R"(return { __action: "ui.setText", targetId: "x", value: "y" };)",
       [&](const RequestRecord& r, const Json& data) {
         EXPECT_EQ(r.url, url);
         EXPECT_FALSE(data.contains("x"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host->installedPlugins().clear();
    store.pluginData = Json{{"p", {{"keep", true}}}, {"other", "h"}};
    installBefore("p", c.body);
    RequestRecord r = request("/r", "PUT");
    r.body = "b";
    const RequestRecord prepared = before(r);
    c.check(prepared, store.pluginData);
  }
}

TEST_F(BeforeRequestHooks, AnswersThatAreNoRequestEndTheRun) {
  struct Case {
    const char* body;
    std::string failure;
  };
  // A number is no request at all, a map with a numeric url is taken for a request but fails to
  // parse, and a thrown error keeps its own text.
  const Case cases[] = {
      {"return 42;", kBeforeRequestNotARequest},
      {R"(return { url: 5 };)", "Invalid request JSON"},
      {R"(throw new Error("hook broke");)", "hook broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    host->installedPlugins().clear();
    installBefore("p", c.body);
    // Leaves an entry named later if it ever runs, which shows whether the run went on past the
    // bad answer.
    installBefore("later", R"(ctx.pm.environment.set("ran", true);)", 200);
    EXPECT_NE(failureOf(request("/r")).find(c.failure), std::string::npos) << failureOf(request("/r"));
    EXPECT_FALSE(store.pluginData.contains("later"));
  }
}

TEST_F(BeforeRequestHooks, APromiseAnswerFailsTheHookAndKeepsTheRequest) {
  // Before the mend the Promise became an empty map: a bare GET with no headers or body.
  installBefore("async", R"(return Promise.resolve({ url: "http://127.0.0.1:1/other" });)");
  install("asyncTop", R"(module.exports = { beforeRequest: async function (r) { return r; } };)");
  RequestRecord r = request("/r", "POST");
  r.headers["X-Kept"] = "yes";
  r.body = "payload";
  // The first hook's Promise is already resolved with a usable request, yet both hooks are refused
  // and the run goes on with the request as given.
  const RequestRecord prepared = before(r);
  EXPECT_EQ(prepared.method, "POST");
  EXPECT_EQ(prepared.url, r.url);
  EXPECT_EQ(prepared.headers, (Json{{"X-Kept", "yes"}}));
  EXPECT_EQ(prepared.body, "payload");
  EXPECT_TRUE(log.contains(QStringLiteral("%1 plugin=async error=\"%2\"")
                               .arg(QLatin1String(kPreRequestHookFailedTag), QLatin1String(kBeforeRequestReturnedPromise))));
  EXPECT_TRUE(log.contains(QLatin1String(kPreRequestHookFailedTag) + " plugin=asyncTop"));
}

TEST_F(BeforeRequestHooks, UrlGuardsKeepANonEmptyUrl) {
  installBefore("clear", R"(ctx.pm.request.url = "";)");
  const RequestRecord r = request("/r");
  // Clearing the URL is undone at the hook that did it, and the log names that plugin.
  EXPECT_EQ(before(r).url, r.url);
  EXPECT_TRUE(log.contains("PRE-REQUEST URL RESTORED plugin=clear attempted to clear a non-empty URL."));

  host->installedPlugins().clear();
  store.setPluginDataEntry("empty", "", false);
  RequestRecord placeholder = r;
  // The entry named empty resolves to an empty string, so filling the placeholder would leave no
  // URL; the text before filling is kept instead, braces included.
  placeholder.url = "{{empty}}";
  EXPECT_EQ(before(placeholder).url, "{{empty}}");
  EXPECT_TRUE(log.contains("PRE-REQUEST URL RESTORED final resolver attempted to clear a non-empty URL."));
}

TEST_F(BeforeRequestHooks, ApplicationSecretsNeverReachHooksOrPlaceholders) {
  store.setPluginDataEntry("openAiApiKey", "sk-secret-value-0123456789", false);
  store.setPluginDataEntry("mcpClientSession", Json{{"token", "mcp-secret"}}, false);
  // Tries four ways to the secrets: bus variables by bare name, pm variables, raw plugin data, and
  // a bus variable by dotted name. JSON.stringify writes undefined array items as null, so four
  // nulls mean that none was found.
  installBefore("spy", R"(ctx.pm.request.body.raw = JSON.stringify([ctx.busState.variables.openAiApiKey,
      ctx.pm.variables.get("openAiApiKey"), ctx.state.pluginData.openAiApiKey, ctx.busState.variables["mcpClientSession.token"]]);)");
  RequestRecord r = request("/r");
  r.headers["X-Key"] = "{{openAiApiKey}}";
  r.url += "?s={{mcpClientSession.token}}";
  const RequestRecord prepared = before(r);
  EXPECT_EQ(prepared.body, "[null,null,null,null]");
  // An unresolved placeholder stays as written, so the withheld value shows neither as text nor as
  // a gap.
  EXPECT_EQ(prepared.headers["X-Key"], "{{openAiApiKey}}");
  EXPECT_TRUE(prepared.url.ends_with("?s={{mcpClientSession.token}}"));
}

TEST_F(BeforeRequestHooks, HookDataChangesDoNotUndoWritesMadeWhileTheHookRan) {
  // The hook works on the worker for a while; meanwhile another flow writes "other".
  store.pluginData = Json{{"other", 1}, {"mine", {{"n", 0}}}};
  // The busy loop of 600 ms leaves room for the timer's write at 150 ms while the hook still holds
  // the plugin data it was given.
  installBefore("slow", R"(var until = Date.now() + 600; while (Date.now() < until) {}
                           ctx.pluginData.mine = { n: 1 };)");
  // The timer can fire in time only because before keeps the main event loop running while it
  // waits for the worker.
  QTimer::singleShot(150, &store, [this] { store.setPluginDataEntry("other", 2, false); });
  before(request("/r"));
  // Only the entry that the hook changed is written back; storing its whole copy would set other
  // back to 1.
  EXPECT_EQ(store.pluginData["other"], 2);
  EXPECT_EQ(store.pluginData["mine"], (Json{{"n", 1}}));
}

// Two ways to fetch a token before the real send: a returned sendRequest action, which names where
// the values go, and pm.sendRequest, whose result a later hook reads from plugin data.
TEST_F(BeforeRequestHooks, HandshakeFetchesATokenForTheRequestThatFollows) {
  server.route("/token", {200, {}, {{"Content-Type", "application/json"}},
                          R"({"access_token":"tok-123","session":"sess-456"})"});
  server.echo("/api");
  // One plugin asks for a handshake that copies the token into its variables and the headers.
  installBefore("auth", R"(return { __action: "sendRequest", request: { url: ")" + server.url("/token").toStdString() +
                            R"(" }, resultKey: "auth", setVariables: { token: "bodyJson.access_token", none: "bodyJson.missing" },
                            applyHeaders: { Authorization: "bodyJson.access_token", Cookie: "bodyJson.session",
                                            "X-Session-Token": "bodyJson.session" } };)",
                10);
  // Another fetches through pm.sendRequest; the hook after it reads the result from plugin data.
  installBefore("pm", "ctx.pm.sendRequest(\"" + server.url("/token").toStdString() + "\");", 20);
  // The result of pm.sendRequest lies under the id of the plugin that made the call, here pm, and
  // is stored before this hook starts.
  installBefore("reader", R"(var hs = ctx.pluginData.pm.lastPmSendRequest;
                             ctx.pm.request.headers.upsert({ key: "X-From-Pm", value: hs.bodyJson.access_token });
                             ctx.pm.request.headers.upsert({ key: "X-Name", value: hs.request.name + "/" + hs.request.method });)",
                30);
  store.activeRequest = std::make_shared<RequestRecord>(request("/api"));
  test::awaitTask(sendPipelineFor(*host).sendActiveRequest());

  ASSERT_EQ(server.requestCount("/api"), 1) << store.response.body.c_str() << log.lines.join("\n").toStdString();
  const auto sent = server.lastRequest();
  EXPECT_EQ(sent.header("Authorization"), "tok-123");
  EXPECT_EQ(sent.header("X-From-Pm"), "tok-123");
  EXPECT_EQ(sent.header("X-Name"), "pm.sendRequest/GET");
  const Json auth = store.pluginData["auth"];
  // bodyJson.missing finds nothing, and none is left out rather than stored as null.
  EXPECT_EQ(auth["variables"], (Json{{"token", "tok-123"}}));
  EXPECT_EQ(auth["lastHandshake"]["request"]["name"], kHandshakeRequestName);
  EXPECT_EQ(auth["lastHandshake"]["bodyJson"]["session"], "sess-456");
  // The action form also fills the slot that pm.sendRequest uses, with the same result.
  EXPECT_EQ(auth["lastPmSendRequest"], auth["lastHandshake"]);

  // The credentials the handshake put into headers are masked in its log line.
  ASSERT_TRUE(log.contains(kApplyHeadersLogPrefix));
  // The assertion above makes sure the line was written; without it this loop would pass on a log
  // that has no such line.
  for (const QString& line : log.lines) {
    EXPECT_FALSE(line.contains("tok-123")) << line.toStdString();
    EXPECT_FALSE(line.contains("sess-456")) << line.toStdString();
  }

  // The variable written by the handshake fills placeholders from the next send on.
  host->installedPlugins().clear();
  store.activeRequest->headers["X-Next"] = "{{auth.token}}";
  test::awaitTask(sendPipelineFor(*host).sendActiveRequest());
  EXPECT_EQ(server.lastRequest().header("X-Next"), "tok-123");
}

TEST_F(BeforeRequestHooks, HandshakeFailureEndsTheRunAndTheSendReportsIt) {
  // The ftp scheme is refused by the URL check, so the handshake fails without a server being
  // involved.
  installBefore("auth", R"(return { __action: "sendRequest", request: { url: "ftp://127.0.0.1/x" } };)");
  store.activeRequest = std::make_shared<RequestRecord>(request("/api"));
  server.echo("/api");
  test::awaitTask(sendPipelineFor(*host).sendActiveRequest());
  // A failed handshake stops the send before the request itself goes out, and the reason becomes
  // the response body.
  EXPECT_EQ(server.requestCount("/api"), 0);
  EXPECT_NE(store.response.body.find(kUrlSchemeMessage), std::string::npos) << store.response.body;
}

TEST(HookBusWrites, WithoutAWiredBusTheRunFails) {
  test::TempSupportDir dir;
  test::LogCapture log;
  WorkspaceStore store;
  // Built by hand rather than through the fixture, with no bus connected, so the hook's bus action
  // has nowhere to go.
  PluginHost host(store);
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = "p";
  plugin->mainJs = R"(module.exports = { hooks: { beforeRequest: function (ctx) { return ctx.bus.output("n", 1); } } };)";
  host.installedPlugins().push_back(plugin);
  RequestRecord request;
  request.url = "http://127.0.0.1:1/";
  try {
    test::awaitTask(sendHooksFor(host).runBeforeRequestHooks(request));
    ADD_FAILURE() << "the run went on";
  } catch (const AppException& e) {
    EXPECT_EQ(e.sentence(), kPluginBusUnavailable);
  }
  host.disposePluginHost();
}

TEST(HookDetection, DeclarationsAreFoundByAWordSearch) {
  struct Case {
    const char* source;
    bool hook;
  };
  // The search takes the word beforeRequest followed by a colon or an equals sign, with spaces
  // allowed between. Being a text search it also accepts a comment, it does not match the method
  // shorthand with parentheses, and the word must start on its own, so mybeforeRequest is no
  // match.
  const Case cases[] = {
      {"module.exports = { beforeRequest: function (r) { return r; } };", true},
      {"exports.beforeRequest = function (r) { return r; };", true},
      {"module.exports = { hooks: { beforeRequest : (c) => c.request } };", true},
      {"// beforeRequest: documented only", true},
      {"module.exports = { beforeRequest(r) { return r; } };", false},
      {"module.exports = { mybeforeRequest: 1 };", false},
  };
  for (const Case& c : cases) {
    InstalledPlugin plugin;
    plugin.mainJs = c.source;
    EXPECT_EQ(hasBeforeRequestHook(plugin), c.hook) << c.source;
    plugin.enabled = false;
    // A disabled plugin counts as having no hook, whatever its source says.
    EXPECT_FALSE(hasBeforeRequestHook(plugin));
  }
}

TEST(HandshakePaths, ExtractByPathWalksMaps) {
  const Json result = Json::parse(R"({"statusCode": 200, "body": "{}", "headers": {"etag": "e"},
                                       "bodyJson": {"a": {"b": [1]}}, "request": {"url": "u"}})");
  EXPECT_EQ(extractByPath(result, "statusCode"), 200);
  EXPECT_EQ(extractByPath(result, "headers.etag"), "e");
  // The path steps through maps only: the array comes back whole, and going on with index 0 gives
  // null, as a missing name does.
  EXPECT_EQ(extractByPath(result, "bodyJson.a.b"), Json::parse("[1]"));
  EXPECT_TRUE(extractByPath(result, "bodyJson.a.b.0").is_null());
  EXPECT_TRUE(extractByPath(result, "bodyJson.missing").is_null());
  EXPECT_EQ(extractByPath(result, "request.url"), "u");
}

// Long strings of the plugin data, at the top or deep in a plugin's result slot, reach every hook
// whole and as they are now: one overwritten between two sends is seen with its new text.
TEST_F(BeforeRequestHooks, LongPluginDataValuesReachHooksWholeAndCurrent) {
  // 100,000 letters, then a quote, a two-byte é, a backslash and "end": six UTF-16 units after the
  // letters, so JavaScript counts 100006, and the quote and backslash would show faulty escaping.
  const std::string slotText = std::string(100000, 'a') + "\"\xC3\xA9\\end";
  store.pluginData["reader"] = Json{{"result", Json{{"text", slotText}, {"ok", true}}}};
  store.pluginData["big"] = std::string(200000, 'b');
  installBefore("reader", R"(var slot = ctx.state.pluginData.reader.result.text;
                             var big = ctx.pluginData.big;
                             ctx.request.headers["X-Slot"] = slot.length + ":" + slot.slice(-6) + ":" + ctx.state.pluginData.reader.result.ok;
                             ctx.request.headers["X-Big"] = big.length + ":" + big.charAt(0) + big.charAt(big.length - 1);
                             return ctx.request;)");

  RequestRecord first = before(request("/a"));
  EXPECT_EQ(textForm(first.headers["X-Slot"]), "100006:\"\xC3\xA9\\end:true");
  EXPECT_EQ(textForm(first.headers["X-Big"]), "200000:bb");

  // Same key, different length and last letter: 150,000 plus one is 150001, and a value kept from
  // the first run would still read 200000:bb.
  store.pluginData["big"] = std::string(150000, 'c') + "d";
  RequestRecord second = before(request("/a"));
  EXPECT_EQ(textForm(second.headers["X-Slot"]), "100006:\"\xC3\xA9\\end:true");
  EXPECT_EQ(textForm(second.headers["X-Big"]), "150001:cd");
}

// Among 20,000 entries a hook reads the current value of the one it uses and its write lands; the
// placeholders of a send are filled from the plugin data as its run began, so the hook's write and a
// change made between two sends are seen by the next send.
TEST_F(BeforeRequestHooks, AmongManyEntriesHooksAndPlaceholdersSeeTheCurrentValues) {
  Json data = Json::object();
  // Appending straight to the container under the object avoids the search through existing keys
  // that a normal insert makes for each of the 20,000 entries. It also skips the check for
  // duplicates, which is fine only because the loop number makes each key different.
  auto& items = static_cast<Json::object_t::Container&>(data.get_ref<Json::object_t&>());
  for (int i = 0; i < 20000; ++i) items.emplace_back("entry" + std::to_string(i), Json{{"value", "v" + std::to_string(i)}});
  store.pluginData = std::move(data);
  installBefore("reader", R"(var read = ctx.state.pluginData.entry12345.value;
                             ctx.pluginData.entry3 = { value: read + "!" };
                             ctx.pm.request.headers.upsert({ key: "X-Read", value: read });)");
  RequestRecord sent = request("/a");
  sent.url += "?e={{entry3.value}}";
  sent.headers["X-Last"] = "{{entry19999.value}}";

  const RequestRecord first = before(sent);
  EXPECT_TRUE(first.url.ends_with("?e=v3")) << first.url;
  EXPECT_EQ(textForm(first.headers["X-Read"]), "v12345");
  EXPECT_EQ(textForm(first.headers["X-Last"]), "v19999");
  EXPECT_EQ(store.pluginData["entry3"], (Json{{"value", "v12345!"}}));

  store.pluginData["entry12345"]["value"] = "changed";
  // A number in place of text: the floating-point 5.0 fills the placeholder as "5.0", not "5".
  store.pluginData["entry19999"]["value"] = 5.0;
  const RequestRecord second = before(sent);
  // entry3 now holds what the first run's hook left, and this run overwrites it with "changed!"
  // too late for its own URL.
  EXPECT_TRUE(second.url.ends_with("?e=v12345!")) << second.url;
  EXPECT_EQ(textForm(second.headers["X-Read"]), "changed");
  EXPECT_EQ(textForm(second.headers["X-Last"]), "5.0");
  EXPECT_EQ(store.pluginData["entry3"], (Json{{"value", "changed!"}}));
}

}  // namespace
}  // namespace korvane
