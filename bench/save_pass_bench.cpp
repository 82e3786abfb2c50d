// One save pass of a large workspace: the document encoded on the UI thread (what a burst of edits
// costs the UI before the write moves to the worker), and the whole pass with the file write.
#include "workspace/app_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void fill(korvane::WorkspaceStore& store) {
  for (int c = 0; c < 20; ++c) {
    auto collection = korvane::newDefaultCollection();
    for (int r = 0; r < 100; ++r) {
      auto request = korvane::newDefaultRequest();
      request->url = "https://api.example.test/items/" + std::to_string(r);
      request->headers = {{"Accept", "application/json"}, {"X-Trace", std::to_string(r)}};
      request->body = std::string(400, 'b');
      collection->requests.push_back(request);
    }
    store.collections.push_back(collection);
  }
  for (int i = 0; i < 2000; ++i) store.pluginData["entry" + std::to_string(i)] = {{"n", i}, {"t", "value"}};
}

void BM_EncodeAppState(benchmark::State& state) {
  korvane::WorkspaceStore store;
  fill(store);
  for (auto _ : state) {
    korvane::Json snapshot = korvane::persistablePluginData(store);
    benchmark::DoNotOptimize(korvane::dumpCompact(korvane::exportAppState(store, &snapshot)));
  }
}
BENCHMARK(BM_EncodeAppState)->Unit(benchmark::kMillisecond);

void BM_SavePassNow(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("KORVANE_SUPPORT_DIR", dir.path().toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
  korvane::WorkspaceStore store;
  fill(store);
  for (auto _ : state) {
    korvane::scheduleSave(store, std::chrono::hours(1));
    korvane::flushPendingSave(store);
  }
}
BENCHMARK(BM_SavePassNow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Korvane");
  QCoreApplication::setApplicationName("Korvane");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
