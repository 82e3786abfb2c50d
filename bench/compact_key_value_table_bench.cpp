// The compact key-value table with 200, 500 and 1,000 rows in a shown window: the first render
// (build, layout and the target rectangles) and the memory the view holds afterwards. Every cell and
// delete button hands the table's rows to its command; the rows must not be held once per control.
// Goals: 1,000 rows add at most 100 MB and render in at most 200 ms. BM_CompactTableJumpToEnd times
// a jump from the top of a 1,000-row table in a scrolling panel to its end, until the last row's
// cells are shown (the rows there get their controls then); goal: a frame's budget, 50 ms.
#include "workspace/workspace_store.h"
#include "bench/first_build.h"
#include "renderer/studio_view.h"

#include "bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <string>
#include <malloc.h>

namespace {

using korvane::Json;

// The heap in use: unlike the resident size, it falls again when the view is freed.
double heapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

Json tableRoot(int rows) {
  Json list = Json::array();
  for (int i = 0; i < rows; ++i)
    list.push_back({{"rowId", "r" + std::to_string(i)},
                    {"key", "X-Header-" + std::to_string(i)},
                    {"value", "value " + std::to_string(i)}});
  return {{"type", "column"},
          {"id", "root"},
          {"children", Json::array({{{"type", "compactKeyValueTable"},
                                     {"id", "kv"},
                                     {"rows", std::move(list)},
                                     {"changeCommand", "bench.change"},
                                     {"deleteCommand", "bench.delete"}}})}};
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void BM_CompactTableFirstRender(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const Json root = tableRoot(rows);
  korvane::WorkspaceStore store;
  QWidget window;
  window.resize(1380, 900);
  window.show();
  settle();
  double addedMb = 0;
  for (auto _ : state) {
    const double before = heapInUseMb();
    korvane::StudioView* view = korvane::bench::firstBuildOf(store, root, window, false);
    state.PauseTiming();
    addedMb = std::max(addedMb, heapInUseMb() - before);
    delete view;
    settle();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
  state.counters["added_mb"] = addedMb;
  state.counters["goal_added_mb"] = 100.0 * rows / 1000.0;
  state.counters["goal_ms"] = 200.0 * rows / 1000.0;
}
BENCHMARK(BM_CompactTableFirstRender)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompactTableJumpToEnd(benchmark::State& state) {
  state.counters["goal_ms"] = 50;
  Json root = tableRoot(1000);
  root["type"] = "panel";
  korvane::WorkspaceStore store;
  QWidget window;
  window.resize(1380, 900);
  window.show();
  settle();
  for (auto _ : state) {
    state.PauseTiming();
    korvane::StudioView* view = korvane::bench::firstBuildOf(store, root, window, true);
    settle();
    QScrollArea* page = view->findChild<QScrollArea*>();
    QWidget* table = view->controlForTarget("kv");
    if (!page || !table || view->controlForTarget("r999.value")) {
      state.SkipWithError("no scrolling page, or the last row was built at once");
      delete view;
      return;
    }
    state.ResumeTiming();
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    QElapsedTimer waited;
    waited.start();
    while (!view->controlForTarget("r999.value") && waited.elapsed() < 5000) QApplication::processEvents();
    state.PauseTiming();
    const bool shown = view->controlForTarget("r999.value") != nullptr;
    delete view;
    settle();
    state.ResumeTiming();
    if (!shown) {
      state.SkipWithError("the last row never got its cells");
      return;
    }
  }
}
BENCHMARK(BM_CompactTableJumpToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
