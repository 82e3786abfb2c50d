// The response viewer showing a 5 MB response: the whole turn of the event loop after the store
// changes (build of the studio view, target records, text view update, paint). Goal: no turn longer
// than 100 ms, so the UI never freezes longer than that. Also the rebuild with the same large response
// still shown (another store notification), which must stay cheap: under 16 ms, one frame.
#include "workspace/workspace_store.h"
#include "renderer/studio_view.h"
#include "shell/subsystem_wiring.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using korvane::Json;

constexpr size_t kFiveMegabytes = 5 * 1024 * 1024;

std::string prettyJsonBody() {
  std::string body = "[\n";
  for (int i = 0; body.size() < kFiveMegabytes - 200; ++i)
    body += "  {\"id\": " + std::to_string(i) + ", \"name\": \"item " + std::to_string(i) +
            "\", \"tags\": [\"a\", \"b\"], \"active\": true},\n";
  body += "  {}\n]";
  return body;
}

std::string oneLineBody() {
  std::string body = "[";
  for (int i = 0; body.size() < kFiveMegabytes - 200; ++i)
    body += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) + "\"},";
  body += "{}]";
  return body;
}

struct Studio {
  Studio() {
    korvane::TargetRegistry::instance().clear();
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, window.get());
    view->setGeometry(0, 0, 1000, 700);
    window->show();
    view->setRoot(Json::parse(R"({"type": "column", "id": "root", "children": [{"type": "responseViewer"}]})"));
    turn();
  }
  // One event-loop turn as the user would feel it: the rebuild and the repaint of the window.
  void turn() {
    view->rebuildNow();
    window->repaint();
    QApplication::processEvents();
  }
  korvane::WorkspaceStore store;
  std::unique_ptr<QWidget> window;
  korvane::StudioView* view = nullptr;
};

// Every iteration shows a body that none of the last builds showed (three variants in turn), so no
// record or map made for an earlier response can be reused.
void showLargeResponse(benchmark::State& state, const std::string& body) {
  state.counters["goal_ms"] = 100;
  Studio studio;
  const std::string variants[] = {body, body + " ", body + "  "};
  long long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& shown = variants[i % 3];
    studio.store.response = korvane::ResponseRecord{200 + (i++ % 3), Json{{"content-type", "application/json"}}, shown};
    state.ResumeTiming();
    studio.store.notify();
    studio.turn();
  }
  state.SetLabel("goal: under 100 ms");
}

void BM_ShowFiveMegabyteJson(benchmark::State& state) { showLargeResponse(state, prettyJsonBody()); }
BENCHMARK(BM_ShowFiveMegabyteJson)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShowFiveMegabyteSingleLine(benchmark::State& state) { showLargeResponse(state, oneLineBody()); }
BENCHMARK(BM_ShowFiveMegabyteSingleLine)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RebuildWithFiveMegabytesShown(benchmark::State& state) {
  state.counters["goal_ms"] = 16;
  Studio studio;
  studio.store.response = korvane::ResponseRecord{200, Json::object(), prettyJsonBody()};
  studio.store.notify();
  studio.turn();
  for (auto _ : state) {
    studio.store.notify();
    studio.turn();
  }
}
BENCHMARK(BM_RebuildWithFiveMegabytesShown)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  korvane::registerStudioSubsystems();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
