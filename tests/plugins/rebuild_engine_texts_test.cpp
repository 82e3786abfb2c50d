// Large texts of a rebuild pass reach the engine without a whole copy made first: long strings are
// read from the pass's own values, large collections are written piece by piece where the engine
// takes them. What arrives must be the same text, and the pass must not give its values away while
// something may still read them.
#include "plugins/app_definition_rebuild.h"
#include "plugins/js_engine.h"
#include "plugins/transform_script.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvane {
namespace {

using test::FakeRebuildHost;
using test::pluginFromSource;

const ScriptText* named(const std::vector<ScriptText>& texts, const char* name) {
  for (const ScriptText& text : texts)
    if (text.name == QLatin1String(name)) return &text;
  return nullptr;
}

// Collections whose JSON text is well over a megabyte, with characters of every UTF-8 length.
Json largeCollections() {
  Json requests = Json::array();
  for (int i = 0; i < 900; ++i)
    requests.push_back(Json{{"id", "r" + std::to_string(i)}, {"body", std::string(1200, 'b') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}});
  return Json::array({Json{{"id", "c1"}, {"requests", std::move(requests)}}});
}

// A text written in parts of whatever sizes the writer likes arrives as the one text, whichever
// part or piece boundary falls inside a character.
TEST(RebuildEngineTexts, WrittenTextsArriveWhole) {
  std::string text = "a";
  while (text.size() < (700u << 10)) text += "\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xACz";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> parts;  // sizes, repeated until the text is written
  };
  const Case cases[] = {
      {"one part", text, {text.size()}},
      {"bytes one at a time then large parts", text, {1, 1, 1, 300000}},
      {"odd sizes", text, {7, 65537, 3}},
      {"short", std::string("{\"a\":\"\xC3\xA9\"}"), {2}},
      {"empty", std::string(), {1}},
      {"holding a NUL", std::string("a\0b", 3), {1}},
  };
  for (const Case& c : cases) {
    JsContext context;
    context.setGlobalText(QStringLiteral("handed"), [&c](const std::function<void(std::string_view)>& out) {
      std::size_t at = 0;
      for (std::size_t i = 0; at < c.text.size(); ++i) {
        const std::size_t size = std::min(c.parts[i % c.parts.size()], c.text.size() - at);
        out(std::string_view(c.text).substr(at, size));
        at += size;
      }
    });
    const QString expected = QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
    EXPECT_EQ(context.evaluate(QStringLiteral("typeof handed")), QStringLiteral("string")) << c.name;
    EXPECT_EQ(context.evaluate(QStringLiteral("handed")), expected) << c.name;
  }
}

TEST(RebuildEngineTexts, ASharedPassLendsItsLargeValuesAndKeepsThemWhileLent) {
  const std::string longText(std::size_t{1} << 17, 'l');
  const Json collections = largeCollections();
  auto pass = std::make_shared<TransformPassInputs>(Json{{"short", "s"}}, Json::object(),
                                                    Json{{"collections", collections}, {"long", longText}});
  std::vector<ScriptText> texts = pass->texts(nullptr);

  const ScriptText* lent = named(texts, "__kvInLong0");
  ASSERT_NE(lent, nullptr);
  ASSERT_TRUE(lent->utf8);
  EXPECT_EQ(lent->utf8.get(), pass->sharedStateWithoutPluginData()->at("long").get_ptr<const std::string*>())
      << "read in place";
  EXPECT_EQ(named(texts, "__kvPassCollections"), nullptr) << "the collections are no text handed over";
  std::vector<ScriptText> onRead = pass->textsOnRead();
  const ScriptText* written = named(onRead, "__kvPassCollections");
  ASSERT_NE(written, nullptr);
  EXPECT_FALSE(written->utf8) << "written by the engine's side, only when read";
  EXPECT_EQ(written->wholeText(), dumpCompact(collections));

  // While the texts are held (a script that ran out of time may still be reading them), what is taken
  // is a copy and the lent values stay whole.
  const Json stateWhileLent = pass->takeState();
  EXPECT_EQ(*lent->utf8, longText);
  EXPECT_EQ(written->wholeText(), dumpCompact(collections));
  EXPECT_EQ(stateWhileLent["collections"], collections);
  EXPECT_EQ(stateWhileLent["long"], longText);

  texts.clear();
  onRead.clear();
  const Json taken = pass->takeStateWithoutPluginData();
  EXPECT_EQ(taken["collections"], collections);
  EXPECT_EQ(taken["long"], longText);
  EXPECT_EQ(pass->takeStateWithoutPluginData(), Json::object()) << "taken once nothing reads it";

  // A pass on its own (no shared owner) hands copies.
  const TransformPassInputs alone(Json::object(), Json::object(), Json{{"collections", collections}, {"long", longText}});
  const std::vector<ScriptText> copies = alone.texts(nullptr);
  ASSERT_NE(named(copies, "__kvInLong0"), nullptr);
  EXPECT_NE(named(copies, "__kvInLong0")->utf8.get(),
            alone.sharedStateWithoutPluginData()->at("long").get_ptr<const std::string*>());
  const std::vector<ScriptText> collectionCopies = alone.textsOnRead();
  ASSERT_NE(named(collectionCopies, "__kvPassCollections"), nullptr);
  EXPECT_EQ(*named(collectionCopies, "__kvPassCollections")->utf8, dumpCompact(collections));
}

// Written where the engine takes it, a large snapshot's collections still read as the host's.
TEST(RebuildEngineTexts, TransformsReadLargeCollectionsWrittenPieceByPiece) {
  class Host : public FakeRebuildHost {
   public:
    Json stateSnapshot() const override {
      Json snapshot = FakeRebuildHost::stateSnapshot();
      snapshot["collections"] = largeCollections();
      return snapshot;
    }
  } host;
  setTestEnvironment(true);
  AppDefinitionRebuild rebuilder{host};
  host.plugins = {pluginFromSource(
      "reads", "module.exports = { transformApp: function (ctx) {"
               "  var r = ctx.state.collections[0].requests;"
               "  ctx.app.seen = { count: r.length, last: r[r.length - 1].id, tail: r[450].body.slice(-4),"
               "                   text: JSON.stringify(ctx.state.collections).length };"
               "  return ctx.app; } };")};
  test::LogCapture log;
  test::waitForTask(rebuilder.rebuildAppDefinition());
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join("\n").toStdString();
  const Json def = appDefinitionForPlugins(host.definition);
  const std::string text = dumpCompact(largeCollections());
  EXPECT_EQ(def["seen"], (Json{{"count", 900},
                               {"last", "r899"},
                               {"tail", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                               {"text", QString::fromStdString(text).size()}}));
  EXPECT_EQ(def["state"]["collections"], largeCollections());
  setTestEnvironment(false);
}

}  // namespace
}  // namespace korvane
