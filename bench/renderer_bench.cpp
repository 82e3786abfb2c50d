// The renderer on a 1,000-node definition: the first build of a studio view, and a re-render of the
// unchanged definition (every control updated in place). Goals: first build under 50 ms, re-render
// under 8 ms.
#include "workspace/workspace_store.h"
#include "renderer/reconciler.h"
#include "bench/first_build.h"
#include "renderer/studio_view.h"
#include "bench/thousand_node_layout.h"
#include "shell/subsystem_wiring.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using korvane::Json;

Json thousandNodes() { return korvane::bench::thousandNodeLayout(300); }

void BM_FirstBuild(benchmark::State& state) {
  state.counters["goal_ms"] = 50;
  korvane::WorkspaceStore store;
  const Json root = thousandNodes();
  QWidget window;
  window.resize(1380, 900);
  for (auto _ : state) {
    auto* view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
    view->setRoot(root);
    view->rebuildNow();
    state.PauseTiming();
    delete view;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstBuild)->Unit(benchmark::kMillisecond);

// The first build in a shown window, up to the point where every control has its geometry and the
// target rectangles are recorded (painting left out).
void BM_FirstBuildLaidOut(benchmark::State& state) {
  state.counters["goal_ms"] = 50;
  korvane::WorkspaceStore store;
  const Json root = thousandNodes();
  korvane::bench::timeFirstBuild(state, store, root, false);
}
BENCHMARK(BM_FirstBuildLaidOut)->Unit(benchmark::kMillisecond);

void BM_UnchangedRerender(benchmark::State& state) {
  state.counters["goal_ms"] = 8;
  korvane::WorkspaceStore store;
  QWidget window;
  window.resize(1380, 900);
  auto* view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
  view->setGeometry(0, 0, 1380, 900);
  view->setRoot(thousandNodes());
  view->rebuildNow();
  window.show();
  QApplication::processEvents();
  for (auto _ : state) view->rebuildNow();
  state.counters["controls"] = static_cast<double>(korvane::TargetRegistry::instance().size());
  state.counters["updated"] = view->reconciler().updatedInLastPass;
  state.counters["created"] = view->reconciler().createdInLastPass;
}
BENCHMARK(BM_UnchangedRerender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  korvane::registerStudioSubsystems();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
