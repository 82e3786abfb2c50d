// Free-text target lookups over a 2,000-node screen (two copies of the renderer's 1,000-node layout,
// every text with an id and every 25th with a command): the assistant's target search over the live
// and stored registries, and the "ui.triggerTarget:<query>" query over the app definition.
// Goal: under 10 ms each; trigger-by-id's lookup of one id's record under 5 ms.
#include "bench/thousand_node_layout.h"
#include "commands/ui_inventory.h"
#include "commands/ui_target_query.h"
#include "core/debug_log.h"
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"
#include "renderer/target_search.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using namespace korvane;

namespace {

// Gives every text an id "cell<n>" and every 25th a command, and counts the nodes.
void tagNodes(Json& node, int& count) {
  if (!node.is_object()) return;
  ++count;
  if (node.value("type", "") == "text") {
    node["id"] = "cell" + std::to_string(count);
    if (count % 25 == 0) node["command"] = "plugin.cell" + std::to_string(count);
  }
  if (auto it = node.find("children"); it != node.end() && it->is_array())
    for (Json& child : *it) tagNodes(child, count);
}

Json twoThousandNodeScreen() {
  Json screen{{"type", "column"},
              {"id", "screen"},
              {"children", Json::array({bench::thousandNodeLayout(300), bench::thousandNodeLayout(300)})}};
  int count = 0;
  tagNodes(screen, count);
  return screen;
}

// One live record per node, as a build registers them; the stored registry holds the same records.
void registerScreen(const Json& node) {
  if (!node.is_object()) return;
  const std::string id = node.contains("id") ? textForm(node["id"]) : "core.node." + std::to_string(TargetRegistry::instance().size());
  TargetRegistry::instance().put(id, buildTargetRecord(node, id, ""));
  if (auto it = node.find("children"); it != node.end() && it->is_array())
    for (const Json& child : *it) registerScreen(child);
}

void BM_SearchTargets2000(benchmark::State& state) {
  state.counters["goal_ms"] = 10;
  TargetRegistry::instance().clear();
  registerScreen(twoThousandNodeScreen());
  WorkspaceStore store;
  store.pluginData["uiTargetRegistry"] = TargetRegistry::instance().toJson();  // as the build's flush leaves it
  size_t hits = 0;
  for (auto _ : state) {
    const Json found = searchLiveAndStoredTargets(&store, "Cell 7.3 send");
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["targets"] = static_cast<double>(TargetRegistry::instance().size());
  state.counters["hits"] = static_cast<double>(hits);
  TargetRegistry::instance().clear();
}
BENCHMARK(BM_SearchTargets2000)->Unit(benchmark::kMillisecond);

void BM_QueryUiTarget2000(benchmark::State& state) {
  state.counters["goal_ms"] = 10;
  const auto screen = std::make_shared<const Json>(twoThousandNodeScreen());
  UiTargetQuery query([screen] { return screen; },
                      [](std::string command) -> QCoro::Task<Json> { co_return Json{{"ran", command}}; });
  std::string ran;
  for (auto _ : state) {
    QCoro::Task<Json> task = query.queryUiTarget("cell 1900 plugin");
    // Nothing in the query waits: the task has finished when it returns.
    Json result;
    auto reader = [](QCoro::Task<Json> t, Json* out) -> QCoro::Task<> { *out = co_await std::move(t); };
    QCoro::Task<> read = reader(std::move(task), &result);
    ran = result.value("ran", "");
    benchmark::DoNotOptimize(result);
  }
  if (ran.empty()) state.SkipWithError("the query ran no command");
}
BENCHMARK(BM_QueryUiTarget2000)->Unit(benchmark::kMillisecond);

// The inventory trigger-by-id reads, over the same screen and its live targets.
void BM_UiInventory2000(benchmark::State& state) {
  state.counters["goal_ms"] = 10;
  TargetRegistry::instance().clear();
  const Json screen = twoThousandNodeScreen();
  registerScreen(screen);
  for (auto _ : state) {
    Json inventory = buildUiInventory(screen, TargetRegistry::instance().toJson());
    benchmark::DoNotOptimize(inventory);
  }
  TargetRegistry::instance().clear();
}
BENCHMARK(BM_UiInventory2000)->Unit(benchmark::kMillisecond);

// Trigger-by-id's lookup of one record, which a replay runs for every click: an id near the end of
// the screen (found among the live records, after the walk's caps) and an id nobody holds.
void BM_TriggerLookup2000(benchmark::State& state) {
  state.counters["goal_ms"] = 5;
  TargetRegistry::instance().clear();
  const Json screen = twoThousandNodeScreen();
  registerScreen(screen);
  const std::string key = state.range(0) == 0 ? std::string("missing.target") : TargetRegistry::instance().ids().back();
  auto forEachLive = [](const LiveRecordVisitor& visit) {
    const TargetRegistry& registry = TargetRegistry::instance();
    for (const std::string& id : registry.ids())
      if (const Json* record = registry.record(id)) visit(*record);
  };
  bool found = false;
  for (auto _ : state) {
    std::optional<Json> entry = inventoryTargetEntry(screen, forEachLive, key);
    found = entry.has_value();
    benchmark::DoNotOptimize(entry);
  }
  if (found != (state.range(0) != 0)) state.SkipWithError("the lookup gave the wrong answer");
  TargetRegistry::instance().clear();
}
BENCHMARK(BM_TriggerLookup2000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setLogSinkForTesting([](const QString&) {});  // log lines are not measured output
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
