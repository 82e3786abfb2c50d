// The key-value editor with 500 entries in a shown window: its first render (build, layout and the
// target rectangles) and one keystroke in a value cell, which writes the whole object back through
// the bind path, notifies the store and rebuilds the view. Painting is left out. Goals: first render
// under 50 ms, a keystroke under 8 ms of UI time.
#include "workspace/workspace_store.h"
#include "renderer/reconciler.h"
#include "renderer/studio_view.h"

#include "bench_main.h"
#include "bench/key_value_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <string>

namespace {

using korvane::Json;

constexpr int kRows = 500;

// Build, layout and target rectangles: what the user waits for after a change.
void pass(korvane::StudioView* view) {
  if (view->rebuildPending()) view->rebuildNow();
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  view->refreshTargetRects();
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void BM_KeyValueGrid500FirstRender_GoalUnder50ms(benchmark::State& state) {
  state.counters["goal_ms"] = 50;
  korvane::WorkspaceStore store;
  store.pluginData = {{"bench", {{"headers", korvane::bench::headerEntries(kRows)}}}};
  QWidget window;
  window.resize(1380, 900);
  window.show();
  settle();
  for (auto _ : state) {
    auto* view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
    view->setGeometry(0, 0, 1380, 900);
    view->setRoot(korvane::bench::headerEditorRoot());
    view->rebuildNow();
    view->show();
    pass(view);
    state.PauseTiming();
    state.counters["created"] = view->reconciler().createdInLastPass;
    delete view;
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeyValueGrid500FirstRender_GoalUnder50ms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyValueGrid500Keystroke_GoalUnder8ms(benchmark::State& state) {
  state.counters["goal_ms"] = 8;
  korvane::WorkspaceStore store;
  store.pluginData = {{"bench", {{"headers", korvane::bench::headerEntries(kRows)}}}};
  QWidget window;
  window.resize(1380, 900);
  auto* view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
  view->setGeometry(0, 0, 1380, 900);
  view->setRoot(korvane::bench::headerEditorRoot());
  view->rebuildNow();
  window.show();
  settle();
  // A row on the first screen: rows far below it get their cells only once scrolled into view.
  auto* cell = qobject_cast<QLineEdit*>(view->controlForTarget("kvTable.Header_X_Header_12.value"));
  if (!cell) {
    state.SkipWithError("no value cell");
    return;
  }
  QApplication::setActiveWindow(&window);
  cell->setFocus();
  cell->end(false);
  settle();
  const int buildsBefore = view->buildCount();
  bool add = true;
  for (auto _ : state) {
    // Alternately a letter and a backspace, so the text stays short.
    QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                    add ? QStringLiteral("a") : QString());
    QApplication::sendEvent(cell, &press);
    QApplication::processEvents();  // the coalesced rebuild
    pass(view);
    add = !add;
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  state.counters["updated"] = view->reconciler().updatedInLastPass;
  state.counters["buildsPerKey"] =
      static_cast<double>(view->buildCount() - buildsBefore) / static_cast<double>(state.iterations());
  delete view;
}
BENCHMARK(BM_KeyValueGrid500Keystroke_GoalUnder8ms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
