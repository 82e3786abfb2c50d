// The built-in variable importer and code samples plugins, run in the real engine: pasted text
// becomes the importer's variables (or one message), the active request becomes cURL, fetch and
// Python code, and the cURL sample reads back through the cURL import as the same request.
#include "plugins/app_definition_rebuild.h"
#include "plugins/js_worker.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The same id names the source file (with ".js" added), the plugin's entry in pluginData and the
// pluginId on its card, so these constants serve all three uses.
constexpr char kImporter[] = "variable-importer-plugin";
constexpr char kSamples[] = "curl-code-samples-plugin";

// Evaluates `expression` (JSON-encoded) after loading the plugin; `ctx` is bound for commands, with a
// setPluginData that records its writes in `writes`.
Json runInPlugin(const char* plugin, const Json& ctx, const std::string& expression) {
  // The plugin source expects CommonJS, so module and exports must exist before it runs. ctx
  // arrives as JSON, which cannot carry functions, so setPluginData is attached afterwards. A
  // throw inside the expression becomes an answer with a "thrown" field, and undefined becomes
  // null because JSON.stringify would otherwise drop the answer key.
  const std::string script =
      "var module = { exports: {} };\nvar exports = module.exports;\n" +
      test::builtInPluginSource(QString::fromLatin1(plugin) + ".js") + "\nvar ctx = " + dumpCompact(ctx) +
      ";\nvar writes = {};\n"
      "ctx.setPluginData = function (key, value) { writes[key] = value; return { __action: 'setPluginData', key: key, value: value }; };\n"
      "var answer;\ntry { answer = " + expression + "; } catch (e) { answer = { thrown: String(e.message) }; }\n"
      "JSON.stringify({ answer: answer === undefined ? null : answer, writes: writes });\n";
  const QString text = test::waitForTask(evaluateScript(QString::fromStdString(script)));
  // Output that does not parse comes back as a string with the raw text, so a failing comparison
  // shows what the engine really returned.
  return parseJson(text.toStdString()).value_or(Json("unparsable: " + text.toStdString()));
}

Json command(const char* plugin, const std::string& id, const Json& ctx) {
  // Command ids contain a dot, as in "variableImporter.import", and are single keys of the
  // commands object, so the lookup needs brackets and a quoted id.
  return runInPlugin(plugin, ctx, "module.exports.commands[" + jsonStringLiteral(id) + "](ctx)");
}

// Builds the complete showMessage action, so that comparing with it also catches an extra or
// missing field.
Json message(const std::string& title, const std::string& text) {
  return {{"__action", "showMessage"}, {"title", title}, {"message", text}};
}

// Switches the test environment on before each test and off again after it, so the setting does
// not leak into other suites of the same program.
class BuiltInImportAndSamples : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }
};

TEST_F(BuiltInImportAndSamples, PastedTextBecomesVariablesInItsOrder) {
  struct Case {
    const char* name;
    std::string text;
    Json variables;
  };
  // Lines split at whichever of = or : comes first: "host: localhost:8080" gives host and
  // "localhost:8080", and TOKEN='a=b:c' keeps "a=b:c". Spaces around names and values go, quotes
  // are removed, and escapes such as \n are resolved inside double quotes. JSON values become
  // text: 5 gives "5", null gives "" and an object gives its compact JSON.
  const Case cases[] = {
      {"dotenv with export, quotes, comments and blank lines",
       "# service\nexport BASE_URL=\"https://api.test/v1\"\n\nTOKEN='a=b:c'\n// note\nEMPTY=\nESC=\"say \\\"hi\\\"\\n\"",
       {{"BASE_URL", "https://api.test/v1"}, {"TOKEN", "a=b:c"}, {"EMPTY", ""}, {"ESC", "say \"hi\"\n"}}},
      {"key: value lines, the first separator splits", "host: localhost:8080\r\nid = 7\r\n",
       {{"host", "localhost:8080"}, {"id", "7"}}},
      {"a repeated name keeps its first place and the last value", "a=1\nb=2\n a =3",
       {{"a", "3"}, {"b", "2"}}},
      {"plain JSON object, values as text", R"({"url": "https://x.test", "n": 5, "off": false, "none": null, "o": {"k": 1}})",
       {{"url", "https://x.test"}, {"n", "5"}, {"off", "false"}, {"none", ""}, {"o", R"({"k":1})"}}},
      {"an environment's variables", R"({"name": "Dev", "variables": {"a": "1"}})", {{"a", "1"}}},
      {"an exported environment's enabled values",
       R"({"name": "Dev", "values": [{"key": "a", "value": "1"}, {"key": "b", "value": "2", "enabled": false}, {"key": "c", "value": 3, "enabled": true}]})",
       {{"a", "1"}, {"c", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // parseVariables is exported beside the commands and takes the text directly, so an empty ctx
    // is enough.
    const Json result = runInPlugin(kImporter, Json::object(), "module.exports.parseVariables(" + jsonStringLiteral(c.text) + ")");
    // The dumped texts are compared so that the order of the names counts as well as their values.
    EXPECT_EQ(result["answer"].dump(), c.variables.dump());
  }
}

TEST_F(BuiltInImportAndSamples, TextWithoutUsableVariablesGivesOneMessageAndWritesNothing) {
  // Line numbers in the messages start at 1. In "a=1\njust words" the first line is valid, yet the
  // bad second line rejects the whole text, so no partial import happens. A JSON name of blanks
  // only is dropped, which leaves nothing to import and gives the last message.
  const std::pair<std::string, std::string> cases[] = {
      {"   \n", "Paste variables first."},
      {"a=1\njust words", "Line 2 has no = or : between name and value."},
      {"=value", "Line 1 has no variable name."},
      {"{\"a\": ", "The text looks like JSON but cannot be read: "},
      {"[1, 2]", "JSON variables must be an object."},
      {R"({"variables": [1]})", "JSON variables must be an object."},
      {R"({"  ": "x"})", "No variables found in the pasted text."},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const Json result = command(kImporter, "variableImporter.import", {{"payload", {{"source", text}}}});
    // Fatal, because the checks after it read the title and message of a showMessage action.
    ASSERT_EQ(result["answer"]["__action"], "showMessage") << dumpCompact(result);
    EXPECT_EQ(result["answer"]["title"], "Variable Importer");
    // The engine's own parse error follows the fixed beginning.
    EXPECT_EQ(std::string(result["answer"]["message"]).rfind(expected, 0), 0u) << dumpCompact(result);
    // The stub records a write when setPluginData is called, so this also catches a command that
    // stores data and then returns only a message.
    EXPECT_EQ(result["writes"], Json::object());
  }
}

TEST_F(BuiltInImportAndSamples, ImportAddsToTheStoredVariablesAndEditOpensThemInTheEditor) {
  // The draft gives c before a, and a already has a stored value. The merge must replace a in its
  // old place, leave b alone and append c, giving a, b, c. The fields "name" and "kept" are there
  // to prove that the rest of the entry survives.
  const Json pluginData{
      {kImporter, {{"name", "Staging"}, {"kept", 1}, {"variables", {{"a", "old"}, {"b", "2"}}}}},
      {"variableImporterDraft", {{"text", "c=3\na=new"}}}};
  // No payload is passed here, so the text has to come from the stored draft; the other import
  // calls hand it over as payload.source.
  const Json imported = command(kImporter, "variableImporter.import", {{"pluginData", pluginData}});
  EXPECT_EQ(imported["answer"], message("Variable Importer", "Imported 2 variables."));
  // Compared as text to fix the order of fields and variables too.
  EXPECT_EQ(imported["writes"][kImporter].dump(),
            R"({"name":"Staging","kept":1,"variables":{"a":"new","b":"2","c":"3"}})");
  // The draft is emptied after a successful import, so the same text is not left waiting to be
  // imported again.
  EXPECT_EQ(imported["writes"]["variableImporterDraft"], Json({{"text", ""}}));

  // A first import names the entry; one variable is counted in the singular.
  const Json first = command(kImporter, "variableImporter.import", {{"payload", {{"source", "x=1"}}}});
  EXPECT_EQ(first["answer"]["message"], "Imported 1 variable.");
  EXPECT_EQ(first["writes"][kImporter].dump(), R"({"name":"Imported Variables","variables":{"x":"1"}})");

  // Edit answers with the stored entry as it is: the pending draft text is not merged in, so a is
  // still "old" and c is missing.
  const Json edit = command(kImporter, "variableImporter.edit", {{"pluginData", pluginData}});
  EXPECT_EQ(edit["answer"].dump(),
            R"({"__action":"editPluginData","key":"variable-importer-plugin","value":{"name":"Staging","kept":1,"variables":{"a":"old","b":"2"}}})");
  // With nothing stored, edit still offers a complete entry with the default name and an empty
  // variables object.
  const Json empty = command(kImporter, "variableImporter.edit", Json::object());
  EXPECT_EQ(empty["answer"]["value"].dump(), R"({"name":"Imported Variables","variables":{}})");
}

TEST_F(BuiltInImportAndSamples, TheActiveRequestBecomesCodeSamples) {
  // Each value exercises one conversion: the lower-case method must come out as POST, {{baseUrl}}
  // must stay unresolved, and the apostrophes and double quotes need different escaping in the
  // shell than in the other two languages.
  const Json request{{"id", "r1"},
                     {"name", "Note"},
                     {"method", "post"},
                     {"url", "{{baseUrl}}/notes?q=it's"},
                     {"headers", {{"Content-Type", "application/json"}, {"X-Quote", "say \"hi\""}}},
                     {"body", "{\"text\": \"it's\"}"}};
  const Json result = command(kSamples, "curlCodeSamples.show", {{"state", {{"activeRequest", request}}}});
  // Shell arguments are in single quotes, where an apostrophe cannot be escaped. The quote is
  // closed, an escaped apostrophe added and the quote reopened, so it's becomes it'\''s. Double
  // quotes need nothing.
  const std::string curl =
      "curl --request 'POST' '{{baseUrl}}/notes?q=it'\\''s' \\\n"
      "  --header 'Content-Type: application/json' \\\n"
      "  --header 'X-Quote: say \"hi\"' \\\n"
      "  --data-raw '{\"text\": \"it'\\''s\"}'";
  // JavaScript strings are double-quoted, so here the double quotes are escaped and the
  // apostrophes stay as they are.
  const std::string fetch =
      "const response = await fetch(\"{{baseUrl}}/notes?q=it's\", {\n"
      "  method: \"POST\",\n"
      "  headers: {\n"
      "    \"Content-Type\": \"application/json\",\n"
      "    \"X-Quote\": \"say \\\"hi\\\"\"\n"
      "  },\n"
      "  body: \"{\\\"text\\\": \\\"it's\\\"}\"\n"
      "});\n"
      "console.log(response.status, await response.text());";
  // Strings are quoted as in the JavaScript sample. The body is encoded explicitly, so the request
  // carries UTF-8 bytes.
  const std::string python =
      "import requests\n\nresponse = requests.request(\n"
      "    \"POST\",\n"
      "    \"{{baseUrl}}/notes?q=it's\",\n"
      "    headers={\n"
      "        \"Content-Type\": \"application/json\",\n"
      "        \"X-Quote\": \"say \\\"hi\\\"\",\n"
      "    },\n"
      "    data=\"{\\\"text\\\": \\\"it's\\\"}\".encode(\"utf-8\"),\n"
      ")\n"
      "print(response.status_code, response.text)";
  EXPECT_EQ(result["answer"],
            message("Code Samples", "cURL\n\n" + curl + "\n\nJavaScript\n\n" + fetch + "\n\nPython\n\n" + python));

  // Headers as rows (a disabled one left out), no body, no method.
  const Json rows = runInPlugin(kSamples, Json::object(),
                                "module.exports.codeSamples({url: 'https://x.test', headers: [{key: 'A', value: '1'}, "
                                "{key: 'B', value: '2', enabled: false}, {key: ' ', value: '3'}]})");
  // The row whose name is only a blank is dropped like the disabled one. The last line must not
  // end in a backslash, since that would continue the shell command.
  EXPECT_EQ(rows["answer"]["curl"], "curl --request 'GET' 'https://x.test' \\\n  --header 'A: 1'");
  EXPECT_EQ(rows["answer"]["python"],
            "import requests\n\nresponse = requests.request(\n    \"GET\",\n    \"https://x.test\",\n    headers={\n"
            "        \"A\": \"1\",\n    },\n)\nprint(response.status_code, response.text)");

  // A null request, a ctx without any state and a blank URL are separate cases: the first two mean
  // that no request is open, while the third has a request but nothing to call.
  EXPECT_EQ(command(kSamples, "curlCodeSamples.show", {{"state", {{"activeRequest", nullptr}}}})["answer"],
            message("Code Samples", "Open a request first."));
  EXPECT_EQ(command(kSamples, "curlCodeSamples.show", Json::object())["answer"],
            message("Code Samples", "Open a request first."));
  EXPECT_EQ(command(kSamples, "curlCodeSamples.show", {{"state", {{"activeRequest", {{"url", "  "}}}}}})["answer"],
            message("Code Samples", "The request has no URL yet."));
}

TEST_F(BuiltInImportAndSamples, TheCurlSampleImportsBackAsTheSameRequest) {
  // The first request is full of characters a shell would act on outside single quotes: a space,
  // $HOME, backticks, both quote marks and a line break. The second has no headers and no body,
  // and must come back with an empty object and an empty string rather than with missing fields.
  const Json requests[] = {
      {{"method", "PUT"}, {"url", "https://x.test/a b?c=it's"}, {"headers", {{"X-A", "x 'y' \"z\""}, {"Content-Type", "text/plain"}}}, {"body", "line1\nit's $HOME `x`"}},
      {{"method", "GET"}, {"url", "{{baseUrl}}/items"}, {"headers", Json::object()}, {"body", ""}},
  };
  for (const Json& request : requests) {
    SCOPED_TRACE(dumpCompact(request));
    const std::string curl = runInPlugin(kSamples, Json::object(), "module.exports.codeSamples(" + dumpCompact(request) + ").curl")["answer"];
    // The importer runs in its own evaluation, so only the cURL text passes between the two
    // plugins. Writing it as a JSON string literal keeps its line breaks and backslashes intact
    // inside the script.
    const Json parsed = runInPlugin("curl-import-plugin", Json::object(),
                                    "module.exports.parseCurl(" + jsonStringLiteral(curl) + ")")["answer"];
    EXPECT_EQ(parsed["method"], request["method"]) << curl;
    EXPECT_EQ(parsed["url"], request["url"]);
    EXPECT_EQ(parsed["headers"], request["headers"]);
    EXPECT_EQ(parsed["body"], request["body"]);
  }
}

TEST_F(BuiltInImportAndSamples, BothPluginsPutTheirCardIntoTheRightPanel) {
  // The rebuilder is constructed from the host, so the host is declared first and outlives it.
  test::FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
  for (const char* id : {kImporter, kSamples})
    host.plugins.push_back(test::pluginFromSource(id, test::builtInPluginSource(QString::fromLatin1(id) + ".js")));
  test::LogCapture log;
  test::waitForTask(rebuilder.rebuildAppDefinition());
  // A transform that fails is looked for in the log, so the capture has to start before the
  // rebuild.
  EXPECT_FALSE(log.contains("transformApp failed")) << log.lines.join("\n").toStdString();
  Json def = appDefinitionForPlugins(host.definition);
  std::map<std::string, Json> accordions;
  // Copies each card under its id, so the map stays usable after def is replaced below.
  for (const Json& accordion : *rightPanelChildren(def)) accordions[textOf(accordion, "id")] = accordion;
  // Fatal, because operator[] on the map would silently insert an empty entry for a missing id and
  // so also change the size compared at the end.
  ASSERT_TRUE(accordions.count("variableImporterCardAccordion")) << dumpCompact(def);
  ASSERT_TRUE(accordions.count("curlCodeSamplesCardAccordion"));
  EXPECT_EQ(accordions["variableImporterCardAccordion"]["title"], "Variable Importer");
  EXPECT_EQ(accordions["variableImporterCardAccordion"]["pluginId"], kImporter);
  EXPECT_EQ(accordions["curlCodeSamplesCardAccordion"]["title"], "Code Samples");
  EXPECT_EQ(accordions["curlCodeSamplesCardAccordion"]["pluginId"], kSamples);
  // Rebuilt again, each card is there once.
  test::waitForTask(rebuilder.rebuildAppDefinition());
  def = appDefinitionForPlugins(host.definition);
  // The map still holds the distinct ids of the first rebuild, so a card added twice would make
  // the panel longer than the map.
  EXPECT_EQ(rightPanelChildren(def)->size(), accordions.size());
}

}  // namespace
}  // namespace korvane
