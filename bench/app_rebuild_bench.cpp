// A full app definition rebuild with the built-in plugins enabled and a definition of about 2,000
// nodes, on the real plugin worker. Goal: under 50 ms per rebuild.
#include "plugins/app_definition_rebuild.h"
#include "tests/plugins/rebuild_fake_host.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

namespace {

using namespace korvane;

// Adds a grid of 2,000 nodes to the main panel, as a large plugin UI would.
const char* kLargeUiPlugin = R"JS(
module.exports = {
  manifest: { id: 'large-ui', name: 'Large UI', priority: 1 },
  transformApp: function (app, api) {
    var cards = [];
    for (var i = 0; i < 400; i++) {
      cards.push({ type: 'card', id: 'card' + i, children: [
        { type: 'text', id: 'title' + i, value: 'Card ' + i, fontSize: 14 },
        { type: 'input', id: 'input' + i, bind: 'pluginData.large.v' + i, label: 'Value ' + i },
        { type: 'row', id: 'row' + i, children: [
          { type: 'button', id: 'button' + i, text: 'Run', command: 'large.run', payload: { index: i } }
        ] }
      ] });
    }
    api.ui.append(app, 'mainPanel', { type: 'column', id: 'largeColumn', children: cards });
    return app;
  }
};
)JS";

// Scripts go to the shared worker as the plugin host sends them.
class WorkerHost : public test::FakeRebuildHost {
 public:
  QCoro::Task<QString> evaluate(QString code, QString sourceUrl) override {
    return CommandWorker::shared().runOnWorker(std::move(code), std::chrono::milliseconds(8000), std::move(sourceUrl));
  }
  QCoro::Task<QString> evaluateRun(ScriptRun run) override {
    return CommandWorker::shared().runOnWorker(std::move(run), std::chrono::milliseconds(8000));
  }
};

// Runs first and shows a value of the plugin data, so that when the value changes no transform
// answers what it answered the rebuild before.
const char* kTickerPlugin = R"JS(
module.exports = {
  manifest: { id: 'ticker', name: 'Ticker', priority: 0 },
  transformApp: function (app, api) {
    api.ui.append(app, 'mainPanel', { type: 'text', id: 'tick', value: 'Tick ' + app.pluginData.tick });
    return app;
  }
};
)JS";

void rebuildWithBuiltIns(benchmark::State& state, Json extraData, bool changing = false) {
  state.counters["goal_ms"] = 50;
  WorkerHost host;
  if (changing) host.plugins.push_back(test::pluginFromSource("ticker", kTickerPlugin));
  host.plugins.push_back(test::pluginFromSource("large-ui", kLargeUiPlugin));
  for (const char* name : {"request-tabs-plugin", "core-request-composer", "curl-import-plugin",
                           "collection-export-hierarchy-plugin", "live-theme-colour-picker-plugin"}) {
    host.plugins.push_back(test::pluginFromSource(name, test::builtInPluginSource(QString::fromLatin1(name) + ".js")));
  }
  host.data = Json{{"live-theme-colour-picker-plugin", {{"primary", "#2563eb"}, {"mainPanel", "#ffffff"}}},
                   {"curlImport", {{"inline", true}}}};
  for (auto& [key, value] : extraData.items()) host.data[key] = value;
  AppDefinitionRebuild rebuild(host);
  QCoro::waitFor(rebuild.rebuildAppDefinition());  // starts the worker
  int tick = 0;
  for (auto _ : state) {
    if (changing) host.data["tick"] = ++tick;
    QCoro::waitFor(rebuild.rebuildAppDefinition());
  }
  state.counters["jsonBytes"] = static_cast<double>(dumpCompact(host.definition).size());
}
void BM_RebuildWithBuiltInPlugins(benchmark::State& state) { rebuildWithBuiltIns(state, Json::object()); }
BENCHMARK(BM_RebuildWithBuiltInPlugins)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a 1 MB response body kept in the plugin data, which every transform receives.
void BM_RebuildWithLargePluginData(benchmark::State& state) {
  rebuildWithBuiltIns(state, Json{{"lastResponseBody", std::string(1024 * 1024, 'x')}});
}
BENCHMARK(BM_RebuildWithLargePluginData)->Unit(benchmark::kMillisecond)->UseRealTime();

// The built-in plugins' rebuild where the first transform's answer differs every time, and with it
// every answer after it.
void BM_RebuildWithChangingAnswers(benchmark::State& state) { rebuildWithBuiltIns(state, Json::object(), true); }
BENCHMARK(BM_RebuildWithChangingAnswers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
