// Peak memory of a full app definition rebuild on the real plugin worker when the workspace holds
// large values: a 10 MB text in the plugin data, a 50 MB state (collections), and a transform that adds
// a 50 MB text node. Each case reports the peak resident size it added over the process's size before
// it (VmHWM, reset between cases) against the goal: less than four times the size of the large data.
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_host.h"
#include "workspace/workspace_store.h"
#include "tests/plugins/rebuild_fake_host.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <string>

namespace {

using namespace korvane;

double statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size()));
  return 0;
}

// Lets the peak resident size start again from the current size, after handing the heap's free
// memory back, so that a case does not grow into what an earlier case freed.
void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

class LargeStateHost : public test::FakeRebuildHost {
 public:
  Json collections = Json::array();
  Json stateSnapshot() const override {
    Json snapshot = FakeRebuildHost::stateSnapshot();
    snapshot["collections"] = collections;
    return snapshot;
  }
  // As the plugin host keeps it: the definition with its state snapshot and plugin data outside it, shared.
  void publishAppDefinition(Json d) override { publishAppDefinition(std::move(d), {}); }
  void publishAppDefinition(Json d, OutsideHostValues values) override {
    definition = std::move(d);
    outside = std::move(values);
    ++publications;
  }
  void replaceOutsideValues(OutsideHostValues values) override { outside = std::move(values); }
  OutsideHostValues outside;
  // Straight to the shared worker, keeping no copy of the scripts as the test host does.
  QCoro::Task<QString> evaluate(QString code, QString sourceUrl) override {
    return CommandWorker::shared().runOnWorker(std::move(code), std::chrono::milliseconds(60000), std::move(sourceUrl));
  }
  QCoro::Task<QString> evaluateRun(ScriptRun run) override {
    return CommandWorker::shared().runOnWorker(std::move(run), std::chrono::milliseconds(60000));
  }
};

// Collections of requests adding up to about `bytes` of JSON text.
Json largeCollections(std::size_t bytes) {
  Json collections = Json::array();
  Json requests = Json::array();
  const std::string body(1000, 'b');
  for (std::size_t total = 0, i = 0; total < bytes; ++i) {
    Json request{{"id", "r" + std::to_string(i)}, {"name", "Request " + std::to_string(i)}, {"method", "POST"},
                 {"url", "https://example.test/items/" + std::to_string(i)},
                 {"headers", Json::array({Json{{"key", "Accept"}, {"value", "application/json"}}})},
                 {"body", body}};
    total += dumpCompact(request).size();
    requests.push_back(std::move(request));
  }
  collections.push_back(Json{{"id", "c1"}, {"name", "Large"}, {"requests", std::move(requests)}});
  return collections;
}

void addBuiltIns(test::FakeRebuildHost& host) {
  for (const char* name : {"request-tabs-plugin", "core-request-composer", "curl-import-plugin",
                           "collection-export-hierarchy-plugin", "live-theme-colour-picker-plugin"}) {
    host.plugins.push_back(test::pluginFromSource(name, test::builtInPluginSource(QString::fromLatin1(name) + ".js")));
  }
}

// One rebuild per iteration; reports the peak added and the time of the first rebuild.
void measure(benchmark::State& state, LargeStateHost& host, double dataBytes) {
  QCoro::waitFor(CommandWorker::shared().startWorker());
  AppDefinitionRebuild rebuild(host);
  resetPeak();
  const double baseKb = statusKb("VmRSS");
  QElapsedTimer first;
  first.start();
  QCoro::waitFor(rebuild.rebuildAppDefinition());
  state.counters["firstRebuildMs"] = static_cast<double>(first.elapsed());
  for (auto _ : state) QCoro::waitFor(rebuild.rebuildAppDefinition());
  const double peakAddedMb = (statusKb("VmHWM") - baseKb) / 1024.0;
  const double dataMb = dataBytes / (1024.0 * 1024.0);
  state.counters["peakAddedMB"] = peakAddedMb;
  state.counters["goal_peakAddedMB"] = 4 * dataMb;
  state.counters["withinGoal"] = peakAddedMb < 4 * dataMb ? 1 : 0;
  state.counters["published"] = host.publications;
}

void BM_RebuildWith10MbPluginDataValue(benchmark::State& state) {
  LargeStateHost host;
  addBuiltIns(host);
  const std::size_t size = 10 * 1024 * 1024;
  host.data = Json{{"lastResponseBody", std::string(size, 'x')}};
  measure(state, host, static_cast<double>(size));
}
BENCHMARK(BM_RebuildWith10MbPluginDataValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RebuildWith50MbState(benchmark::State& state) {
  LargeStateHost host;
  addBuiltIns(host);
  host.collections = largeCollections(50u * 1024 * 1024);
  measure(state, host, static_cast<double>(dumpCompact(host.collections).size()));
}
BENCHMARK(BM_RebuildWith50MbState)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RebuildWithA50MbTextNode(benchmark::State& state) {
  LargeStateHost host;
  addBuiltIns(host);
  host.plugins.push_back(test::pluginFromSource(
      "big-text", "module.exports = { transformApp: function (app, api) {"
                  " api.ui.append(app, 'mainPanel', { type: 'text', id: 'big', value: 'y'.repeat(50 * 1024 * 1024) });"
                  " return app; } };"));
  measure(state, host, 50.0 * 1024 * 1024);
}
BENCHMARK(BM_RebuildWithA50MbTextNode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The real host reading a 50 MB state from the store's records, with no plugin installed: what the
// host itself spends on the pass's state snapshot.
void BM_HostRebuildWith50MbStoreState(benchmark::State& state) {
  WorkspaceStore store;
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = "c1";
  collection->name = "Large";
  const std::string body(1000, 'b');
  for (std::size_t total = 0, i = 0; total < 50u * 1024 * 1024; ++i) {
    auto request = std::make_shared<RequestRecord>();
    request->id = "r" + std::to_string(i);
    request->name = "Request " + std::to_string(i);
    request->method = "POST";
    request->url = "https://example.test/items/" + std::to_string(i);
    request->headers = Json{{"Accept", "application/json"}};
    request->body = body;
    total += body.size() + 120;
    collection->requests.push_back(std::move(request));
  }
  store.collections.push_back(collection);
  PluginHost host(store);
  resetPeak();
  const double baseKb = statusKb("VmRSS");
  for (auto _ : state) QCoro::waitFor(host.rebuildAppDefinition());
  const double peakAddedMb = (statusKb("VmHWM") - baseKb) / 1024.0;
  state.counters["peakAddedMB"] = peakAddedMb;
  state.counters["goal_peakAddedMB"] = 4 * 50.0;
  state.counters["withinGoal"] = peakAddedMb < 4 * 50.0 ? 1 : 0;
}
BENCHMARK(BM_HostRebuildWith50MbStoreState)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A transform refused on every rebuild for answering a 50 MB definition, as a plugin timer would
// rebuild once a second: the resident size after ten such rebuilds against the size before the
// first. The goal is to stay within 20% of it.
void BM_ResidentAfterRepeatedRefused50MbTransform(benchmark::State& state) {
  LargeStateHost host;
  addBuiltIns(host);
  host.plugins.push_back(test::pluginFromSource(
      "big-refused", "module.exports = { transformApp: function (app, api) {"
                     " api.ui.append(app, 'mainPanel', { type: 'text', id: 'big', value: 'z'.repeat(50 * 1024 * 1024) });"
                     " return app; } };"));
  QCoro::waitFor(CommandWorker::shared().startWorker());
  AppDefinitionRebuild rebuild(host);
  QCoro::waitFor(rebuild.rebuildAppDefinition());
  const double beforeMb = statusKb("VmRSS") / 1024.0;
  for (auto _ : state)
    for (int i = 0; i < 10; ++i) QCoro::waitFor(rebuild.rebuildAppDefinition());
  const double afterMb = statusKb("VmRSS") / 1024.0;
  state.counters["rss_before_mb"] = beforeMb;
  state.counters["rss_after_mb"] = afterMb;
  state.counters["goal_rss_after_mb"] = 1.2 * beforeMb;
}
BENCHMARK(BM_ResidentAfterRepeatedRefused50MbTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
