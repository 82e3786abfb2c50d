// The application root on a 1,000-node definition in a shown 1380 x 900 window, through the real
// workspace shell: a new definition with the same theme (what every plugin data write brings), and a
// store notification. Each pass runs the studio view's build, layout and the target rectangle
// refresh; painting is left out. Goals: new definition with the same theme under 16 ms, store
// notification under 8 ms.
#include "shell/app_root.h"
#include "workspace/workspace_store.h"
#include "renderer/reconciler.h"
#include "renderer/studio_view.h"

#include "bench_main.h"
#include "bench/thousand_node_layout.h"

#include <QApplication>
#include <QWidget>

namespace {

using korvane::Json;

Json thousandNodeLayout(int tick) { return korvane::bench::thousandNodeLayout(120, tick); }

Json definition(int tick) {
  return {{"title", "Bench"},
          {"theme", {{"colors", {{"primary", "#2563eb"}, {"background", "#f8fafc"}, {"surface", "#ffffff"}}},
                     {"shape", {{"radius", 8}}}}},
          {"layout", thousandNodeLayout(tick)}};
}

struct ShownRoot {
  ShownRoot() {
    window.resize(1380, 900);
    root = new korvane::AppRoot(&store, nullptr, &window);
    root->setGeometry(0, 0, 1380, 900);
    root->setAppDefinition(definition(0));
    window.show();
    settle();
  }
  korvane::StudioView* view() const { return root->defaultStudioView(); }
  // Everything that follows a change up to the laid-out controls and their recorded rectangles.
  void pass() {
    for (auto* v : root->findChildren<korvane::StudioView*>())
      if (v->rebuildPending()) v->rebuildNow();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (auto* v : root->findChildren<korvane::StudioView*>()) v->refreshTargetRects();
  }
  // Paint and anything else left over, outside the measured time.
  void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  korvane::WorkspaceStore store;
  QWidget window;
  korvane::AppRoot* root = nullptr;
};

void BM_NewDefinitionSameTheme_GoalUnder16ms(benchmark::State& state) {
  state.counters["goal_ms"] = 16;
  ShownRoot shown;
  int tick = 0;
  const int buildsBefore = shown.view()->buildCount();
  for (auto _ : state) {
    shown.root->setAppDefinition(definition(++tick));
    shown.pass();
    state.PauseTiming();
    shown.settle();
    state.ResumeTiming();
  }
  state.counters["created"] = shown.view()->reconciler().createdInLastPass;
  state.counters["updated"] = shown.view()->reconciler().updatedInLastPass;
  state.counters["buildsPerPass"] =
      static_cast<double>(shown.view()->buildCount() - buildsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NewDefinitionSameTheme_GoalUnder16ms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreNotification_GoalUnder8ms(benchmark::State& state) {
  state.counters["goal_ms"] = 8;
  ShownRoot shown;
  const int buildsBefore = shown.view()->buildCount();
  for (auto _ : state) {
    shown.store.notify();
    shown.pass();
    state.PauseTiming();
    shown.settle();
    state.ResumeTiming();
  }
  state.counters["updated"] = shown.view()->reconciler().updatedInLastPass;
  state.counters["buildsPerPass"] =
      static_cast<double>(shown.view()->buildCount() - buildsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StoreNotification_GoalUnder8ms)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new definition that also changes the theme: a new palette and colours for the root's style, a
// repaint, and every view built again. Goal: under 50 ms, a first build's budget.
void BM_NewDefinitionNewTheme(benchmark::State& state) {
  state.counters["goal_ms"] = 50;
  ShownRoot shown;
  int tick = 0;
  for (auto _ : state) {
    Json next = definition(++tick);
    next["theme"]["colors"]["primary"] = tick % 2 ? "#16a34a" : "#2563eb";
    shown.root->setAppDefinition(next);
    shown.pass();
    state.PauseTiming();
    shown.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewDefinitionNewTheme)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
