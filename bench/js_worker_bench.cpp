// A trivial plugin command round trip through the worker: send, evaluate, parse the JSON answer and
// resume the awaiting task on the UI thread. Goal: median under 1 ms.
#include "core/json.h"
#include "plugins/js_worker.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

using namespace korvane;

static void BM_TrivialCommandRoundTrip(benchmark::State& state) {
  state.counters["goal_ms"] = 1;
  auto& worker = CommandWorker::shared();
  const QString script = QStringLiteral("JSON.stringify({ __action: 'showMessage', message: 'ok' })");
  QCoro::waitFor(worker.startWorker());
  for (auto _ : state) {
    const QString text = QCoro::waitFor(evaluateScript(script));
    auto parsed = parseJson(text.toStdString());
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_TrivialCommandRoundTrip)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
