#pragma once
// The first render of a screen in a shown 1380 x 900 window, as the renderer benchmarks time it: a
// new studio view builds the tree, lays it out and records its target rectangles, and with `paint`
// paints it too. Each iteration starts from a fresh view.

#include "core/json.h"
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace korvane::bench {

// One new view over `window` with the screen built, laid out and its target rectangles recorded.
inline StudioView* firstBuildOf(WorkspaceStore& store, const Json& root, QWidget& window, bool paint) {
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setGeometry(0, 0, 1380, 900);
  view->setRoot(root);
  view->rebuildNow();
  view->show();
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  view->refreshTargetRects();
  if (paint) {
    view->repaint();
    QApplication::processEvents();
  }
  return view;
}

inline void timeFirstBuild(benchmark::State& state, WorkspaceStore& store, const Json& root, bool paint) {
  QWidget window;
  window.resize(1380, 900);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    StudioView* view = firstBuildOf(store, root, window, paint);
    state.PauseTiming();
    delete view;
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

}  // namespace korvane::bench
