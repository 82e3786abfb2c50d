/*
 * Runs the command functions of built-in JavaScript plugins in the real script engine and compares
 * the action objects they return. Each command test builds a ctx from the part of the application
 * state the command reads, plus a payload, and hands it to runBuiltinCommand, which joins source,
 * ctx and call into one script and parses the JSON that comes back. Nothing here carries out the
 * returned actions, so the checks stop at their fields. The last test calls a function of the
 * composer plugin directly and feeds its choices to prepareHttpRequest.
 */
#include "plugins/js_worker.h"
#include "requests/http_exchange.h"
#include "workspace/records.h"
#include "rebuild_fake_host.h"

#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace korvane {
namespace {

// Runs one command function of a built-in plugin with the given ctx in the real engine.
Json runBuiltinCommand(const char* plugin, const std::string& command, const Json& ctx) {
  // The stub module and exports must stand before the plugin source, which assigns its commands to
  // module.exports. The ctx goes in as a JSON literal, and the closing JSON.stringify is the
  // script's last expression, so its text is the result of the evaluation.
  const std::string script = "var module = { exports: {} };\nvar exports = module.exports;\n" +
                             test::builtInPluginSource(QString::fromLatin1(plugin) + ".js") +
                             "\nvar ctx = " + dumpCompact(ctx) + ";\nJSON.stringify(module.exports.commands[" +
                             jsonStringLiteral(command) + "](ctx));\n";
  const QString text = test::waitForTask(evaluateScript(QString::fromStdString(script)));
  // Text that is no JSON comes back as a Json string holding the raw text, so a comparison with an
  // expected action prints what the engine really gave.
  return parseJson(text.toStdString()).value_or(Json("unparsable: " + text.toStdString()));
}

class BuiltInCommands : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }
};

TEST_F(BuiltInCommands, CollectionExportWritesPostmanFiles) {
  // The export upper-cases the method: "get" here is expected as "GET" in the written file.
  Json request{{"id", "r1"}, {"name", "Get"}, {"method", "get"}, {"url", "https://x/1"},
               {"headers", {{"Accept", "*/*"}}}, {"body", ""}};
  Json inner{{"id", "r2"}, {"name", "Post"}, {"method", "POST"}, {"url", "https://x/2"},
             {"headers", Json::object()}, {"body", "{}"}};
  Json folder{{"id", "f1"}, {"name", "Folder"}, {"folders", Json::array()}, {"requests", Json::array({inner})}};
  // The slash stays in info.name but becomes an underscore in the suggested file name.
  Json collection{{"id", "c1"}, {"name", "My/Collection"}, {"requests", Json::array({request})},
                  {"folders", Json::array({folder})}};
  Json state{{"collections", Json::array({collection})}, {"activeCollectionId", "c1"}};

  Json whole = runBuiltinCommand("collection-export-hierarchy-plugin", "collection.exportById",
                          Json{{"state", state}, {"payload", {{"collectionId", "c1"}}}});
  EXPECT_EQ(whole["__action"], "saveTextFile");
  // The save action suggests the name it reads under `fileName` (else `name`).
  EXPECT_EQ(whole["fileName"], "My_Collection.postman_collection.json");
  EXPECT_FALSE(whole.contains("filename"));
  Json file = *parseJson(whole["text"].get<std::string>());
  EXPECT_EQ(file["info"]["name"], "My/Collection");
  // Folders are written before requests, so the folder is item 0 and r1 is item 1.
  EXPECT_EQ(file["item"][0]["name"], "Folder");
  EXPECT_EQ(file["item"][0]["item"][0]["request"]["body"]["raw"], "{}");
  EXPECT_EQ(file["item"][1]["request"]["method"], "GET");
  EXPECT_EQ(file["item"][1]["request"]["header"][0], (Json{{"key", "Accept"}, {"value", "*/*"}}));

  // Without a collectionId the command falls back to activeCollectionId, here the same c1, so both
  // file names agree.
  Json active = runBuiltinCommand("collection-export-hierarchy-plugin", "collection.exportById",
                           Json{{"state", state}, {"payload", Json::object()}});
  EXPECT_EQ(active["fileName"], whole["fileName"]);

  // r2 lies inside folder f1, so the lookup has to go down the tree; the result is a collection
  // with that request as its one item.
  Json one = runBuiltinCommand("collection-export-hierarchy-plugin", "collection.exportItemById",
                        Json{{"state", state}, {"payload", {{"kind", "request"}, {"itemId", "r2"}}}});
  EXPECT_EQ(parseJson(one["text"].get<std::string>())->at("item").size(), 1u);
  EXPECT_EQ(one["fileName"], "Post.postman_collection.json");
  Json missing = runBuiltinCommand("collection-export-hierarchy-plugin", "collection.exportItemById",
                            Json{{"state", state}, {"payload", {{"kind", "folder"}, {"itemId", "nope"}}}});
  EXPECT_EQ(missing["__action"], "showMessage");
}

TEST_F(BuiltInCommands, RequestTabCommandsHandBackToTheApplication) {
  Json tabs{{"tabs", Json::array({{{"id", "t1"}, {"request", {{"id", "a"}}}}, {{"id", "t2"}, {"request", {{"id", "b"}}}}})},
            {"activeTabId", "t2"}};
  Json ctx{{"pluginData", {{"requestTabsPlugin", tabs}}}, {"payload", {{"tabId", "t2"}}}};
  EXPECT_EQ(runBuiltinCommand("request-tabs-plugin", "requestTabsFixed.newTab", ctx),
            (Json{{"__action", "triggerTarget"}, {"targetId", "requestTabsPluginNewTabButton"}}));
  // Closing the active t2 leaves one tab and makes t1 active; the second action then carries t1's
  // request, a.
  Json closed = runBuiltinCommand("request-tabs-plugin", "requestTabsFixed.closeTab", ctx);
  EXPECT_EQ(closed["actions"][0]["value"]["activeTabId"], "t1");
  EXPECT_EQ(closed["actions"][0]["value"]["tabs"].size(), 1u);
  EXPECT_EQ(closed["actions"][1]["request"]["id"], "a");
  // ctx still holds both tabs with t2 active, because the close above returned its new tab data
  // and changed nothing here.
  ctx["payload"]["tabId"] = "t1";
  Json switched = runBuiltinCommand("request-tabs-plugin", "requestTabsFixed.switchTab", ctx);
  EXPECT_EQ(switched["actions"][1], (Json{{"__action", "setRequest"}, {"request", {{"id", "a"}}}}));
}

// The composer's method dropdown offers exactly what a send accepts: every choice can be sent, and
// each method the send takes is on offer.
TEST_F(BuiltInCommands, ComposerOffersOnlyMethodsTheSendAccepts) {
  const std::string script = "var module = { exports: {} };\n" + test::builtInPluginSource("core-request-composer.js") +
                             "\nJSON.stringify(composerTopBar().children.filter(function (c) {"
                             " return c.id === 'methodDropdown'; })[0].items);\n";
  const QString text = QCoro::waitFor(evaluateScript(QString::fromStdString(script)));
  // Unparsable text becomes a null Json, which the array check below reports together with the
  // text.
  const Json items = parseJson(text.toStdString()).value_or(Json());
  ASSERT_TRUE(items.is_array()) << text.toStdString();
  for (const Json& item : items) {
    // The URL is a valid one, so that the method is what decides whether preparing the request
    // throws.
    RequestRecord request;
    request.url = "http://127.0.0.1/";
    request.method = textForm(item);
    EXPECT_NO_THROW(prepareHttpRequest(request)) << request.method;
  }
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"})
    EXPECT_NE(std::find(items.begin(), items.end(), Json(method)), items.end()) << method;
}

}  // namespace
}  // namespace korvane
