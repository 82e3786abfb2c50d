// The clean-up of a model's answer: fences, leading prose, the rewrite tables (in code only, never
// inside strings or comments), asynchronous syntax and the inserted manifest.
#include "ai/answer_normalisation.h"

#include "core/clock.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The expected texts below spell this number out, as in "generated-my-card-1760000000123", so a
// change here has to be made in them too.
constexpr std::int64_t kMillis = 1760000000123;

// A fixed clock, so the manifest id is known.
class FixedClock {
 public:
  // Replaces the clock through a global setter, so the object must be in scope before the call
  // that generates an id.
  FixedClock() {
    setClockForTesting([] { return TimePoint(std::chrono::milliseconds(kMillis)); });
  }
  // An empty function ends the fixed time with the test's scope, also when a failed assertion
  // leaves the test early, so tests that run later do not inherit it.
  ~FixedClock() { setClockForTesting({}); }
};

// Sources that already carry a manifest, so only the rewrites show.
const std::string kManifest = "module.exports = { manifest: {}, ";

TEST(StripCodeFences, RemovesASurroundingFenceOnly) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // The answer is trimmed first, and a fence counts only if the trimmed text begins with it.
  // "```js\nx;\n```\nThis adds a card." gives "x;", since the text behind the closing fence is
  // dropped with it, while the row starting with "Here:" keeps its fence lines. A missing closing
  // fence is accepted.
  const Case cases[] = {
      {"javascript fence", "  ```javascript\nmodule.exports = {};\n```  ", "module.exports = {};"},
      {"fence without a language", "```\nmodule.exports = {};\n```", "module.exports = {};"},
      {"fence with a hyphenated word", "```java-script  \n x \n```", "x"},
      {"opening fence without a closing one", "```js\nmodule.exports = {};", "module.exports = {};"},
      {"prose before the fence stays", "Here:\n```js\nx\n```", "Here:\n```js\nx\n```"},
      {"prose after the closing fence goes", "```js\nx;\n```\nThis adds a card.", "x;"},
      {"only trimmed without a fence", "\n  module.exports = {};\n ", "module.exports = {};"},
  };
  for (const Case& c : cases) EXPECT_EQ(stripCodeFences(c.in), c.out) << c.what;
}

TEST(NormalizeGeneratedSource, RewritesTheKnownWrongFormsInCode) {
  struct Case {
    const char* what;
    std::string body;
    std::string expected;
  };
  // A member chain has to be replaced as a whole: app.payload.placementId becomes "rightPanel"
  // with nothing left of the chain in front. Removing a keyword takes the blanks after it along,
  // so "await   ctx.load()" turns into "ctx.load()". The last row ends two longer words in the
  // keywords, to show that a match must start at a word boundary.
  const Case cases[] = {
      {"placement ids become the quoted placement",
       "a: api.ui.append(app.placementId, x), b: app.payload.placementId, c: ctx.payload.placementId, "
       "d: payload.placementId }",
       "a: api.ui.append(\"rightPanel\", x), b: \"rightPanel\", c: \"rightPanel\", d: \"rightPanel\" }"},
      {"commandPayload and label keys", "x: { commandPayload: {}, label: 'Go' } }", "x: { payload: {}, text: 'Go' } }"},
      {"async function loses async", "run: async function () {} }", "run: function () {} }"},
      {"async arrow and await lose their keywords",
       "run: async (ctx) => { const r = await   ctx.load(); return r; } }",
       "run: (ctx) => { const r = ctx.load(); return r; } }"},
      {"words that merely end in async or await stay", "isasync: 1, noawait: 2 }", "isasync: 1, noawait: 2 }"},
  };
  // The comparison includes the prefix, so a rewrite that touched kManifest or a second manifest
  // inserted behind the brace would fail as well.
  for (const Case& c : cases)
    EXPECT_EQ(normalizeGeneratedSource(kManifest + c.body, "rightPanel", "X"), kManifest + c.expected) << c.what;
}

// The rewrites are for code: text the plugin shows or a comment must come out as the model wrote it.
TEST(NormalizeGeneratedSource, LeavesStringsAndCommentsAlone) {
  struct Case {
    const char* what;
    std::string body;
  };
  // These rows depend on finding where protected text ends. In the regular expression row, a
  // scanner that took the quote in /label: "/g for the start of a string would close it at the
  // quote after y:, and the shown text "label: " would then be rewritten as code. The escaped
  // quote in 'it\'s label: async ' sets the same trap for single quotes, and the template row has
  // text after a substitution.
  const Case cases[] = {
      {"double-quoted text", "title: \"label: await the async payload.placementId\" }"},
      {"single-quoted text with an escaped quote", "title: 'it\\'s label: async ' }"},
      {"template text", "title: `label: ${1 + 1} await me` }"},
      {"line comment", "// label: async function await\n x: 1 }"},
      {"block comment", "/* commandPayload: app.placementId\n await */ x: 1 }"},
      {"regular expression literal with a quote", "re: /label: \"/g, y: \"label: \" }"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeGeneratedSource(kManifest + c.body, "rightPanel", "X"), kManifest + c.body) << c.what;
}

// A known form that ends a longer name or member chain is not that form: replacing it would leave
// broken code (action."rightPanel") or rename a key of the plugin's.
TEST(NormalizeGeneratedSource, LeavesLongerNamesAlone) {
  // A dot, a letter, an underscore or a dollar sign in front makes the form part of a longer name,
  // whereas the parenthesis in f does not, so f is the one entry that changes. The words async and
  // await also stay where they are a property, a variable, an argument or a method name instead of
  // a keyword.
  const std::string body =
      "a: action.payload.placementId, b: myapp.placementId, c: this.ctx.payload.placementId, d: $app.placementId, "
      "buttonlabel: 1, _commandPayload: 2, e: xawait, f: (payload.placementId), "
      "g: function () { options.async = false; const async = 1; return x.await (async); } }";
  const std::string expected =
      "a: action.payload.placementId, b: myapp.placementId, c: this.ctx.payload.placementId, d: $app.placementId, "
      "buttonlabel: 1, _commandPayload: 2, e: xawait, f: (\"p\"), "
      "g: function () { options.async = false; const async = 1; return x.await (async); } }";
  EXPECT_EQ(normalizeGeneratedSource(kManifest + body, "p", "X"), kManifest + expected);
}

TEST(NormalizeGeneratedSource, RewritesCodeBetweenAndInsideProtectedText) {
  // A template literal switches between text and code: "label:" in its text stays, but inside
  // ${...} the await goes and app.placementId becomes "p". On the second line the slash in 6 / 2
  // has to be read as a division. Taken for the start of a regular expression, it would hide the
  // label key after it, which must become text.
  const std::string in = kManifest +
                         "a: \"label:\", label: `x ${await f(app.placementId)} label:`, // label:\n"
                         "b: 6 / 2, label: 'await' }";
  const std::string out = kManifest +
                          "a: \"label:\", text: `x ${f(\"p\")} label:`, // label:\n"
                          "b: 6 / 2, text: 'await' }";
  EXPECT_EQ(normalizeGeneratedSource(in, "p", "X"), out);
}

// Answers as models write them: the module in a fence, with prose before it, after it or both. The
// module ends at its closing fence; a fence line inside the module's own text is not that end.
TEST(NormalizeGeneratedSource, CutsTheModuleAtItsClosingFence) {
  struct Case {
    const char* what;
    std::string answer;
    std::string body;  // what follows kManifest in the source
  };
  // Two rows have a line of three marks inside a block comment. With a four-mark fence the length
  // alone shows that this line does not close it. With a three-mark fence the lengths are equal,
  // so the cut has to know that the line lies inside a comment. In the row with two fenced blocks,
  // the usage example is dropped together with the prose before it.
  const Case cases[] = {
      {"prose, fenced module", "Here is your plugin:\n```js\n" + kManifest + "x: 1 }\n```", "x: 1 }"},
      {"prose, fenced module, prose",
       "Here is the plugin you asked for.\n\n```javascript\n" + kManifest +
           "x: 1 };\n```\n\nIt adds a card to the right panel. Click **Run** to try it.",
       "x: 1 };"},
      {"fenced module, prose", "```js\n" + kManifest + "x: 1 };\n```\nNotes: the button sends the request.",
       "x: 1 };"},
      {"prose, fenced module, prose, fenced usage",
       "Plugin:\n```js\n" + kManifest + "x: 1 };\n```\nUse it like this:\n```js\nmodule.exports.x\n```",
       "x: 1 };"},
      {"longer fence and a three-mark line inside the module",
       "Sure!\n````js\n" + kManifest + "/*\n```\n*/ x: 1 };\n````\nDone.", "/*\n```\n*/ x: 1 };"},
      {"tilde fence", "Plugin below.\n~~~ js\n" + kManifest + "x: 1 };\n~~~\nEnjoy.", "x: 1 };"},
      {"fence line inside a block comment",
       "Here:\n```js\n" + kManifest + "/*\n```\n*/ x: 1 };\n```\nThat is all.", "/*\n```\n*/ x: 1 };"},
      {"windows line breaks", "Here:\r\n```js\r\n" + kManifest + "x: 1 };\r\n```\r\nBye.", "x: 1 };"},
      {"prose mentioning a fence before the module",
       "Wrap code in ``` marks.\n```js\n" + kManifest + "x: 1 };\n```\nBye.", "x: 1 };"},
      {"no fence, prose after stays", "Here:\n" + kManifest + "x: 1 };", "x: 1 };"},
  };
  // The two steps share the work: stripCodeFences handles an answer that starts with a fence, but
  // leaves one led by prose as it is, so in those rows normalizeGeneratedSource has to find both
  // ends of the module itself.
  for (const Case& c : cases)
    EXPECT_EQ(normalizeGeneratedSource(stripCodeFences(c.answer), "p", "X"), kManifest + c.body) << c.what;
}

TEST(NormalizeGeneratedSource, UnwrapsAnAnswerWrappedInJson) {
  // The module is taken from the pluginSource member and the notes beside it are dropped. Its
  // manifest key keeps the later manifest step from adding one.
  const std::string answer = R"({"notes": "ok", "pluginSource": "module.exports = { manifest: {}, x: 1 }"})";
  EXPECT_EQ(normalizeGeneratedSource(answer, "p", "X"), kManifest + "x: 1 }");
}

TEST(NormalizeGeneratedSource, PlacementLiteralIsEscapedJson) {
  // The placement a"b is written as the literal "a\"b"; without the escape its quote would end the
  // string early and break the generated code.
  EXPECT_EQ(normalizeGeneratedSource(kManifest + "p: app.placementId }", "a\"b", "X"),
            kManifest + "p: \"a\\\"b\" }");
}

TEST(EnsureGeneratedManifest, InsertsAManifestAfterTheExportsBrace) {
  FixedClock clock;
  // The block goes in directly behind the opening brace and ends with a line break and two blanks.
  // The source's own line break follows those, which explains the line here that holds only
  // blanks. The name is trimmed for display, and the id uses it in lower case with hyphens.
  const std::string expected =
      "module.exports = {\n"
      "  manifest: {\n"
      "    id: \"generated-my-card-1760000000123\",\n"
      "    name: \"My Card\",\n"
      "    version: \"1.0.0\",\n"
      "    priority: 500,\n"
      "    permissions: [\"ui.transform\", \"plugin.storage\", \"requests.send\"],\n"
      "  },\n"
      "  \n  commands: {}\n};";
  EXPECT_EQ(ensureGeneratedManifest("module.exports = {\n  commands: {}\n};", "  My Card "), expected);
}

TEST(EnsureGeneratedManifest, IdNameAndWhenNoneIsAdded) {
  FixedClock clock;
  struct Case {
    const char* what;
    std::string source;
    std::string name;
    std::string mustContain;  // empty: the source comes back unchanged
  };
  // For the id, each run of other characters becomes one hyphen and the ends are cleared: "Auth --
  // Card!" gives auth-card. A name with nothing left, such as "!!", falls back to plugin. The
  // variable row has no brace behind module.exports, hence no place to insert a manifest.
  const Case cases[] = {
      {"blank name", "module.exports={}", "  ", "id: \"generated-plugin-1760000000123\",\n    name: \"Generated Plugin\""},
      {"punctuation-only name", "module.exports={}", "!!", "id: \"generated-plugin-1760000000123\""},
      {"name with symbols", "module.exports={}", "Auth -- Card!", "id: \"generated-auth-card-1760000000123\""},
      {"manifest key present", "module.exports = { manifest : { id: 'x' } }", "X", ""},
      {"exports assigned a variable", "const p = {};\nmodule.exports = p;", "X", ""},
  };
  for (const Case& c : cases) {
    const std::string out = ensureGeneratedManifest(c.source, c.name);
    // Searching for an empty text would succeed in whatever came back, so these rows compare the
    // whole source instead.
    if (c.mustContain.empty()) {
      EXPECT_EQ(out, c.source) << c.what;
    } else {
      EXPECT_NE(out.find(c.mustContain), std::string::npos) << c.what << "\n" << out;
    }
  }
}

// A manifest mentioned only in a comment or a text is no manifest, and an exports brace inside a
// comment is not where one goes.
TEST(EnsureGeneratedManifest, LooksForTheManifestAndTheExportsInCodeOnly) {
  FixedClock clock;
  const std::string source = "// module.exports = { manifest: old }\nmodule.exports = { title: 'manifest: none' };";
  const std::string out = ensureGeneratedManifest(source, "X");
  // The comment line in front is unchanged, so the second line starts at the same offset in the
  // source and in the result. That offset is where the manifest must begin; a missing one gives
  // npos and fails.
  EXPECT_EQ(out.rfind("module.exports = {\n  manifest: {\n    id: \"generated-x-1760000000123\""),
            source.find("\nmodule.exports") + 1);
  EXPECT_EQ(out.find("// module.exports = { manifest: old }\n"), 0u);
}

}  // namespace
