// One paint of the QA grid over a 1380 x 900 window: labelled cells (24 and 14 pixels, the densest
// labels), the smallest cells (2 pixels, the most lines), and 10,000 hidden cells erased in one layer.
// Goal: every paint under 16 ms, one frame.
#include "shell/qa_grid_overlay.h"

#include "bench_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

using korvane::Json;

Json gridConfig(int cellSize, int hiddenCells) {
  Json hidden = Json::object();
  for (int n = 1; n <= hiddenCells; ++n) hidden["box" + std::to_string(n * 3)] = true;
  return Json{{"enabled", true}, {"cellSize", cellSize}, {"hidden", std::move(hidden)}};
}

void BM_QaGridPaint(benchmark::State& state) {
  state.counters["goal_ms"] = 16;
  const Json config = gridConfig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  QImage target(1380, 900, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    korvane::paintQaGrid(painter, QSizeF(1380, 900), config);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_QaGridPaint)
    ->Args({24, 0})
    ->Args({14, 0})
    ->Args({2, 0})
    ->Args({24, 10000})
    ->Args({2, 10000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
