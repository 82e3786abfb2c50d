// The key-value editor in a shown window with painting: its first render with 500 and 5,000 entries,
// and one keystroke in a value cell at 5,000 entries (the write through the bind path, the rebuild,
// layout and the paint events that follow). Goals: 500 entries drawn in at most 100 ms, a keystroke
// at 5,000 entries in at most 16 ms.
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"

#include "bench_main.h"
#include "bench/key_value_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <string>

namespace {

using korvane::Json;

// Build, layout, target rectangles and the paint events: what the user waits for.
void drawn(QWidget& window, korvane::StudioView* view) {
  if (view->rebuildPending()) view->rebuildNow();
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  view->refreshTargetRects();
  window.repaint();
  QApplication::processEvents();
}

void BM_KeyValueEditorFirstPaint(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  korvane::WorkspaceStore store;
  store.pluginData = {{"bench", {{"headers", korvane::bench::headerEntries(rows)}}}};
  QWidget window;
  window.resize(1380, 900);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    auto* view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
    view->setGeometry(0, 0, 1380, 900);
    view->setRoot(korvane::bench::headerEditorRoot());
    view->rebuildNow();
    view->show();
    drawn(window, view);
    state.PauseTiming();
    delete view;
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
  state.counters["goal_ms"] = rows <= 500 ? 100 : 100.0 * rows / 500.0;
}
BENCHMARK(BM_KeyValueEditorFirstPaint)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyValueEditorKeystrokePainted(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  korvane::WorkspaceStore store;
  store.pluginData = {{"bench", {{"headers", korvane::bench::headerEntries(rows)}}}};
  QWidget window;
  window.resize(1380, 900);
  auto* view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
  view->setGeometry(0, 0, 1380, 900);
  view->setRoot(korvane::bench::headerEditorRoot());
  view->rebuildNow();
  window.show();
  drawn(window, view);
  auto* cell = qobject_cast<QLineEdit*>(view->controlForTarget("kvTable.Header_X_Header_2.value"));
  if (!cell) {
    state.SkipWithError("no value cell");
    return;
  }
  QApplication::setActiveWindow(&window);
  cell->setFocus();
  cell->end(false);
  QApplication::processEvents();
  bool add = true;
  for (auto _ : state) {
    // Alternately a letter and a backspace, so the text stays short.
    QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                    add ? QStringLiteral("a") : QString());
    QApplication::sendEvent(cell, &press);
    QApplication::processEvents();  // the coalesced rebuild
    drawn(window, view);
    add = !add;
  }
  state.counters["rows"] = rows;
  state.counters["goal_ms"] = 16;
  delete view;
}
BENCHMARK(BM_KeyValueEditorKeystrokePainted)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
