// A trivial plugin command pressed from a button: the view's queue, the bound-input flush, the payload
// and UI state, the router, the worker's engine and the answer applied by the studio (a ui.setText on
// the view's input, with its ui-command log line). Goal: median under 5 ms.
#include "core/debug_log.h"
#include "core/json.h"
#include "workspace/workspace_store.h"
#include "bench/bench_main.h"
#include "commands/command_result_application.h"
#include "commands/studio_action_wiring.h"
#include "commands/command_queue.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <benchmark/benchmark.h>

using namespace korvane;

namespace {
const char* kTrivialPlugin = R"JS(
module.exports = {
  manifest: { id: "bench-plugin", name: "Bench" },
  commands: { "bench.trivial": function (ctx) {
    return { __action: "ui.setText", targetId: "headerKeyInput", value: (ctx.payload.key || "") + "!" };
  } }
};
)JS";

// The studio's applier, then a count of the answers applied.
QCoro::Task<> applyAndCount(QPointer<StudioViewState> view, Json result, QString label, bool throughStudio,
                            int* applied, QEventLoop* loop, std::string* failure) {
  try {
    if (view && throughStudio)
      co_await applyCommandResult(studioServicesOf(*view), std::move(result), label.toStdString());
  } catch (const std::exception& e) {
    *failure = e.what();
  }
  ++*applied;
  loop->quit();
}
}  // namespace

// `throughStudio`: the answer is applied by the studio; otherwise the run ends when the answer
// reaches the applier, which shows the share of the application (its ui-command log line awaits an
// immediate save of the store).
void pressButton(benchmark::State& state, bool throughStudio) {
  state.counters["goal_ms"] = 5;
  WorkspaceStore store;
  PluginHost host(store);
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = "bench-plugin";
  plugin->mainJs = kTrivialPlugin;
  host.installedPlugins().push_back(plugin);
  host.setCommandRegistry(CommandRegistry{{"bench.trivial", PluginCommandEntry{"bench.trivial", "bench-plugin"}}});
  QWidget window;
  auto* view = new StudioView(&store, &host, StudioViewRole::main, &window);
  view->setRoot(Json::parse(R"({"type": "column", "children": [
      {"type": "input", "id": "headerKeyInput"}, {"type": "button", "id": "go", "command": "bench.trivial"}]})"));
  view->rebuildNow();
  QCoro::waitFor(CommandWorker::shared().startWorker());

  QEventLoop loop;
  int applied = 0;
  std::string failure;
  setCommandResultApplier(
      [throughStudio, &applied, &loop, &failure](QPointer<StudioViewState> v, Json result, QString label) {
        return applyAndCount(v, std::move(result), std::move(label), throughStudio, &applied, &loop, &failure);
      });
  const Json button = Json{{"type", "button"}, {"id", "go"}, {"command", "bench.trivial"}};
  for (auto _ : state) {
    // Every press starts from the same state: the plugin debug log has no length limit.
    state.PauseTiming();
    store.pluginData.erase("pluginDebugLogs");
    state.ResumeTiming();
    const int before = applied;
    enqueueNodeCommand(view->state(), "bench.trivial", button);
    while (applied == before) loop.exec();
  }
  setCommandResultApplier({});
  if (!failure.empty()) state.SkipWithError(failure.c_str());
}
void BM_ButtonCommandApplied(benchmark::State& state) { pressButton(state, true); }
void BM_ButtonCommandToTheApplier(benchmark::State& state) { pressButton(state, false); }
BENCHMARK(BM_ButtonCommandApplied)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ButtonCommandToTheApplier)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
