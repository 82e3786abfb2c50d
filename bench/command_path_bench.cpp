// A trivial plugin command pressed from a button: the view's queue, the bound-input flush, the payload
// and UI state, the router, the worker's engine and the answer applied by the studio (a ui.setText on
// the view's input, with its ui-command log line). Goal: median under 5 ms.
#include "app/json.h"
#include "app/workspace_store.h"
#include "commands/command_result_application.h"
#include "commands/studio_action_wiring.h"
#include "plugins/command_queue.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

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
QCoro::Task<> applyAndCount(QPointer<StudioViewState> view, Json result, QString label, int* applied,
                            QEventLoop* loop) {
  if (view) co_await applyCommandResult(studioServicesOf(*view), std::move(result), label.toStdString());
  ++*applied;
  loop->quit();
}
}  // namespace

static void BM_ButtonCommandThroughTheQueue(benchmark::State& state) {
  QTemporaryDir support;
  qputenv("KORVANE_SUPPORT_DIR", support.path().toUtf8());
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
  setCommandResultApplier([&applied, &loop](QPointer<StudioViewState> v, Json result, QString label) {
    return applyAndCount(v, std::move(result), std::move(label), &applied, &loop);
  });
  const Json button = Json{{"type", "button"}, {"id", "go"}, {"command", "bench.trivial"}};
  for (auto _ : state) {
    const int before = applied;
    enqueueNodeCommand(view->state(), "bench.trivial", button);
    while (applied == before) loop.exec();
  }
  setCommandResultApplier({});
}
BENCHMARK(BM_ButtonCommandThroughTheQueue)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
