// Opening a request whose JSON body has 1,000, 2,000 and 10,000 top-level fields: the body editor's
// first render in a shown window, painting included (build, layout, target rectangles and the paint
// events). Goals: 1,000 fields in at most 200 ms, 10,000 in at most 2 s.
#include "core/json.h"
#include "bench/first_build.h"
#include "renderer/studio_view.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include "bench_main.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

namespace {

using korvane::Json;

std::string bodyWithFields(int fields) {
  Json body = Json::object();
  for (int i = 0; i < fields; ++i)
    body["field" + std::to_string(i)] = i % 3 == 0 ? Json(i) : Json("value " + std::to_string(i));
  return korvane::dumpIndented(body);
}

void BM_BodyEditorOpen(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  korvane::WorkspaceStore store;
  auto collection = std::make_shared<korvane::CollectionRecord>();
  collection->id = "c1";
  auto request = std::make_shared<korvane::RequestRecord>();
  request->id = "r1";
  request->body = bodyWithFields(fields);
  collection->requests.push_back(request);
  store.collections.push_back(collection);
  store.activeCollection = collection;
  store.activeRequest = request;
  const Json root{{"type", "column"}, {"id", "root"}, {"children", Json::array({Json{{"type", "bodyEditor"}}})}};
  korvane::bench::timeFirstBuild(state, store, root, true);
  state.counters["fields"] = fields;
  state.counters["goal_ms"] = fields <= 1000 ? 200 : 2000.0 * fields / 10000.0;
}
BENCHMARK(BM_BodyEditorOpen)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
