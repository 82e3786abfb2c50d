// The build and repair requests against the fake OpenAI server: the exact request bodies (golden
// files), the answer checks, the repair's docs text, and what the prompts let out of the workspace:
// credentials masked and the UI context held to its size.
#include "ai/build_prompts.h"
#include "ai/docs_snippets.h"
#include "core/error.h"
#include "core/redaction.h"
#include "golden_file.h"
#include "renderer/studio_fixture.h"
#include "support/failure_text.h"
#include "support/fake_openai_server.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// The golden test compares the Authorization header with "Bearer " plus this exact key, so the
// helpers below pass it unchanged.
constexpr const char* kKey = "sk-test-key";
// Holds module.exports and no code fence, so it passes the answer checks and the tests can expect
// it back character for character. The repair helper also sends it as the current source, which
// makes it part of the repair golden file: editing it means renewing that file.
constexpr const char* kAnswer =
    "module.exports = { manifest: { id: \"ai.hello\", name: \"Hello\", version: \"1.0.0\" }, transformApp: function "
    "(app, api) { api.ui.append(app, \"rightPanel\", { type: \"card\", id: \"helloCard\", children: [{ type: \"text\", "
    "value: \"Hello\" }] }); return app; }, commands: { \"ai.hello.run\": function (ctx) { return null; } } };";

// A small inventory of the documented shape.
Json inventory() {
  // Several tests lean on details here. The size test expects the single entry in "nodes" to stay
  // at index 0, so that the first node it adds lands at index 1, and it looks for
  // "core.request.sendButton" in the registry after the cut. The golden bodies depend on this map
  // too.
  return Json::parse(R"({
    "targetingContract": {"meaning": "CSS-like inventory.", "neverGuess": true},
    "canonicalPlacements": {"left/sidebar/plugins": "pluginList", "right/response/debug": "rightPanel"},
    "placements": ["bodyEditor", "mainPanel", "pluginList", "rightPanel"],
    "nodes": [{"type": "button", "selector": "#sendButton", "role": "sendRequest", "id": "sendButton", "command": "core.request.send"}],
    "actions": [{"type": "button", "id": "sendButton", "command": "core.request.send", "targetKind": "commandAction"}],
    "targetRegistry": {"core.request.sendButton": {"targetId": "core.request.sendButton", "label": "Send Request"},
                       "urlInput": {"targetId": "urlInput", "label": "Request URL", "bind": "activeRequest.url"}},
    "targetsByRole": {"sendRequest": [{"id": "sendButton"}]},
    "builtInUiActions": [{"id": "builtin.sendRequest"}],
    "warnings": ["If no matching target exists, create a visible plugin card explaining no matching target was found."]
  })");
}

// Twelve search hits, best first.
Json hits() {
  // Scores fall from 1000 to 989. The list must be long enough to fill both kBuildTargetCandidates
  // and kRepairTargetCandidates, because a later test expects those exact counts in the two
  // documents.
  Json list = Json::array();
  for (int i = 0; i < 12; ++i)
    list.push_back(Json{
        {"targetId", "target" + std::to_string(i)}, {"label", "Target " + std::to_string(i)}, {"score", 1000 - i}});
  return list;
}

// Stands in for the studio's callbacks with fixed data, so the request bodies can be compared with
// stored text.
PluginPromptSources sources(Json inventoryMap = inventory(), Json hitList = hits()) {
  PluginPromptSources s;
  // The callbacks capture their data by value, so they stay valid after this function returns and
  // its arguments are gone.
  s.ui.uiInventory = [inventoryMap] { return inventoryMap; };
  // The query is ignored: the same hits come back whatever the request says, so the candidates do
  // not shift when a test changes its wording.
  s.ui.searchTargets = [hitList](const std::string&) { return hitList; };
  return s;
}

// GoogleTest builds a new fixture object for each test, so request indexes start at 0 in every one
// of them. A test queues its replies on the server first, then calls build or repair, then reads
// back what was sent.
class BuildPrompts : public ::testing::Test {
 protected:
  // Declared before the server and therefore destroyed after it, so the directory outlives the
  // server.
  TempSupportDir support;
  FakeOpenAiServer server;

  // Sends one build request and waits for its result. The default sources are made afresh on each
  // call, so one call cannot change the data of the next.
  std::string build(const std::string& request, PluginPromptSources s = sources(),
                    const std::string& instructions = "Keep it small.\n") {
    // Name and placement are fixed here, so a golden file changes only with the request, the
    // instructions, the sources or the prompt code.
    return waitForTask(requestPluginBuild(kKey, instructions, "Hello", "rightPanel", request, std::move(s)));
  }
  // A missing issue is a case of its own: nullopt ends up as null in the document, while a string
  // is passed on as the user's report.
  std::string repair(std::optional<std::string> issue, Json error, Json console = Json::array(),
                     PluginPromptSources s = sources()) {
    // The order differs from this helper's own parameters: the current source, kAnswer, sits
    // between the error and the issue.
    return waitForTask(requestPluginRepair(kKey, "Hello", "rightPanel",
                                           "send the request and show the response in a popup", std::move(error),
                                           kAnswer, std::move(issue), std::move(s), std::move(console)));
  }
  // The user document of request `index`, parsed from its message text.
  Json userDocument(int index = 0) const {
    // Two parses are needed: the request body is JSON, and the content of its second input message
    // is again JSON, carried as a string. The first input message holds the system text.
    const Json request = server.requestJson(index);
    return Json::parse(request["input"][1]["content"].get<std::string>());
  }
  std::string systemText(int index = 0) const {
    return server.requestJson(index)["input"][0]["content"].get<std::string>();
  }
  // The request body with its user document unfolded, for a readable golden file.
  std::string readableBody(int index = 0) const {
    // Works on a copy and replaces the string with the parsed object, so a golden diff shows
    // single fields instead of one long escaped line. The golden files therefore do not prove that
    // the content is a string; the build test checks that separately.
    Json request = server.requestJson(index);
    request["input"][1]["content"] = userDocument(index);
    // dump adds no line end of its own, so the newline is appended to match the stored text.
    return request.dump(2) + "\n";
  }
};

TEST_F(BuildPrompts, BuildRequestMatchesGoldenFile) {
  // Queued before the call, because build waits for the reply before it returns.
  server.enqueueOutputText(kAnswer);
  EXPECT_EQ(build("Click the send button and show the response in a popup"), kAnswer);
  // An ASSERT, since the lines below index the first request and would read past the end if none
  // had arrived.
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_EQ(server.requests()[0].path, "/v1/responses");
  EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer ") + kKey);
  // The user document travels as its compact JSON text.
  const Json request = server.requestJson(0);
  // Parsing the content and dumping it again must give the same text. This also pins the key
  // order, which the parsed document has to keep for the two strings to agree.
  EXPECT_EQ(request["input"][1]["content"].get<std::string>(), dumpCompact(userDocument()));
  const std::string body = readableBody();
  // The produced text goes in twice: goldenText returns it unchanged in update mode, so the
  // comparison then passes. A golden file that cannot be opened yields a placeholder text instead,
  // and the test fails with its path.
  EXPECT_EQ(body, goldenText("build_request.json", body));
}

TEST_F(BuildPrompts, RepairRequestMatchesGoldenFile) {
  server.enqueueOutputText(kAnswer);
  // The console entry, the error and the issue all carry values here, so the golden file shows the
  // optional parts filled in. The key-order test below covers the missing issue and the empty
  // console.
  const Json console =
      Json::array({Json{{"level", "error"}, {"message", "Install failed."}, {"source", "pluginInstall"}}});
  EXPECT_EQ(repair(std::string("The button does nothing."), Json{{"message", "transformApp failed"}}, console),
            kAnswer);
  const std::string body = readableBody();
  EXPECT_EQ(body, goldenText("repair_request.json", body));
}

TEST_F(BuildPrompts, DocumentKeysAndContractsInOrder) {
  // Two replies for two calls: the build becomes request 0 and the repair request 1, which the
  // indexes below rely on.
  server.enqueueOutputText(kAnswer);
  server.enqueueOutputText(kAnswer);
  build("click send");
  repair(std::nullopt, Json{{"code", 7}});
  std::vector<std::string> buildKeys, repairKeys;
  const Json buildDocument = userDocument(0);
  // Iteration yields the keys in the order they were written, which is not alphabetical. Comparing
  // vectors makes a moved key fail as surely as a missing one.
  for (auto it = buildDocument.begin(); it != buildDocument.end(); ++it) buildKeys.push_back(it.key());
  const Json repairDocument = userDocument(1);
  for (auto it = repairDocument.begin(); it != repairDocument.end(); ++it) repairKeys.push_back(it.key());
  EXPECT_EQ(buildKeys,
            (std::vector<std::string>{"task", "name", "placementId", "userRequest", "editableBuildInstructions",
                                      "inferredValidationContract", "relevantDeveloperDocs", "targetCandidates",
                                      "currentUiContext", "runtimeContract", "outputContract"}));
  // This list has no targetCandidates: the repair puts them inside currentUiContext, where their
  // count is checked below, while the build has them at the top level.
  EXPECT_EQ(repairKeys, (std::vector<std::string>{"task", "name", "originalPrompt", "placementId", "currentUiContext",
                                                  "runtimeContract", "runtimeError", "inferredValidationContract",
                                                  "relevantDeveloperDocs", "userReportedIssue", "aiPluginConsole",
                                                  "currentSource", "repairRules"}));
  EXPECT_EQ(userDocument(0)["targetCandidates"].size(), kBuildTargetCandidates);
  EXPECT_EQ(userDocument(0)["relevantDeveloperDocs"].size(), kChosenDocsCount);
  EXPECT_EQ(repairDocument["currentUiContext"]["targetCandidates"].size(), kRepairTargetCandidates);
  // The key stays in the document with a null value when the user reported nothing, so the shape
  // is the same with and without an issue.
  EXPECT_TRUE(repairDocument["userReportedIssue"].is_null());
  EXPECT_EQ(repairDocument["aiPluginConsole"], Json::array());
  // The repair contract is the build contract without the Send workflow.
  Json reduced = buildRuntimeContract();
  // Erasing these two keys from the build contract must leave the repair contract exactly. A key
  // added to one of the two contracts alone therefore breaks the comparison below, and so does a
  // different order, since the dumped texts are compared.
  reduced.erase("sendWorkflow");
  reduced.erase("sendButtonTargetId");
  EXPECT_EQ(repairRuntimeContract().dump(), reduced.dump());
}

TEST_F(BuildPrompts, EmptyInstructionsLeaveTheRulesBeforeTheDocsHeading) {
  server.enqueueOutputText(kAnswer);
  // White space alone must count as no instructions, just like an empty string.
  build("click send", sources(), "  \n");
  const std::string text = systemText();
  // The three line breaks are deliberate: where the instructions would stand, two empty lines
  // remain between the rules and the docs heading. The closing "## " shows that the first docs
  // entry follows directly.
  EXPECT_NE(text.find("hard wrapper rules above.\n\n\nRelevant Korvane developer docs selected for this request:\n## "),
            std::string::npos);
  // Exactly one newline ends the text, neither none nor two.
  EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n"));
  // The docs text is trimmed at both ends before it goes in: the two leading blanks, the blank
  // after "text" and both newlines disappear, then one newline is added.
  EXPECT_TRUE(pluginRepairSystemText("  ## Doc\ntext \n\n").ends_with("selected for this repair:\n## Doc\ntext\n"));
}

TEST(RepairDocsText, LeavesOutWhatIsMissingOrBlank) {
  struct Case {
    const char* what;
    std::optional<std::string> issue;
    Json error;
    const char* text;
  };
  // Parts are joined with single newlines, and a part left out leaves no empty line behind. In the
  // third case both middle parts drop out, giving "prompt\nsource". A number as the message is
  // still used, written as text: 42 becomes "42".
  const Case cases[] = {
      {"all four", std::string("issue"), Json{{"message", "boom"}}, "prompt\nissue\nboom\nsource"},
      {"no issue", std::nullopt, Json{{"message", "boom"}}, "prompt\nboom\nsource"},
      {"blank issue, error without message", std::string("  "), Json{{"code", 1}}, "prompt\nsource"},
      {"a message that is no text", std::nullopt, Json{{"message", 42}}, "prompt\n42\nsource"},
  };
  for (const Case& c : cases) EXPECT_EQ(repairDocsText("prompt", c.issue, c.error, "source"), c.text) << c.what;
}

// The build and repair requests share these checks but report their own sentences, so blank and
// invalid answers are tried on both.
TEST_F(BuildPrompts, AnswerChecks) {
  struct Case {
    const char* what;
    bool repairRequest;
    std::function<void(FakeOpenAiServer&)> script;
    std::string outcome;  // the source, or the failure's sentence
  };
  const std::string fenced = std::string("```javascript\n") + kAnswer + "\n```";
  // The fenced case expects the bare module back, so the fence must be removed before the source
  // is returned.
  const Case cases[] = {
      {"fenced answer accepted", false, [&](FakeOpenAiServer& s) { s.enqueueOutputText(fenced); }, kAnswer},
      {"blank build answer", false, [](FakeOpenAiServer& s) { s.enqueueOutputText("  \n"); }, kEmptyPluginSource},
      {"build answer without module.exports", false,
       [](FakeOpenAiServer& s) { s.enqueueOutputText("function transformApp(app) { return app; }"); },
       kInvalidPluginSource},
      {"blank repair answer", true, [](FakeOpenAiServer& s) { s.enqueueOutputText(""); }, kEmptyRepairedSource},
      {"repair answer without module.exports", true, [](FakeOpenAiServer& s) { s.enqueueOutputText("const x = 1;"); },
       kInvalidRepairedSource},
      {"server error", false, [](FakeOpenAiServer& s) { s.enqueueError(500, "Server broke"); },
       "OpenAI plugin build failed: HTTP 500 | Server broke"},
      {"repair server error", true,
       [](FakeOpenAiServer& s) { s.enqueueError(400, "Bad input", "invalid_request_error"); },
       "OpenAI plugin repair failed: HTTP 400 | Bad input | type=invalid_request_error"},
  };
  // The cases run against one server. Each script queues exactly one reply and each case sends one
  // request to use it up, so no reply is left over for the next case.
  for (const Case& c : cases) {
    c.script(server);
    std::string outcome;
    // Gives the failure's sentence, or the words "no failure" when nothing was raised; outcome is
    // filled only in that second case.
    const std::string failure = failureOf([&] {
      outcome = c.repairRequest ? repair(std::nullopt, Json{{"message", "m"}}) : build("click send");
    });
    // Folds both results into one string, so a source where a failure was expected shows up in the
    // message, and the other way round.
    EXPECT_EQ(failure == "no failure" ? outcome : failure, c.outcome) << c.what;
  }
}

// Values of the workspace reach the outside service masked: the inventory's header maps, rows and
// texts, the target candidates, the runtime error and the console entries.
TEST_F(BuildPrompts, CredentialsAreMaskedInEverythingTakenFromTheWorkspace) {
  // The strings differ from one another, so a failing check tells which place let its value
  // through. They are made of letters, digits and hyphens, which JSON does not escape, so a plain
  // search of the raw body would find them.
  const std::vector<std::string> secrets{"abc123bearer",   "sessionsecretvalue", "sk-proj-leakedkey99",
                                         "hunter2pass",    "cookiejarvalue",     "querytoken77",
                                         "rowcookievalue", "consoletoken55"};
  Json leaky = inventory();
  // Here the header name is the map key. The list above holds the parts after "Bearer " and
  // "sid=", so the check does not depend on whether those prefixes stay.
  leaky["nodes"].push_back(
      Json{{"type", "headersEditor"},
           {"id", "headersEditor"},
           {"value", Json{{"Authorization", "Bearer abc123bearer"}, {"Cookie", "sid=sessionsecretvalue"}}}});
  leaky["nodes"].push_back(Json{{"type", "text"}, {"value", "key: sk-proj-leakedkey99"}});
  // The password sits in JSON that is itself a string, so looking at the inventory's own keys
  // would not reveal it.
  leaky["nodes"].push_back(
      Json{{"type", "responseViewer"}, {"value", "{\"password\": \"hunter2pass\", \"ok\": true}"}});
  leaky["nodes"].push_back(Json{{"type", "text"}, {"value", "GET /x\nCookie: a=cookiejarvalue\nAccept: */*"}});
  leaky["nodes"].push_back(
      Json{{"type", "text"}, {"value", "https://api.test/items?access_token=querytoken77&page=2"}});
  Json leakyHits = hits();
  // In a row the name and the value are siblings: the value looks harmless until it is read
  // together with "Cookie" beside it. The first hit is used because the best hits become the
  // candidates.
  leakyHits[0]["value"] = Json::array({Json{{"key", "Cookie"}, {"value", "rowcookievalue"}}});
  const Json console = Json::array({Json{{"message", "sent"}, {"details", Json{{"x-auth-token", "consoletoken55"}}}}});

  server.enqueueOutputText(kAnswer);
  server.enqueueOutputText(kAnswer);
  build("click send", sources(leaky, leakyHits));
  repair(std::nullopt, Json{{"message", "Bearer abc123bearer rejected"}}, console, sources(leaky, leakyHits));
  // Searches the whole raw body of both requests, so the system text is covered as well as the
  // user document.
  for (int i = 0; i < 2; ++i) {
    const std::string body = server.requests()[i].body.toStdString();
    for (const std::string& secret : secrets)
      EXPECT_EQ(body.find(secret), std::string::npos) << "request " << i << ": " << secret;
    // Without this, a prompt that dropped the context altogether would pass the search above. The
    // marker shows that values were masked in place.
    EXPECT_NE(body.find(kRedactedHeaderValue), std::string::npos);
  }
  // Texts that are no credentials stay.
  EXPECT_NE(dumpCompact(userDocument(0)).find("Accept: */*"), std::string::npos);
  // This parameter follows the masked token in the same address, so masking has to stop at the
  // "&".
  EXPECT_NE(dumpCompact(userDocument(0)).find("page=2"), std::string::npos);
}

// A large screen does not make the request unbounded: the context is held to its limit, keeps its
// instructions and first entries, and says what was left out.
TEST_F(BuildPrompts, UiContextIsHeldToItsLimit) {
  Json big = inventory();
  // Each node takes more than 80 characters as compact JSON, so 3000 of them exceed 240000, far
  // over the limit of 60000. The registry grows along with them, so shortening the nodes alone is
  // not enough of a test.
  for (int i = 0; i < 3000; ++i) {
    const std::string id = "node" + std::to_string(i);
    big["nodes"].push_back(
        Json{{"type", "button"}, {"id", id}, {"selector", "#" + id}, {"path", "appDefinition > button#" + id}});
    big["targetRegistry"][id] = Json{{"targetId", id}, {"label", "Button " + std::to_string(i)}};
  }
  // One very long value at the end of the list, close to the whole limit by itself.
  big["nodes"].push_back(Json{{"type", "textarea"}, {"value", std::string(50000, 'x')}});
  server.enqueueOutputText(kAnswer);
  build("click send", sources(big));
  const Json context = userDocument()["currentUiContext"];
  // Measured on the compact text, the form in which the document is sent.
  EXPECT_LE(dumpCompact(context).size(), kUiContextLimit);
  ASSERT_TRUE(context.contains(kUiContextCutKey));
  EXPECT_TRUE(context[kUiContextCutKey].get<std::string>().starts_with("The UI context was cut to 60000 characters"));
  EXPECT_EQ(context["targetingContract"], inventory()["targetingContract"]);
  EXPECT_EQ(context["warnings"], inventory()["warnings"]);
  // Index 0 is the inventory's own button, so "node0" at index 1 shows that the list is cut from
  // its end.
  EXPECT_EQ(context["nodes"][1]["id"], "node0");
  EXPECT_TRUE(context["targetRegistry"].contains("core.request.sendButton"));

  // A context within the limit goes whole, without a marker.
  EXPECT_EQ(capUiContext(inventory()), inventory());
  // One that cannot fit even its fixed parts goes as the marker alone.
  const Json tiny = capUiContext(inventory(), 200);
  // With 200 characters there is no room even for the contract and the warnings, so the result has
  // a single key.
  EXPECT_EQ(tiny.size(), 1u);
  EXPECT_TRUE(tiny.contains(kUiContextCutKey));
}

// The studio's own inventory and search feed the prompts, and what the view's records hold of
// credentials does not leave with them.
TEST(BuildPromptsFromStudio, StudioSourcesFeedTheRequestWithoutCredentials) {
  TempSupportDir support;
  FakeOpenAiServer server;
  // Held by pointer so that the view can be destroyed before the test ends, for the checks at the
  // bottom.
  auto fixture = std::make_unique<StudioFixture>();
  // The label contains "Send" so that the record can match a request about sending.
  TargetRegistry::instance().put("authHeaderValue", Json{{"targetId", "authHeaderValue"},
                                                         {"type", "input"},
                                                         {"label", "Send with auth"},
                                                         {"value", "Basic dXNlcjpsaXZlcGFzcw=="},
                                                         {"bind", "activeRequest.headers.Authorization"}});
  TargetRegistry::instance().put(
      "sendCookie",
      Json{{"targetId", "sendCookie"}, {"type", "input"}, {"label", "Send cookie"}, {"value", "sid=cookie456"}});
  const AiUiSources ui = studioUiSources(fixture->view->state());
  EXPECT_TRUE(ui.uiInventory().contains("targetingContract"));
  EXPECT_FALSE(ui.searchTargets("send").empty());

  server.enqueueOutputText(kAnswer);
  // The request asks for "send" and "cookie", the words of the second record's label, so that the
  // record should reach the candidates.
  waitForTask(requestPluginBuild(kKey, "", "Hello", "rightPanel", "send with the cookie", PluginPromptSources{ui}));
  const std::string body = server.requests()[0].body.toStdString();
  EXPECT_NE(body.find("targetingContract"), std::string::npos);
  EXPECT_NE(body.find("sendCookie"), std::string::npos) << "the records are among the candidates";
  // The first value is searched without its "Basic " prefix and its padding, so a mask that keeps
  // the scheme name still passes.
  for (const char* secret : {"dXNlcjpsaXZlcGFzcw", "cookie456"})
    EXPECT_EQ(body.find(secret), std::string::npos) << secret;

  // The sources hold the view weakly.
  fixture.reset();
  // The callbacks can still be called after the view is gone and give an empty object and an empty
  // array, so a late call needs no check of its own.
  EXPECT_EQ(ui.uiInventory(), Json::object());
  EXPECT_EQ(ui.searchTargets("send"), Json::array());
}

}  // namespace
