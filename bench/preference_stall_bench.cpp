// What the UI thread suffers while the preference store is written, with a workspace of 5,000
// requests (about 52 MB) whose last save left its full mirror in the store:
//
// - BM_PluginToggleLongestUiStall: a plugin switched off or on, as the plugin list does (the plugin
//   store and its preference mirror written, the app definition rebuilt);
// - BM_WorkspaceSaveLongestUiStall: a save of the workspace after one plugin data entry changed (the
//   state file and both mirrors);
// - BM_SmallPreferenceWrite: one small key written and synced, which must cost what it holds, not
//   what the store holds.
//
// The stall is the largest gap between ticks of a 5 ms timer on the UI thread. Goals: no stall over
// 100 ms; a small write under 10 ms.
#include "bench/bench_main.h"
#include "bench/stall_meter.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_startup.h"
#include "plugins/plugin_install_service.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

using namespace korvane;

void fillLargeWorkspace(WorkspaceStore& store) {
  const std::string body(10200, 'b');
  for (int c = 0; c < 4; ++c) {
    auto collection = newDefaultCollection();
    collection->id = "c" + std::to_string(c);
    for (int r = 0; r < 1250; ++r) {
      auto request = newDefaultRequest();
      request->id = "req-" + std::to_string(c) + "-" + std::to_string(r);
      request->url = "https://api.example.test/items/" + std::to_string(r);
      request->headers = {{"Accept", "application/json"}, {"X-Trace", std::to_string(r)}};
      request->body = body;
      collection->requests.push_back(request);
    }
    store.collections.push_back(collection);
  }
  store.activeCollection = store.collections[0];
}

// Runs `work` to its end while the stall meter watches the UI thread; the longest stall in ms.
qint64 longestStallDuring(QCoro::Task<> work) {
  bench::StallMeter meter;
  meter.start();
  QCoro::waitFor(std::move(work));
  return meter.stop();
}

// The large workspace saved once, so the store holds its mirrors, and a started host with plugins.
struct SavedLargeWorkspace {
  SavedLargeWorkspace() {
    fillLargeWorkspace(store);
    QCoro::waitFor(saveNow(store));
    host = new PluginHost(store);
    for (int i = 0; i < 3; ++i) {
      auto plugin = std::make_shared<InstalledPlugin>();
      plugin->manifest.id = "bench.plugin" + std::to_string(i);
      plugin->manifest.name = plugin->manifest.id;
      plugin->mainJs = "module.exports = { transformApp: function (app) { return app; } };";
      plugin->enabled = true;
      host->installedPlugins().push_back(plugin);
    }
    QCoro::waitFor(host->savePlugins());
    // Started: the host has built its definition once, as the program's start does before any toggle.
    QCoro::waitFor(host->rebuildAppDefinition());
  }
  ~SavedLargeWorkspace() {
    host->disposePluginHost();
    delete host;
  }

  WorkspaceStore store;
  PluginHost* host = nullptr;
};

void reportStalls(benchmark::State& state, qint64 worst) {
  state.counters["worst_stall_ms"] = static_cast<double>(worst);
  state.counters["goal_worst_stall_ms"] = 100;
}

void BM_PluginToggleLongestUiStall(benchmark::State& state) {
  SavedLargeWorkspace bench;
  qint64 worst = 0;
  for (auto _ : state) {
    const qint64 stall = longestStallDuring(pluginInstallsFor(*bench.host).togglePluginEnabled("bench.plugin1"));
    worst = std::max(worst, stall);
    state.SetIterationTime(static_cast<double>(stall) / 1000.0);
  }
  reportStalls(state, worst);
}
BENCHMARK(BM_PluginToggleLongestUiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WorkspaceSaveLongestUiStall(benchmark::State& state) {
  SavedLargeWorkspace bench;
  qint64 worst = 0;
  int tick = 0;
  for (auto _ : state) {
    bench.store.pluginData["touched"] = ++tick;
    const qint64 stall = longestStallDuring(saveNow(bench.store));
    worst = std::max(worst, stall);
    state.SetIterationTime(static_cast<double>(stall) / 1000.0);
  }
  reportStalls(state, worst);
}
BENCHMARK(BM_WorkspaceSaveLongestUiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SmallPreferenceWrite(benchmark::State& state) {
  state.counters["goal_ms"] = 10;
  SavedLargeWorkspace bench;
  int tick = 0;
  for (auto _ : state) {
    Preferences preferences;
    preferences.setValue(profilePreferenceKey(QStringLiteral("bench_small")), ++tick);
    preferences.sync();
  }
}
BENCHMARK(BM_SmallPreferenceWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
