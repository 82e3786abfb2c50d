// What one large value in the plugin data costs everything after it. A trivial beforeRequest hook runs
// through the whole before-request step, and a trivial plugin command runs through the host's command
// router as a plugin timer runs it, each with 20 MB of plugin data made either of one 20 MB value or of
// 20,000 entries of 1 KB, or holding a 5 MB process output in a plugin's result slot (its last result and
// its result key, as a platform run leaves them); beside each, the same with a few small entries is the
// baseline. Each case
// reports its median time, the longest time the UI thread went without serving its event loop during
// the step (a stall), and the goals: at most 20 ms more than the baseline and no stall over 50 ms.
#include "bench/bench_main.h"
#include "commands/command_router.h"
#include "commands/host_command_context.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/request_hooks.h"
#include "workspace/workspace_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace korvane;

constexpr std::size_t kLargeBytes = 20u * 1024 * 1024;

enum class DataShape { Small, OneValue, ManyEntries, ResultSlot };

constexpr std::size_t kResultSlotBytes = 5u * 1024 * 1024;

// A process run's output of many lines, as a platform run writes it into the calling plugin's slot.
Json processRunResultSlot() {
  std::string output;
  output.reserve(kResultSlotBytes + 64);
  for (int line = 0; output.size() < kResultSlotBytes; ++line)
    output += "line " + std::to_string(line) + ": \"status\" ok\tchecked " + std::string(40, 'o') + "\n";
  const Json envelope{{"ok", true},        {"operation", "processRun"}, {"exitCode", 0},
                      {"stdout", output},  {"stderr", ""},              {"updatedAt", "2026-01-01T00:00:00.000000Z"}};
  return Json{{"processRun", envelope},
              {"platformStatus", "Platform processRun completed."},
              {"lastPlatformResult", envelope},
              {"updatedAt", "2026-01-01T00:00:00.000000Z"}};
}

void fillPluginData(Json& data, DataShape shape) {
  data = Json::object();
  data["token"] = "t-1";
  if (shape == DataShape::OneValue) data["lastResponseBody"] = std::string(kLargeBytes, 'x');
  if (shape == DataShape::ManyEntries) {
    const std::string value(1000, 'v');
    for (std::size_t i = 0; i < kLargeBytes / 1024; ++i) data["entry" + std::to_string(i)] = Json{{"value", value}};
  }
  if (shape == DataShape::ResultSlot) data["platform-apis-test-plugin"] = processRunResultSlot();
}

struct TrivialHookHost {
  explicit TrivialHookHost(DataShape shape) {
    fillPluginData(store.pluginData, shape);
    host = std::make_unique<PluginHost>(store);
    wireHostCommandRouter(*host);
    auto plugin = std::make_shared<InstalledPlugin>();
    plugin->manifest.id = "trivial";
    plugin->manifest.name = "trivial";
    plugin->mainJs =
        "module.exports = { hooks: { beforeRequest: function (ctx) { return ctx.request; } },\n"
        "  transformApp: function (app) { return app; },\n"
        "  commands: { ping: function () { return { ok: true }; } } };";
    host->installedPlugins().push_back(plugin);
    request.id = "bench";
    request.method = "GET";
    request.url = "http://127.0.0.1:1/api";
  }
  ~TrivialHookHost() { host->disposePluginHost(); }

  WorkspaceStore store;
  std::unique_ptr<PluginHost> host;
  RequestRecord request;
};

// The longest gap between ticks of a 1 ms timer on the UI thread while it runs.
class StallMeter {
 public:
  StallMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
  }
  void start() {
    clock_.start();
    timer_.start(1);
  }
  void stop() {
    longest_ = std::max(longest_, clock_.elapsed());
    timer_.stop();
  }
  qint64 longest() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// The time one run adds over the same run with small plugin data: the small case of each kind runs
// first and leaves its mean, and the larger cases report theirs less that mean as "added_ms".
class AddedTime {
 public:
  explicit AddedTime(double& smallMean) : smallMean_(smallMean) {}
  void start() { clock_.start(); }
  void stop() {
    total_ += clock_.nsecsElapsed() / 1e6;
    ++runs_;
  }
  void report(benchmark::State& state, DataShape shape) {
    const double mean = runs_ ? total_ / runs_ : 0;
    if (shape == DataShape::Small) {
      smallMean_ = mean;
      state.counters["added_ms"] = 0;
    } else if (smallMean_ >= 0) state.counters["added_ms"] = std::max(0.0, mean - smallMean_);
    state.counters["goal_added_ms"] = 20;
  }

 private:
  double& smallMean_;
  QElapsedTimer clock_;
  double total_ = 0;
  int runs_ = 0;
};

// The small-data means of the hook, command and rebuild runs, while none has run yet negative.
double smallHookMean = -1, smallCommandMean = -1, smallRebuildMean = -1;

void runTrivialHook(benchmark::State& state, DataShape shape) {
  TrivialHookHost bench(shape);
  HostSendHooks& hooks = sendHooksFor(*bench.host);
  QCoro::waitFor(hooks.runBeforeRequestHooks(bench.request));  // the worker started
  StallMeter stalls;
  AddedTime added(smallHookMean);
  for (auto _ : state) {
    stalls.start();
    added.start();
    RequestRecord prepared = QCoro::waitFor(hooks.runBeforeRequestHooks(bench.request));
    added.stop();
    stalls.stop();
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["stall_ms"] = static_cast<double>(stalls.longest());
  state.counters["goal_stall_ms"] = 50;
  added.report(state, shape);
}

// A trivial plugin command, as a plugin timer runs it, through the host's wired command router.
void runTrivialCommand(benchmark::State& state, DataShape shape) {
  TrivialHookHost bench(shape);
  QCoro::waitFor(bench.host->registerAllPluginCommands());
  CommandRouter router = commandRouterFor(*bench.host);
  QCoro::waitFor(router.executeCommand("ping"));  // the worker started, the module cached
  StallMeter stalls;
  AddedTime added(smallCommandMean);
  for (auto _ : state) {
    stalls.start();
    added.start();
    Json answer = QCoro::waitFor(router.executeCommand("ping"));
    added.stop();
    stalls.stop();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["stall_ms"] = static_cast<double>(stalls.longest());
  state.counters["goal_stall_ms"] = 50;
  added.report(state, shape);
}

// A full app definition rebuild through the one trivial transform, as every action that changes the
// workspace is followed by.
void runTrivialRebuild(benchmark::State& state, DataShape shape) {
  TrivialHookHost bench(shape);
  QCoro::waitFor(bench.host->rebuildAppDefinition());  // the worker started
  StallMeter stalls;
  AddedTime added(smallRebuildMean);
  for (auto _ : state) {
    stalls.start();
    added.start();
    QCoro::waitFor(bench.host->rebuildAppDefinition());
    added.stop();
    stalls.stop();
  }
  state.counters["stall_ms"] = static_cast<double>(stalls.longest());
  state.counters["goal_stall_ms"] = 50;
  added.report(state, shape);
}

void BM_TrivialRebuildSmallData(benchmark::State& state) { runTrivialRebuild(state, DataShape::Small); }
BENCHMARK(BM_TrivialRebuildSmallData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_TrivialRebuildWith20MbOfEntries(benchmark::State& state) { runTrivialRebuild(state, DataShape::ManyEntries); }
BENCHMARK(BM_TrivialRebuildWith20MbOfEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TrivialRebuildWith5MbProcessResult(benchmark::State& state) { runTrivialRebuild(state, DataShape::ResultSlot); }
BENCHMARK(BM_TrivialRebuildWith5MbProcessResult)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TrivialCommandSmallData(benchmark::State& state) { runTrivialCommand(state, DataShape::Small); }
BENCHMARK(BM_TrivialCommandSmallData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_TrivialCommandWith20MbValue(benchmark::State& state) { runTrivialCommand(state, DataShape::OneValue); }
BENCHMARK(BM_TrivialCommandWith20MbValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TrivialCommandWith20MbOfEntries(benchmark::State& state) { runTrivialCommand(state, DataShape::ManyEntries); }
BENCHMARK(BM_TrivialCommandWith20MbOfEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TrivialCommandWith5MbProcessResult(benchmark::State& state) { runTrivialCommand(state, DataShape::ResultSlot); }
BENCHMARK(BM_TrivialCommandWith5MbProcessResult)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TrivialHookSmallData(benchmark::State& state) { runTrivialHook(state, DataShape::Small); }
BENCHMARK(BM_TrivialHookSmallData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_TrivialHookWith20MbValue(benchmark::State& state) { runTrivialHook(state, DataShape::OneValue); }
BENCHMARK(BM_TrivialHookWith20MbValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TrivialHookWith20MbOfEntries(benchmark::State& state) { runTrivialHook(state, DataShape::ManyEntries); }
BENCHMARK(BM_TrivialHookWith20MbOfEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TrivialHookWith5MbProcessResult(benchmark::State& state) { runTrivialHook(state, DataShape::ResultSlot); }
BENCHMARK(BM_TrivialHookWith5MbProcessResult)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The resident size after a 20 MB value went through hooks and commands and was overwritten with a
// small one, against the size before it came: the goal is to be back within 20% of it.
void BM_ResidentAfterOverwritingA20MbValue(benchmark::State& state) {
  TrivialHookHost bench(DataShape::Small);
  HostSendHooks& hooks = sendHooksFor(*bench.host);
  QCoro::waitFor(bench.host->registerAllPluginCommands());
  CommandRouter router = commandRouterFor(*bench.host);
  const auto useData = [&] {
    for (int i = 0; i < 3; ++i) {
      QCoro::waitFor(hooks.runBeforeRequestHooks(bench.request));
      QCoro::waitFor(router.executeCommand("ping"));
    }
  };
  useData();
  double before = 0, after = 0;
  for (auto _ : state) {
    before = residentMb();
    bench.store.pluginData["lastResponseBody"] = std::string(kLargeBytes, 'x');
    useData();
    bench.store.pluginData["lastResponseBody"] = "small";
    useData();
    after = residentMb();
  }
  state.counters["rss_before_mb"] = before;
  state.counters["rss_after_mb"] = after;
  state.counters["goal_rss_after_mb"] = 1.2 * before;
}
BENCHMARK(BM_ResidentAfterOverwritingA20MbValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
