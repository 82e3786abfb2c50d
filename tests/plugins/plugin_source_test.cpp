// Normalisation, the manifest check in the real engine, validation and the file reader; and the
// module contract of assembled scripts.
#include "core/clock.h"
#include "core/error.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_script.h"
#include "plugins/plugin_source.h"
#include "support/await_task.h"
#include "support/temp_support_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The same number is written out in the generated ids expected below, so changing it means
// changing those strings too.
constexpr long long kFixedMillis = 1767225600123;

// Replaces the clock for the whole process while an instance is in scope. Restoring it in the
// destructor also covers a failed ASSERT, which returns from the test early.
class FixedClock {
 public:
  FixedClock() {
    setClockForTesting([] { return TimePoint(std::chrono::milliseconds(kFixedMillis)); });
  }
  ~FixedClock() { setClockForTesting({}); }
};

// Uses EXPECT because ASSERT cannot return from a function with a result. A fixture that cannot be
// opened is reported by name and yields an empty source.
std::string sourceFixture(const char* name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/plugins/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

// The parsed plugin, or the failure's sentence prefixed by "!".
std::string parseOutcome(const std::string& source, InstalledPlugin* out = nullptr) {
  try {
    InstalledPlugin plugin = test::awaitTask(parsePluginSource(source));
    // Written only on success, so after a failure the caller's plugin keeps its earlier content.
    if (out) *out = plugin;
    return "ok";
  } catch (const AppException& e) {
    return "!" + e.sentence();
  }
}

// The text inserted right after the exported object's opening brace. It ends in a comma and an
// indent so that existing members can follow directly, and the comparisons are exact, so its
// blanks and line breaks matter.
const std::string kGenerated =
    "\n  manifest: {\n"
    "    id: \"generated-plugin-1767225600123\",\n"
    "    name: \"Generated Plugin\",\n"
    "    version: \"1.0.0\",\n"
    "    priority: 500,\n"
    "    permissions: [\"ui.transform\", \"plugin.storage\", \"requests.send\"]\n"
    "  },\n  ";

}  // namespace

TEST(PluginSource, NormalisesPastedSources) {
  FixedClock clock;
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  };
  const std::string bare = "module.exports = { manifest: { id: \"a\" } };";
  // What the wrapper adds depends on the input. For a bare object, its opening brace becomes
  // "module.exports = {" and the rest, from " commands" on, stays as it was without a closing
  // semicolon. Loose member lines instead go on lines of their own, closed by "};".
  const Case cases[] = {
      {"fenced with tag", "  ```javascript\n" + bare + "\n```  ", bare},
      {"opening fence only", "```js\n" + bare, bare},
      {"manifest present stays as is", bare, bare},
      {"bare object gets the wrapper and a manifest", "{ commands: {} }",
       "module.exports = {" + kGenerated + " commands: {} }"},
      {"member lines are wrapped", "transformApp: function (ctx) { return ctx.app; }",
       "module.exports = {" + kGenerated + "\ntransformApp: function (ctx) { return ctx.app; }\n};"},
      {"nothing recognisable is left alone", "var x = 1;", "var x = 1;"},
      {"manifest after the exported object's brace counts", "module.exports = { a: 1 };\nvar manifest: 2",
       "module.exports = { a: 1 };\nvar manifest: 2"},
      {"exports without manifest get one", "module.exports = {a: 1};", "module.exports = {" + kGenerated + "a: 1};"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizePluginSource(c.source), c.expected) << c.name;
}

TEST(PluginSource, ReadsTheManifestThroughTheEngine) {
  FixedClock clock;
  InstalledPlugin plugin;
  // An ASSERT, since the checks that follow would otherwise read a plugin that was never filled
  // in.
  ASSERT_EQ(parseOutcome(sourceFixture("well_formed.js"), &plugin), "ok");
  EXPECT_EQ(plugin.manifest.id, "fixture.well-formed");
  EXPECT_EQ(plugin.manifest.name, "Well Formed");
  EXPECT_EQ(plugin.manifest.version, "2.1.0");
  EXPECT_EQ(plugin.manifest.priority, 40);
  EXPECT_EQ(plugin.manifest.permissions, std::vector<std::string>{"ui.transform"});
  EXPECT_TRUE(plugin.enabled);

  // No manifest at all: the tail's default, priority 500.
  ASSERT_EQ(parseOutcome("var nothingExported = true;", &plugin), "ok");
  EXPECT_EQ(plugin.manifest.id, "generated-plugin-1767225600123");
  EXPECT_EQ(plugin.manifest.priority, 500);
  // The default manifest is only recorded beside the source; it is not written into the stored
  // code.
  EXPECT_EQ(plugin.mainJs, "var nothingExported = true;");

  // A declared manifest lacking keys takes the record defaults, not the generated ones.
  ASSERT_EQ(parseOutcome("module.exports = { manifest: { id: \"m\" } };", &plugin), "ok");
  EXPECT_EQ(plugin.manifest.name, "Plugin");
  EXPECT_EQ(plugin.manifest.priority, 100);

  // A function export keeps its form; the manifest comes from the tail.
  ASSERT_EQ(parseOutcome("module.exports = function () {};", &plugin), "ok");
  EXPECT_EQ(plugin.manifest.name, "Generated Plugin");
}

TEST(PluginSource, MalformedPluginsFailWithTheirMessages) {
  struct Case {
    const char* fixture;
    std::string expectedPrefix;
    std::string mustContain;
  };
  // Failures raised inside the engine carry this prefix followed by the JavaScript error text. The
  // two manifest cases at the end of the table have fixed sentences of their own.
  const std::string invalid = std::string(kInvalidPluginPrefix) + "ERROR: ";
  const Case cases[] = {
      {"syntax_error.js", invalid + "SyntaxError", ""},
      {"not_an_object.js", invalid + "Error: Plugin must export an object", ""},
      {"throws_at_load.js", invalid + "Error: plugin refused to load", ""},
      {"manifest_not_object.js", kManifestNotObject, ""},
      {"id_with_blanks_and_quotes.js", kInvalidPluginId, ""},
  };
  for (const auto& c : cases) {
    const std::string outcome = parseOutcome(sourceFixture(c.fixture));
    // Compares only the beginning, so the rest of the engine's message may vary. The "!" is the
    // mark parseOutcome puts on failures.
    EXPECT_TRUE(outcome.starts_with("!" + c.expectedPrefix)) << c.fixture << ": " << outcome;
  }
  // The quoted id never ran as code.
  EXPECT_EQ(test::awaitTask(evaluateScript(QStringLiteral("typeof globalThis.pwned"))), QStringLiteral("undefined"));
  // A number given as a string is refused with the field's name, not converted to 5.
  EXPECT_EQ(parseOutcome("module.exports = { manifest: { id: \"p\", priority: \"5\" } };"),
            "!" + wrongManifestFieldText("priority"));
  // A function has no JSON text, so it gets a different message from the manifest that is merely
  // not an object.
  EXPECT_EQ(parseOutcome("module.exports = { manifest: function () {} };"), std::string("!") + kManifestNotJson);
}

TEST(PluginSource, OuterBlanksOfAnIdAreDropped) {
  InstalledPlugin plugin;
  ASSERT_EQ(parseOutcome(sourceFixture("id_with_outer_blanks.js"), &plugin), "ok");
  // The trimmed id is what gets stored. The validation test below shows that validatePlugin also
  // accepts outer blanks, so acceptance alone would not prove the trimming.
  EXPECT_EQ(plugin.manifest.id, "padded.plugin");
}

TEST(PluginSource, AFiveMegabytePluginIsRefused) {
  std::string source = "module.exports = { manifest: { id: \"huge\" } };\n";
  // The filler sits inside a comment, so the source stays valid JavaScript and its size is the
  // only reason to refuse it.
  source += "/*" + std::string(5 * 1024 * 1024, 'x') + "*/";
  EXPECT_EQ(parseOutcome(source), std::string("!") + kPluginSourceTooLarge);
}

TEST(PluginSource, ValidationLimits) {
  struct Case {
    const char* name;
    std::string id;
    std::string source;
    std::string expected;  // empty: passes
  };
  // Four bytes and one character, but two units. After kMaxPluginSourceUnits - 1 letters it makes
  // the total one over the limit, whereas counting characters would land exactly on it and pass.
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 code units
  const Case cases[] = {
      {"80 allowed characters", std::string(80, 'a'), "", ""},
      {"81 characters", std::string(81, 'a'), "", kInvalidPluginId},
      {"empty id", "", "", kInvalidPluginId},
      {"inner space", "a b", "", kInvalidPluginId},
      {"quote", "a\"b", "", kInvalidPluginId},
      {"outer blanks pass", " a.b_c-d ", "", ""},
      {"source at the limit", "ok", std::string(kMaxPluginSourceUnits, 'x'), ""},
      {"source one unit over", "ok", std::string(kMaxPluginSourceUnits + 1, 'x'), kPluginSourceTooLarge},
      {"surrogate pairs count twice", "ok", std::string(kMaxPluginSourceUnits - 1, 'x') + emoji, kPluginSourceTooLarge},
  };
  for (const auto& c : cases) {
    // Filled in by hand so that validatePlugin sees the id and source exactly as the table gives
    // them, without any parsing first. The id cases use an empty source, which passes, so only the
    // id decides them.
    InstalledPlugin plugin;
    plugin.manifest.id = c.id;
    plugin.mainJs = c.source;
    // Stays empty when nothing is thrown, which matches the table's mark for a pass.
    std::string outcome;
    try {
      validatePlugin(plugin);
    } catch (const AppException& e) {
      outcome = e.sentence();
    }
    EXPECT_EQ(outcome, c.expected) << c.name;
  }
}

TEST(PluginSource, FileReaderLimitsBytes) {
  test::TempSupportDir dir;
  // The file is closed when the lambda returns, so all its bytes are written out before the reader
  // opens the path.
  auto write = [&](const QString& name, qsizetype bytes) {
    QFile file(dir.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    return dir.file(name);
  };
  // The limit is inclusive: exactly kMaxPluginFileBytes is read whole, and one byte more is
  // refused.
  EXPECT_EQ(test::awaitTask(readPluginFile(write("limit.js", kMaxPluginFileBytes))).size(),
            static_cast<size_t>(kMaxPluginFileBytes));
  // A try block instead of EXPECT_THROW, because the sentence must be checked as well as the type.
  // FAIL covers the case where nothing is thrown.
  try {
    test::awaitTask(readPluginFile(write("over.js", kMaxPluginFileBytes + 1)));
    FAIL();
  } catch (const AppException& e) {
    EXPECT_EQ(e.sentence(), kPluginFileTooLarge);
  }
  EXPECT_THROW(test::awaitTask(readPluginFile(dir.file("missing.js"))), AppException);
}

TEST(PluginModuleContract, TailValuesArriveAsLiteralsAfterTheSource) {
  // seenAtTop is read while the module's top level runs, before the tail gives request a value, so
  // it holds "undefined"; describe is called from the tail and does see it. The last line has no
  // line break, so the assembled script must add one or the comment would swallow the tail.
  const QString source = QStringLiteral(
      "var seenAtTop = typeof request;\n"
      "exports.describe = function () { return request.name + '|' + seenAtTop; };\n"
      "// a trailing comment without a line break");
  // The name would end its own string literal and run a throw if it were pasted in unescaped. It
  // has to come back as plain text.
  const QString tail = jsonVarStatements({{"request", Json{{"name", "x\"); throw 1; //"}}}}) +
                       QStringLiteral("JSON.stringify(module.exports.describe());");
  const QString result = test::awaitTask(evaluateScript(assemblePluginScript(source, tail)));
  // JSON.stringify adds the outer quotes and the backslash before the inner one; the part after
  // the bar is seenAtTop.
  EXPECT_EQ(result, QStringLiteral("\"x\\\"); throw 1; //|undefined\""));
  // Outer blanks are dropped and the quote becomes an underscore, so the id cannot break the URL.
  EXPECT_EQ(pluginSourceUrl(" a\"b "), QStringLiteral("korvane-plugin://a_b"));
}
