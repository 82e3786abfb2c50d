// The conversions of a recording: actions, scenario, descriptions, snippets, the prompt, and the
// redaction of what leaves the application.
#include "commands/recorded_workflow_outputs.h"
#include "renderer/ui_state_snapshot.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// One row of the conversion table: a recorded step and the three outputs expected from that same
// step. The name goes into the failure trace, so it should say which rule the row pins.
struct StepCase {
  const char* name;
  Json step;
  Json action;
  std::string description;
  std::string snippet;
};

TEST(RecordedWorkflowOutputsTest, EachStepConvertsToItsActionDescriptionAndSnippet) {
  // With no selector recorded, the expected texts build one from the target id, so "title" reads
  // as "#title"; with neither, the selector stays empty, which leaves the two spaces in "Click  (
  // Send )". That row also shows that the label is matched trimmed but printed as recorded. Values
  // become text in actions: the number 3 is expected as "3". A command's payload is copied into
  // its action when the key is present, even as null, while the snippet writes {} for an absent
  // one.
  const std::vector<StepCase> cases = {
      {"click on sendButton is the core send target",
       {{"kind", "click"}, {"targetId", "sendButton"}, {"selector", "#sendButton"}, {"label", "Send"}},
       {{"__action", "triggerTarget"}, {"targetId", "core.request.sendButton"}},
       "Click #sendButton (Send)",
       "ctx.dollar(\"#sendButton\").click();\nreturn ctx.dollar(\"#sendButton\");"},
      {"click labelled Send without target",
       {{"kind", "click"}, {"label", "  Send "}},
       {{"__action", "triggerTarget"}, {"targetId", "core.request.sendButton"}},
       "Click  (  Send )",
       "ctx.dollar(\"\").click();\nreturn ctx.dollar(\"\");"},
      {"setValue with bind names the bind",
       {{"kind", "setValue"}, {"targetId", "urlInput"}, {"bind", "activeRequest.url"}, {"value", "http://a"}},
       {{"__action", "ui.setValue"}, {"targetId", "urlInput"}, {"value", "http://a"}},
       "Set activeRequest.url to http://a",
       "ctx.dollar(\"#urlInput\").val(\"http://a\");\nreturn ctx.dollar(\"#urlInput\");"},
      {"setText always names the selector",
       {{"kind", "setText"}, {"targetId", "title"}, {"bind", "x.y"}, {"value", 3}},
       {{"__action", "ui.setText"}, {"targetId", "title"}, {"value", "3"}},
       "Set label/text on #title to 3",
       "ctx.dollar(\"#title\").text(\"3\");\nreturn ctx.dollar(\"#title\");"},
      {"readValue gives no action",
       {{"kind", "readValue"}, {"targetId", "r"}},
       Json::object(),
       "readValue #r",
       "ctx.dollar(\"#r\").attr(\"label\", \"\");\nreturn ctx.dollar(\"#r\");"},
      {"setProps",
       {{"kind", "setProps"}, {"targetId", "p"}, {"props", {{"color", "red"}}}},
       {{"__action", "ui.setProps"}, {"targetId", "p"}, {"props", {{"color", "red"}}}},
       "Update properties on #p",
       "return {\n  __action: \"ui.setProps\",\n  targetId: \"p\",\n  props: {\"color\":\"red\"}\n};"},
      {"hide",
       {{"kind", "hide"}, {"targetId", "h"}},
       {{"__action", "ui.hide"}, {"targetId", "h"}},
       "Hide #h",
       "ctx.dollar(\"#h\").hide();\nreturn ctx.dollar(\"#h\");"},
      {"empty falls to the generic description",
       {{"kind", "empty"}, {"targetId", "e"}},
       {{"__action", "ui.empty"}, {"targetId", "e"}},
       "empty #e",
       "ctx.dollar(\"#e\").empty();\nreturn ctx.dollar(\"#e\");"},
      {"append without node",
       {{"kind", "append"}, {"targetId", "list"}},
       {{"__action", "ui.append"}, {"targetId", "list"}, {"node", Json::object()}},
       "Append a child into #list",
       "ctx.dollar(\"#list\").append({});\nreturn ctx.dollar(\"#list\");"},
      {"command with a null payload keeps it",
       {{"kind", "command"}, {"command", "demo.run"}, {"payload", nullptr}},
       {{"__action", "runCommand"}, {"command", "demo.run"}, {"payload", nullptr}},
       "Run command demo.run from ",
       "return {\n  __action: \"runCommand\",\n  command: \"demo.run\",\n  payload: null\n};"},
      {"command without payload key has none",
       {{"kind", "command"}, {"command", "demo.run"}},
       {{"__action", "runCommand"}, {"command", "demo.run"}},
       "Run command demo.run from ",
       "return {\n  __action: \"runCommand\",\n  command: \"demo.run\",\n  payload: {}\n};"},
      {"unknown kind becomes setProps of its property",
       {{"kind", "zoom"}, {"targetId", "z"}, {"property", "width"}, {"value", 3}},
       {{"__action", "ui.setProps"}, {"targetId", "z"}, {"props", {{"width", "3"}}}},
       "zoom #z",
       "ctx.dollar(\"#z\").attr(\"width\", \"3\");\nreturn ctx.dollar(\"#z\");"},
      {"an empty property cannot be converted",
       {{"kind", "zoom"}, {"targetId", "z"}, {"property", ""}},
       {{"__action", "ui.setProps"}, {"targetId", "z"}, {"props", {{"", ""}}}},
       "zoom #z",
       "// Recorded step could not be converted automatically."},
  };
  // The checks are non-fatal, so a row that breaks one conversion still reports on the other two,
  // and the later rows still run.
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A step without an action converts to an empty object, not to null; the readValue row depends
    // on that difference.
    EXPECT_EQ(stepToAction(c.step), c.action);
    EXPECT_EQ(describeStep(c.step), c.description);
    EXPECT_EQ(stepToSnippet(c.step), c.snippet);
  }
}

TEST(RecordedWorkflowOutputsTest, ScenarioKeepsActionsWithATargetOrCommand) {
  // The fake time counts microseconds and the run id uses milliseconds: 1700000000123456 loses its
  // last three digits and gives 1700000000123. The clock has to be in place before the scenario is
  // built, because the id is made during that call.
  test::FakeClock clock(1'700'000'000'123'456);
  const Json steps = Json::array({
      Json{{"kind", "click"}},                             // no target, no command: dropped
      Json{{"kind", "readValue"}, {"targetId", "r"}},      // no action: dropped
      Json{{"kind", "command"}, {"command", "demo.run"}},  // kept without a target
      Json{{"kind", "click"}, {"targetId", "b1"}},
      "not a step",
  });
  // Five entries go in and two actions come out. The string entry is skipped without an error, so
  // one malformed entry does not cost the rest of the recording.
  const Json scenario = buildDriverScenario(steps);
  EXPECT_EQ(scenario["runId"], "recorded-workflow-1700000000123");
  EXPECT_EQ(scenario["record"], true);
  EXPECT_EQ(scenario["captureEveryStep"], true);
  // The whole array is compared, so the order of the recording counts as well as the content. The
  // click on b1 keeps its own id; the replacement by a core target in the table above applies to
  // the send button.
  EXPECT_EQ(scenario["steps"], Json::parse(R"([{"__action":"runCommand","command":"demo.run"},
                                                {"__action":"triggerTarget","targetId":"b1"}])"));
  // An id given by the caller is used as it stands, with no time added, and an empty recording
  // still yields a scenario.
  EXPECT_EQ(buildDriverScenario(Json::array(), "mine")["runId"], "mine");
}

TEST(RecordedWorkflowOutputsTest, PromptWithoutStepsHoldsTheFixedLinesAndEmptyLists) {
  // An empty recording must still give a complete prompt, with each list present but empty, rather
  // than an empty string or a failure.
  const std::string prompt = recordingToPrompt(Json::array());
  EXPECT_NE(prompt.find("Create a visible button named \"Replay recorded workflow\".\n"), std::string::npos);
  // The command body stays a "multi" answer with no actions, so what the prompt recommends still
  // has the form of a command's return value.
  EXPECT_NE(prompt.find("Recommended replay command body:\nreturn {\n  __action: \"multi\",\n  actions: []\n};\n"),
            std::string::npos);
  // The heading is followed directly by the blank line that opens the next section, which proves
  // that no numbered entry was written between them.
  EXPECT_NE(prompt.find("\nRecorded steps:\n\nFull raw recording JSON:\n[]\n"), std::string::npos);
}

TEST(RecordedWorkflowOutputsTest, PromptListsEveryStepWithMetadataAndSnippet) {
  // The two steps differ on purpose: readValue has no action, while the click has one whose target
  // is replaced. The prompt text and the command body therefore have to treat them differently.
  const Json steps = Json::array({Json{{"kind", "readValue"}, {"targetId", "response.body.line.1"}},
                                  Json{{"kind", "click"}, {"targetId", "sendButton"}}});
  const std::string prompt = recordingToPrompt(steps);
  // Numbering starts at 1 and follows the position in the recording. The click below is therefore
  // number 2, although it is the single action in the command body. The metadata is the step
  // itself as JSON indented by two spaces.
  EXPECT_NE(prompt.find("\n1. readValue #response.body.line.1\nMetadata:\n{\n  \"kind\": \"readValue\""),
            std::string::npos);
  // The search text stops at the opening bracket of attr, so this check leaves the arguments of
  // the snippet to the conversion table.
  EXPECT_NE(prompt.find("Reference snippet for this single step only:\nctx.dollar(\"#response.body.line.1\").attr("),
            std::string::npos);
  // The line ends right after the selector: a step without a label gets no brackets, unlike "Click
  // #sendButton (Send)" in the table.
  EXPECT_NE(prompt.find("\n2. Click #sendButton\n"), std::string::npos);
  // The readValue step is in the prompt but not in the command body.
  const std::string body = replayCommandBody(steps);
  EXPECT_EQ(body.find("response.body.line.1"), std::string::npos);
  // The body carries the converted target, not the recorded "sendButton", and is written as
  // indented JSON with a space after the colon. A change of that layout breaks this search even
  // when the action is right.
  EXPECT_NE(body.find("\"targetId\": \"core.request.sendButton\""), std::string::npos);
}

TEST(RecordedWorkflowOutputsTest, SecretsAreMaskedBeforeTheyLeave) {
  // The field has to be marked before the redaction runs, since nothing in its id or value matches
  // the header and key names used by the other steps. The mark is not taken back here, so the id
  // is one that belongs to this test alone.
  markSecretInput("recorderTestSecretField");
  // The order of the steps matters. A value typed into the "add" row is judged by the header name
  // typed before it: Authorization hides the next value, and the later Accept lets text/plain
  // through. The other steps put the hint elsewhere: in the target id (X-Api-Key), in a marked
  // field, in a key inside a JSON text, in a payload key, and in a Bearer prefix within a plain
  // value.
  const Json steps = Json::array({
      Json{{"kind", "setValue"}, {"targetId", "kvTable.Headers.add.key"}, {"value", "Authorization"}},
      Json{{"kind", "setValue"}, {"targetId", "kvTable.Headers.add.value"}, {"value", "s3cr3t-basic"}},
      Json{{"kind", "setValue"}, {"targetId", "kvTable.Headers_X-Api-Key.value"}, {"value", "k-123"}},
      Json{{"kind", "setValue"}, {"targetId", "recorderTestSecretField"}, {"value", "hunter2"}},
      Json{{"kind", "setValue"}, {"targetId", "bodyEditor"}, {"value", "{\"apiKey\": \"abc\", \"n\": 1}"}},
      Json{{"kind", "command"}, {"command", "c"}, {"payload", {{"token", "t0k"}, {"q", "Bearer xyz.123"}}}},
      Json{{"kind", "setValue"}, {"targetId", "kvTable.Headers.add.key"}, {"value", "Accept"}},
      Json{{"kind", "setValue"}, {"targetId", "kvTable.Headers.add.value"}, {"value", "text/plain"}},
      Json{{"kind", "setValue"}, {"targetId", "urlInput"}, {"value", "http://localhost/a"}},
  });
  // Redaction replaces values and keeps each step at its index, which the checks by position below
  // rely on.
  const Json out = redactStepsForOutput(steps);
  // The prompt is built from the redacted steps and searched together with their dump. That covers
  // the places where a value is repeated: description, metadata, snippet, command body and raw
  // JSON.
  const std::string text = out.dump() + recordingToPrompt(out);
  // These are plain substring searches over the whole prompt, so a short sample such as "abc" must
  // not occur in the prompt's fixed wording either.
  for (const char* secret : {"s3cr3t-basic", "k-123", "hunter2", "abc", "t0k", "xyz.123"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  // A masked setValue step gets the fixed marker as its entire value, with no part of the original
  // kept.
  EXPECT_EQ(out[1]["value"], kRedactedStepValue);
  // The header name itself stays readable; the value that follows it is what gets masked.
  EXPECT_EQ(out[0]["value"], "Authorization");
  EXPECT_EQ(out[7]["value"], "text/plain");
  EXPECT_EQ(out[8]["value"], "http://localhost/a");
}

}  // namespace
}  // namespace korvane
