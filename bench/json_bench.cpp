// Writing a large plugin data map (5,000 entries) as compact JSON. Goal: under 10 ms.
#include "core/json.h"

#include <benchmark/benchmark.h>

static void BM_DumpCompact(benchmark::State& state) {
  state.counters["goal_ms"] = 10;
  korvane::Json doc = korvane::Json::object();
  for (int i = 0; i < 5000; ++i) doc["k" + std::to_string(i)] = {{"n", i * 0.5}, {"t", "value"}};
  for (auto _ : state) benchmark::DoNotOptimize(korvane::dumpCompact(doc));
}
BENCHMARK(BM_DumpCompact);
BENCHMARK_MAIN();
