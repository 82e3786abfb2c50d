// The collection tree with 5,000 requests (10 collections of 10 folders of 50 requests): one
// keystroke in its search field, as the filter alone and as the whole rebuild of the studio view
// with layout. Goal: a keystroke under 30 ms.
#include "bench/bench_main.h"
#include "renderer/collection_tree_model.h"
#include "renderer/reconciler.h"
#include "renderer/studio_view.h"
#include "renderer/studio_view_state.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using korvane::Json;

void fillTree(korvane::WorkspaceStore& store) {
  int n = 0;
  for (int c = 0; c < 10; ++c) {
    Json collection{{"id", "c" + std::to_string(c)}, {"name", "Service " + std::to_string(c)}};
    Json folders = Json::array();
    for (int f = 0; f < 10; ++f) {
      Json requests = Json::array();
      for (int r = 0; r < 50; ++r, ++n) {
        const std::string id = std::to_string(n);
        requests.push_back(Json{{"id", "r" + id},
                                {"name", "Request " + id},
                                {"method", r % 3 ? "GET" : "POST"},
                                {"url", "https://api.test/service" + std::to_string(c) + "/items/" + id}});
      }
      folders.push_back(Json{{"id", "f" + std::to_string(c) + "-" + std::to_string(f)},
                             {"name", "Folder " + std::to_string(f)},
                             {"requests", requests}});
    }
    collection["folders"] = folders;
    store.collections.push_back(korvane::collectionFromJson(collection));
  }
}

// The queries typed one letter after the other; each narrows or widens what is listed.
const QString kKeystrokes[] = {QStringLiteral("items/42"), QStringLiteral("items/421"), QStringLiteral("items/4217"),
                               QStringLiteral("items/421")};

void BM_FilterTree(benchmark::State& state) {
  state.counters["goal_ms"] = 30;
  korvane::WorkspaceStore store;
  fillTree(store);
  size_t i = 0, listed = 0;
  for (auto _ : state) {
    const QString query = korvane::collectionSearchQuery(kKeystrokes[i++ % 4]);
    auto tree = korvane::listCollectionTree(store.collections, query);
    listed = tree.size();
    benchmark::DoNotOptimize(tree);
  }
  state.counters["collectionsListed"] = static_cast<double>(listed);
}
BENCHMARK(BM_FilterTree)->Unit(benchmark::kMillisecond);

void settle() {
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

Json treeRoot() {
  return Json{{"type", "column"},
              {"id", "root"},
              {"children", Json::array({Json{{"type", "requestList"}, {"id", "requestList"}}})}};
}

// The filled tree in a main view, its collections section open, in a window not shown yet.
struct TreeView {
  korvane::WorkspaceStore store;
  QWidget window;
  korvane::StudioView* view = nullptr;

  TreeView() {
    fillTree(store);
    window.resize(420, 900);
    view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
    view->setGeometry(0, 0, 420, 900);
    view->state().setRuntimeOverride("collectionsAccordion", Json{{"expanded", true}});
    view->setRoot(treeRoot());
  }
};

// One keystroke: the search text changes, the view is described and reconciled, and laid out.
void BM_SearchKeystroke(benchmark::State& state) {
  state.counters["goal_ms"] = 30;
  TreeView tree;
  korvane::StudioView* view = tree.view;
  view->rebuildNow();
  tree.window.show();
  QApplication::processEvents();
  size_t i = 0;
  for (auto _ : state) {
    korvane::setCollectionSearch(view->state(), kKeystrokes[i++ % 4]);
    view->rebuildNow();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The event loop runs between two keystrokes: released controls go, repaints are done.
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  state.counters["controls"] = static_cast<double>(view->reconciler().liveControlCount());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The first letter typed into the search of a collapsed tree: every collection and folder on the
// way to a match opens at once.
void BM_FirstLetterOfASearch(benchmark::State& state) {
  state.counters["goal_ms"] = 30;
  TreeView tree;
  korvane::StudioView* view = tree.view;
  tree.window.show();
  for (auto _ : state) {
    state.PauseTiming();
    korvane::setCollectionSearch(view->state(), QString());
    view->rebuildNow();
    settle();
    state.ResumeTiming();
    korvane::setCollectionSearch(view->state(), QStringLiteral("items/4217"));
    view->rebuildNow();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}
BENCHMARK(BM_FirstLetterOfASearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
