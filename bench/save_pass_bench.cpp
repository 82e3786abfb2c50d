// One save pass of a large workspace, each with new content: the document encoded in full (what a
// pass costs its worker), what the UI thread pays to prepare a pass (copies of the store's parts),
// and the whole pass written at once, file and preference mirror, as the quit flush does. Also the
// same with a 5 MB response held in the response, lastResponseBody, lastResponse and a plugin's copy.
// Goals: the UI thread's share under 16 ms, one frame; the encoding under 100 ms (500 ms with the
// response) and the whole pass under 200 ms (1 s with the response), both off the UI thread.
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

void withLargeResponse(korvane::WorkspaceStore& store) {
  korvane::ResponseRecord response;
  response.statusCode = 200;
  response.body = std::string(5 * 1024 * 1024 - 4096, 'r');
  store.response = response;
  store.pluginData["lastResponseBody"] = response.body;
  store.pluginData["lastResponse"] = korvane::responseToJson(response);
  store.pluginData["viewerCopy"] = {{"response", response.body}};
}

// The workspace of a case: with argument 1 it also holds a 5 MB response four times.
void fillForCase(korvane::WorkspaceStore& store, const benchmark::State& state) {
  fill(store);
  if (state.range(0)) withLargeResponse(store);
}

// Every pass has something new to write: one entry changes.
void touch(korvane::WorkspaceStore& store, int iteration) { store.pluginData["touched"] = iteration; }

void BM_EncodeAppState(benchmark::State& state) {
  state.counters["goal_ms"] = state.range(0) ? 500 : 100;
  korvane::WorkspaceStore store;
  fillForCase(store, state);
  int iteration = 0;
  for (auto _ : state) {
    touch(store, ++iteration);
    korvane::Json snapshot = korvane::persistablePluginData(store);
    benchmark::DoNotOptimize(korvane::dumpCompact(korvane::exportAppState(store, &snapshot)));
  }
}
BENCHMARK(BM_EncodeAppState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The UI thread's share of a pass: the store's parts copied for the worker.
void BM_PreparePassOnUiThread(benchmark::State& state) {
  state.counters["goal_ms"] = 16;
  korvane::WorkspaceStore store;
  fillForCase(store, state);
  int iteration = 0;
  for (auto _ : state) {
    touch(store, ++iteration);
    benchmark::DoNotOptimize(korvane::appStateParts(store, korvane::persistablePluginData(store)));
  }
}
BENCHMARK(BM_PreparePassOnUiThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SavePassNow(benchmark::State& state) {
  state.counters["goal_ms"] = state.range(0) ? 1000 : 200;
  QTemporaryDir dir;
  qputenv("KORVANE_SUPPORT_DIR", dir.path().toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
  korvane::WorkspaceStore store;
  fillForCase(store, state);
  int iteration = 0;
  for (auto _ : state) {
    touch(store, ++iteration);
    korvane::scheduleSave(store, std::chrono::hours(1));
    korvane::flushPendingSave(store);
  }
}
BENCHMARK(BM_SavePassNow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Korvane");
  QCoreApplication::setApplicationName("Korvane");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
