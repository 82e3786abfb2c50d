// What the beforeRequest hooks cost a send. Three enabled hook plugins, each changing a header, run
// through the whole before-request step (state snapshot, bus state, script assembly, one worker
// evaluation per hook, answer decoding, the pauses, placeholder replacement); beside it, the same three
// scripts evaluated back to back on the worker, which is the hooks' own script time. The difference is
// what the host adds: the goal is under 5 ms per send. The step without any hook plugin is the
// baseline of a send without hooks.
#include "bench/bench_main.h"
#include "bench/stall_meter.h"
#include "commands/host_command_context.h"
#include "core/resource_text.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/plugin_script.h"
#include "plugins/rebuild_host.h"
#include "plugins/request_hooks.h"
#include "requests/http_variables.h"
#include "workspace/workspace_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;

std::string hookSource(int n) {
  const std::string id = "hook" + std::to_string(n);
  return "module.exports = { manifest: { id: \"" + id + "\", name: \"" + id + "\" },\n"
         "  hooks: { beforeRequest: function (ctx) {\n"
         "    ctx.pm.request.headers.upsert({ key: \"X-" + id + "\", value: \"{{token}}\" });\n"
         "  } } };";
}

// A wired host over a store of 200 plugin data entries, with `hooks` enabled hook plugins.
struct HookedHost {
  explicit HookedHost(int hooks) {
    for (int i = 0; i < 200; ++i) store.pluginData["entry" + std::to_string(i)] = {{"value", i}};
    store.pluginData["token"] = "t-1";
    host = std::make_unique<PluginHost>(store);
    wireHostCommandRouter(*host);
    for (int i = 0; i < hooks; ++i) {
      auto plugin = std::make_shared<InstalledPlugin>();
      plugin->manifest.id = "hook" + std::to_string(i);
      plugin->manifest.name = plugin->manifest.id;
      plugin->mainJs = hookSource(i);
      host->installedPlugins().push_back(plugin);
    }
    request.id = "bench";
    request.method = "POST";
    request.url = "http://127.0.0.1:1/api?token={{token}}";
    request.headers = Json{{"Content-Type", "application/json"}};
    request.body = R"({"a": "{{entry1.value}}"})";
  }
  ~HookedHost() { host->disposePluginHost(); }

  WorkspaceStore store;
  std::unique_ptr<PluginHost> host;
  RequestRecord request;
};

// The hooks' scripts as a run builds them, one per enabled hook plugin.
std::vector<QString> hookScripts(HookedHost& bench) {
  std::vector<QString> scripts;
  for (const auto& plugin : bench.host->sortedPlugins()) {
    const QString values = jsonVarStatements({{"request", requestToJson(bench.request)},
                                              {"state", bench.host->rebuildHost().stateSnapshot()},
                                              {"__pluginBusState", busStateFromPluginData(bench.store.pluginData)}});
    scripts.push_back(assemblePluginScript(QString::fromStdString(plugin->mainJs),
                                           values + resourceText(kBeforeRequestTailResource)));
  }
  return scripts;
}

QCoro::Task<> evaluateAll(std::vector<QString> scripts) {
  for (QString& script : scripts) co_await evaluateScript(std::move(script), pluginSourceUrl("hook"));
}

// Milliseconds per call of `work`, over `runs` calls.
template <typename Work>
double millisecondsEach(int runs, Work work) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < runs; ++i) work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;
}

// The counter hostAddedMs is what the step costs beyond the hooks' own scripts, the figure of the goal.
void runBeforeRequest(benchmark::State& state, int hooks) {
  HookedHost bench(hooks);
  HostSendHooks& sendHooks = sendHooksFor(*bench.host);
  QCoro::waitFor(sendHooks.runBeforeRequestHooks(bench.request));  // the worker started
  QElapsedTimer timer;
  timer.start();
  for (auto _ : state) {
    RequestRecord prepared = QCoro::waitFor(sendHooks.runBeforeRequestHooks(bench.request));
    benchmark::DoNotOptimize(prepared);
  }
  const double stepMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / static_cast<double>(state.iterations());
  const std::vector<QString> scripts = hookScripts(bench);
  const double scriptsMs =
      scripts.empty() ? 0 : millisecondsEach(20, [&scripts] { QCoro::waitFor(evaluateAll(scripts)); });
  state.counters["hostAddedMs"] = stepMs - scriptsMs;
  state.counters["goal_hostAddedMs"] = 5;
}

void BM_BeforeRequestWithoutHooks(benchmark::State& state) { runBeforeRequest(state, 0); }
BENCHMARK(BM_BeforeRequestWithoutHooks)->Unit(benchmark::kMillisecond);

void BM_BeforeRequestThreeHooks(benchmark::State& state) { runBeforeRequest(state, 3); }
BENCHMARK(BM_BeforeRequestThreeHooks)->Unit(benchmark::kMillisecond);

// The three hooks' scripts evaluated back to back on the worker: the hooks' own time, which the
// host's goal leaves out. Goal: under 5 ms for the three, so a send with them stays under 10 ms.
void BM_ThreeHookScriptsAlone(benchmark::State& state) {
  state.counters["goal_ms"] = 5;
  HookedHost bench(3);
  const std::vector<QString> scripts = hookScripts(bench);
  QCoro::waitFor(evaluateAll(scripts));
  for (auto _ : state) QCoro::waitFor(evaluateAll(scripts));
}
BENCHMARK(BM_ThreeHookScriptsAlone)->Unit(benchmark::kMillisecond);

// One trivial hook over a plugin data of 20,000 entries of 1 KB (20 MB), against the same hook over
// the 200 small entries: added_ms is what the large plugin data adds to a send, stall_ms the longest
// time the UI thread went without serving its event loop during the step. Goals: 20 ms and 50 ms.
void BM_TrivialHookWith20000Entries(benchmark::State& state) {
  const auto trivialHook = [](HookedHost& bench) {
    bench.host->installedPlugins()[0]->mainJs =
        "module.exports = { hooks: { beforeRequest: function (ctx) { return ctx.request; } } };";
  };
  HookedHost small(1);
  trivialHook(small);
  HostSendHooks& smallHooks = sendHooksFor(*small.host);
  QCoro::waitFor(smallHooks.runBeforeRequestHooks(small.request));  // the worker started
  const double smallMs =
      millisecondsEach(10, [&] { QCoro::waitFor(smallHooks.runBeforeRequestHooks(small.request)); });

  HookedHost large(1);
  trivialHook(large);
  Json data = Json::object();
  auto& items = static_cast<Json::object_t::Container&>(data.get_ref<Json::object_t&>());
  const std::string value(1000, 'v');
  for (int i = 0; i < 20000; ++i) items.emplace_back("entry" + std::to_string(i), Json{{"value", value}});
  items.emplace_back("token", "t-1");
  large.store.pluginData = std::move(data);
  HostSendHooks& hooks = sendHooksFor(*large.host);
  QCoro::waitFor(hooks.runBeforeRequestHooks(large.request));  // the plugin data handed over once
  bench::StallMeter stalls;
  qint64 longestStall = 0;
  QElapsedTimer timer;
  timer.start();
  for (auto _ : state) {
    stalls.start();
    RequestRecord prepared = QCoro::waitFor(hooks.runBeforeRequestHooks(large.request));
    longestStall = std::max(longestStall, stalls.stop());
    benchmark::DoNotOptimize(prepared);
  }
  const double stepMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / static_cast<double>(state.iterations());
  state.counters["added_ms"] = stepMs - smallMs;
  state.counters["stall_ms"] = static_cast<double>(longestStall);
  state.counters["goal_added_ms"] = 20;
  state.counters["goal_stall_ms"] = 50;
}
BENCHMARK(BM_TrivialHookWith20000Entries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
