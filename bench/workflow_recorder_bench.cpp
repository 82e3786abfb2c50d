// The workflow recorder's capture with 249 steps already held, on a store whose plugin data holds a
// few hundred entries and a studio with 300 live targets: one click step (appended, the list then
// capped at 250) and one keystroke of a recorded field (coalesced into the last step). Goal: under
// 1 ms per captured interaction.
#include "commands/workflow_recorder.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include "bench_main.h"

#include <QApplication>
#include <QWidget>

#include <string>

namespace {

using korvane::Json;

struct RecorderBench {
  korvane::WorkspaceStore store;
  QWidget window;
  korvane::StudioView* view = nullptr;
  std::shared_ptr<korvane::WorkflowRecorder> recorder;

  RecorderBench() {
    for (int i = 0; i < 300; ++i)
      store.pluginData["plugin" + std::to_string(i)] =
          Json{{"values", Json::array({i, i + 1, i + 2})}, {"label", "entry " + std::to_string(i)}};
    auto& live = korvane::TargetRegistry::instance();
    live.clear();
    for (int i = 0; i < 300; ++i) {
      const std::string id = "target" + std::to_string(i);
      live.put(
          id,
          Json{{"type", "input"}, {"id", id}, {"label", "Field " + std::to_string(i)}, {"bind", "pluginData.x." + id}});
    }
    view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
    recorder = korvane::workflowRecorderOf(view->state());
    recorder->startRecording();
    for (int i = 0; i < 249; ++i)
      recorder->recordInteraction("click", Json{{"targetId", "target" + std::to_string(i)}, {"command", "demo.run"}});
  }
};

void BM_RecordClickWith249Steps_GoalUnder1ms(benchmark::State& state) {
  state.counters["goal_ms"] = 1;
  RecorderBench bench;
  const Json values{{"targetId", "target7"}, {"command", "demo.run"}, {"payload", {{"row", 3}}}};
  for (auto _ : state) bench.recorder->recordInteraction("click", values);
  state.counters["steps"] = static_cast<double>(bench.recorder->recordedSteps().size());
}
BENCHMARK(BM_RecordClickWith249Steps_GoalUnder1ms)->Unit(benchmark::kMicrosecond);

void BM_RecordKeystrokeWith249Steps_GoalUnder1ms(benchmark::State& state) {
  state.counters["goal_ms"] = 1;
  RecorderBench bench;
  std::string text;
  for (auto _ : state) {
    text += 'a';
    bench.recorder->recordInteraction("setValue", Json{{"targetId", "target12"}, {"value", text}});
  }
}
BENCHMARK(BM_RecordKeystrokeWith249Steps_GoalUnder1ms)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
