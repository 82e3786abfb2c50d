// The program's start-up and its memory at rest, each start a process of its own on a private X
// server (Xvfb, started by this benchmark) with a fresh support directory and fresh settings:
//
// - BM_StartAgainstBareWindow: the program with an empty workspace beside a bare Qt window of the
//   same size (bench/bare_qt_window.cpp). Figures: the time from launch to the final painted frame
//   and the resident size once idle, each as a ratio to the bare window's. Goals: start under twice
//   the bare window's, idle memory under 2.5 times.
// - BM_StartWithLargeWorkspace: the program with a workspace of 5,000 requests whose state file is
//   about 52 MB, started twice: the first start (no settings yet) and a later one. Goals: ready
//   (final frame) within 3 s on the first start and within 1 s on a later one; resident size at rest
//   under four times the state file's size.
//
// How a launch is watched and measured: bench/program_launch.h.
#include "bench/program_launch.h"
#include "core/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using korvane::Json;
using korvane::bench::korvaneProgram;
using korvane::bench::Launch;
using korvane::bench::launch;
using korvane::bench::XServer;

void BM_StartAgainstBareWindow(benchmark::State& state) {
  state.counters["goal_startRatio"] = 2.0;
  state.counters["goal_idleRssRatio"] = 2.5;
  for (auto _ : state) {
    QTemporaryDir bareHome, home, support;
    const Launch bare = launch(QStringLiteral(BARE_WINDOW_PROGRAM), support.path(), bareHome.path());
    const Launch program = launch(korvaneProgram(), support.path(), home.path());
    if (!bare.error.isEmpty() || !program.error.isEmpty()) {
      state.SkipWithError(qPrintable(bare.error.isEmpty() ? QStringLiteral("program: ") + program.error
                                                          : QStringLiteral("bare window: ") + bare.error));
      return;
    }
    state.counters["bareStartMs"] = bare.finalFrameMs;
    state.counters["startMs"] = program.finalFrameMs;
    state.counters["startRatio"] = program.finalFrameMs / bare.finalFrameMs;
    state.counters["bareIdleRssMB"] = bare.idleRssMb;
    state.counters["idleRssMB"] = program.idleRssMb;
    state.counters["idleRssRatio"] = program.idleRssMb / bare.idleRssMb;
  }
}
BENCHMARK(BM_StartAgainstBareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A state file of 5,000 requests in 200 folders of four collections, each request with a body of
// about 10 KB: about 52 MB.
QByteArray largeWorkspace() {
  const std::string filler =
      R"({"items":[{"id":1,"name":"widget","tags":["alpha","beta"],"price":12.5,"note":"lorem ipsum dolor"}]})";
  std::string body;
  while (body.size() < 10200) body += filler;
  Json collections = Json::array();
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    Json folders = Json::array();
    for (int f = 0; f < 50; ++f) {
      Json requests = Json::array();
      for (int r = 0; r < 25; ++r, ++n) {
        requests.push_back(Json{{"id", "req-" + std::to_string(n)},
                                {"name", "Request " + std::to_string(n)},
                                {"method", "POST"},
                                {"url", "https://api.example.test/v1/items/" + std::to_string(n)},
                                {"headers", {{"Accept", "application/json"}, {"X-Trace", std::to_string(n)}}},
                                {"body", body}});
      }
      folders.push_back(Json{{"id", "folder-" + std::to_string(c) + "-" + std::to_string(f)},
                             {"name", "Folder " + std::to_string(f)},
                             {"folders", Json::array()},
                             {"requests", std::move(requests)}});
    }
    collections.push_back(Json{{"id", "c" + std::to_string(c)},
                               {"name", "Collection " + std::to_string(c)},
                               {"requests", Json::array()},
                               {"folders", std::move(folders)}});
  }
  const Json document{{"format", "korvane.appState"},
                      {"version", 1},
                      {"collections", std::move(collections)},
                      {"activeCollectionId", "c1"},
                      {"pluginData", {{"theme", "light"}}}};
  return QByteArray::fromStdString(korvane::dumpCompact(document));
}

void BM_StartWithLargeWorkspace(benchmark::State& state) {
  const QByteArray workspace = largeWorkspace();
  const double stateMb = static_cast<double>(workspace.size()) / (1024.0 * 1024.0);
  state.counters["stateMB"] = stateMb;
  state.counters["goal_firstStartMs"] = 3000;
  state.counters["goal_laterStartMs"] = 1000;
  state.counters["goal_firstIdleRssMB"] = 4 * stateMb;
  state.counters["goal_laterIdleRssMB"] = 4 * stateMb;
  for (auto _ : state) {
    QTemporaryDir home, support;
    QFile file(QDir(support.path()).filePath(QStringLiteral("app_state.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(workspace) != workspace.size()) {
      state.SkipWithError("state file not writable");
      return;
    }
    file.close();
    const Launch first = launch(korvaneProgram(), support.path(), home.path());
    const Launch later = launch(korvaneProgram(), support.path(), home.path());
    if (!first.error.isEmpty() || !later.error.isEmpty()) {
      state.SkipWithError(qPrintable(first.error.isEmpty() ? QStringLiteral("later start: ") + later.error
                                                           : QStringLiteral("first start: ") + first.error));
      return;
    }
    state.counters["firstStartMs"] = first.finalFrameMs;
    state.counters["firstIdleRssMB"] = first.idleRssMb;
    state.counters["firstPeakRssMB"] = first.peakRssMb;
    state.counters["laterStartMs"] = later.finalFrameMs;
    state.counters["laterIdleRssMB"] = later.idleRssMb;
    state.counters["laterPeakRssMB"] = later.peakRssMb;
  }
}
BENCHMARK(BM_StartWithLargeWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  XServer display;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
