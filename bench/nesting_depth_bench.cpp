// A plugin screen nested 250, 1,000 and 3,000 levels deep (a column in a column...), drawn in a shown
// window: build, layout, target rectangles and painting. Goal: time in proportion to the levels,
// at most 1 ms a level. Past the renderer's depth limit a notice stands in for the deeper levels.
#include "core/json.h"
#include "bench/first_build.h"
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"

#include "bench_main.h"

#include <QApplication>
#include <QWidget>

#include <string>

namespace {

using korvane::Json;

Json nested(int depth) {
  Json node{{"type", "text"}, {"id", "leaf"}, {"value", "bottom"}};
  for (int i = depth; i > 0; --i)
    node = Json{{"type", "column"}, {"id", "level" + std::to_string(i)}, {"children", Json::array({std::move(node)})}};
  return node;
}

void BM_NestedScreen(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const Json root = nested(depth);
  korvane::WorkspaceStore store;
  korvane::bench::timeFirstBuild(state, store, root, true);
  state.counters["levels"] = depth;
  state.counters["goal_ms"] = depth;  // 1 ms a level: 3,000 levels within 3 s
}
BENCHMARK(BM_NestedScreen)->Arg(250)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
