// A long string of the pass's values stays in the worker's context between passes and does not cross
// again while it is handed over unchanged; a changed one must never read as the kept one.
#include "plugins/app_definition_rebuild.h"
#include "plugins/js_engine.h"
#include "plugins/js_worker.h"
#include "plugins/transform_script.h"
#include "rebuild_fake_host.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLong = std::size_t{1} << 17;

std::string longText(char fill, char last) {
  std::string text(kLong, fill);
  text.back() = last;
  return text;
}

ScriptText plainText(const char* name, std::string text) {
  ScriptText plain;
  plain.name = QLatin1String(name);
  plain.utf8 = std::make_shared<const std::string>(std::move(text));
  return plain;
}

ScriptText keptText(const char* name, std::string text) {
  ScriptText kept = plainText(name, std::move(text));
  kept.keep = true;
  return kept;
}

// Length, first and last character of a global text.
QString readGlobal(JsContext& context, const char* name) {
  return context.evaluate(QStringLiteral("var s = %1; s.length + ':' + s[0] + ':' + s[s.length - 1]").arg(QLatin1String(name)));
}

TEST(RebuildKeptTexts, KeptTextIsReusedOnlyForTheSameContentAndLetGoWhenNotHandedOver) {
  JsContext context;
  setScriptTexts(context, {keptText("a", longText('x', 'y')), plainText("b", "small")});
  EXPECT_EQ(readGlobal(context, "a"), QStringLiteral("131072:x:y"));
  EXPECT_EQ(context.keptTextCount(), 1u);

  // The same text again: still read whole, still one kept.
  setScriptTexts(context, {keptText("a", longText('x', 'y'))});
  EXPECT_EQ(readGlobal(context, "a"), QStringLiteral("131072:x:y"));
  EXPECT_EQ(context.keptTextCount(), 1u);

  // The same length with other characters is another text, and the old one is let go.
  setScriptTexts(context, {keptText("a", longText('x', 'z'))});
  EXPECT_EQ(readGlobal(context, "a"), QStringLiteral("131072:x:z"));
  EXPECT_EQ(context.keptTextCount(), 1u);

  // Under another global name the kept text reads the same.
  setScriptTexts(context, {keptText("c", longText('x', 'z'))});
  EXPECT_EQ(readGlobal(context, "c"), QStringLiteral("131072:x:z"));

  // A run with no texts leaves what is kept; one whose texts are not kept lets it go.
  setScriptTexts(context, {});
  EXPECT_EQ(context.keptTextCount(), 1u);
  setScriptTexts(context, {plainText("b", "other")});
  EXPECT_EQ(context.keptTextCount(), 0u);
}

// The host the memory benchmark uses: every script on the shared worker, whose context outlives the passes.
class WorkerHost : public test::FakeRebuildHost {
 public:
  QCoro::Task<QString> evaluate(QString code, QString sourceUrl) override {
    return CommandWorker::shared().runOnWorker(std::move(code), std::chrono::milliseconds(20000), std::move(sourceUrl));
  }
  QCoro::Task<QString> evaluateRun(ScriptRun run) override {
    return CommandWorker::shared().runOnWorker(std::move(run), std::chrono::milliseconds(20000));
  }
};

// Rebuilds on one context: each sees the long plugin data value as it is at that rebuild, whether it
// stayed, changed in place (same length) or went.
TEST(RebuildKeptTexts, EveryRebuildOnTheWorkerSeesTheLongValueAsItIsNow) {
  WorkerHost host;
  host.plugins.push_back(test::pluginFromSource(
      "reader", "module.exports = { transformApp: function (app, api) {"
                " var s = app.pluginData.big;"
                " app.seen = typeof s === 'string' ? s.length + ':' + s[0] + ':' + s[s.length - 1] : String(s);"
                " app.stateSeen = typeof app.state.pluginData.big === 'string' ? app.state.pluginData.big.slice(-1) : '-';"
                " return app; } };"));
  AppDefinitionRebuild rebuild(host);
  struct Step {
    const char* name;
    Json big;
    const char* seen;
    const char* stateSeen;
  };
  const Step steps[] = {
      {"first", longText('a', 'b'), "131072:a:b", "b"},
      {"unchanged", longText('a', 'b'), "131072:a:b", "b"},
      {"changed in place", longText('a', 'c'), "131072:a:c", "c"},
      {"back to the first", longText('a', 'b'), "131072:a:b", "b"},
      {"short now", "short", "5:s:t", "t"},
  };
  for (const Step& step : steps) {
    host.data = Json{{"big", step.big}};
    test::waitForTask(rebuild.runAppRebuildLoop());
    const Json def = appDefinitionForPlugins(host.definition);
    EXPECT_EQ(textOf(def, "seen"), step.seen) << step.name;
    EXPECT_EQ(textOf(def, "stateSeen"), step.stateSeen) << step.name;
    EXPECT_EQ(def["pluginData"]["big"], step.big) << step.name;
  }
}

// The plugin data's text is kept in the worker's context only: a pass over the same plugin data after
// that context was lost (a restarted worker) writes it again from the data, and the transform reads
// the same values as before, long strings and all.
TEST(RebuildKeptTexts, ARestartedWorkerIsHandedTheUnchangedPluginDataAgain) {
  struct OwnWorkerHost : test::FakeRebuildHost {
    CommandWorker worker;
    QCoro::Task<QString> evaluate(QString code, QString sourceUrl) override {
      return worker.runOnWorker(std::move(code), std::chrono::milliseconds(20000), std::move(sourceUrl));
    }
    QCoro::Task<QString> evaluateRun(ScriptRun run) override {
      return worker.runOnWorker(std::move(run), std::chrono::milliseconds(20000));
    }
  } host;
  host.plugins.push_back(test::pluginFromSource(
      "reader", "module.exports = { transformApp: function (app, api) {"
                " app.seen = JSON.stringify(app.pluginData); return app; } };"));
  AppDefinitionRebuild rebuild(host);
  host.data = Json{{"big", longText('a', 'b')},
                   {"runtimeAppStateTabs", {{"activeId", "t1"}, {"tabs", Json::array({{{"id", "t1"}, {"name", "Tab \u00e9"}}})}}}};
  const auto seenNow = [&] {
    test::waitForTask(rebuild.runAppRebuildLoop());
    const std::optional<Json> seen = parseJson(textOf(appDefinitionForPlugins(host.definition), "seen"));
    return seen.value_or(Json());
  };
  EXPECT_EQ(seenNow(), host.data);
  host.worker.resetWorker();
  EXPECT_EQ(seenNow(), host.data) << "the text written again reads as the one handed over first";
  EXPECT_EQ(seenNow(), host.data) << "and is kept again";
  EXPECT_EQ(host.worker.generationsStarted(), 2);
}

}  // namespace
}  // namespace korvane
