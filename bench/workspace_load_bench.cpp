// Loading a large workspace at start-up: 5,000 requests in 200 folders (goal: under 300 ms), with the
// built-in collections already present so the load reads, repairs and notifies without saving. Each
// case also reports the longest the UI thread went without serving its event loop meanwhile.
#include "bench/stall_meter.h"
#include "core/json.h"
#include "workspace/workspace_load.h"
#include "workspace/workspace_store.h"
#include "workspace/records.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the 200 folders as one flat list first, then deals them out to four collections, so the
// active request can still be picked from that list by folder number at the end.
korvane::Json largeState() {
  using korvane::Json;
  Json folders = Json::array();
  int n = 0;
  for (int f = 0; f < 200; ++f) {
    Json requests = Json::array();
    // n goes up with r but is not reset per folder, which keeps request ids unique across the
    // document: folder f holds req-(25f) to req-(25f+24), so folder 120 starts at req-3000 and the
    // last id is req-4999.
    for (int r = 0; r < 25; ++r, ++n) {
      // A request is a POST with a body when r is a multiple of 3 (0, 3, ... 24), which makes 9 of
      // the 25 in a folder; the other 16 are GETs with an empty body.
      requests.push_back(Json{{"id", "req-" + std::to_string(n)},
                              {"name", "Request " + std::to_string(n)},
                              {"method", r % 3 ? "GET" : "POST"},
                              {"url", "https://api.example.test/v1/items/" + std::to_string(n) + "?expand=owner"},
                              {"headers", {{"Accept", "application/json"}, {"X-Trace", std::to_string(n)}}},
                              {"body", r % 3 ? "" : R"({"name":"item","count":3,"tags":["a","b"]})"}});
    }
    folders.push_back(Json{{"id", "folder-" + std::to_string(f)},
                           {"name", "Folder " + std::to_string(f)},
                           {"folders", Json::array()},
                           {"requests", std::move(requests)}});
  }
  Json collections = Json::array();
  for (int c = 0; c < 4; ++c) {
    Json part = Json::array();
    // Collection c takes folders 50c to 50c+49, so c2 gets 100 to 149. They are copied, not moved,
    // because folders[120] is read again below.
    for (int f = c * 50; f < (c + 1) * 50; ++f) part.push_back(folders[f]);
    collections.push_back(Json{{"id", "c" + std::to_string(c)},
                               {"name", "Collection " + std::to_string(c)},
                               {"requests", Json::array()},
                               {"folders", std::move(part)}});
  }
  // The built-in collection under its usual id, so the merge finds it present.
  collections.push_back(Json{{"id", "postman-korvane-examples"}, {"name", "Korvane Examples"}});
  // The active request is req-3003 (120 * 25 + 3), a POST. Its folder 120 lies in c2, so it agrees
  // with activeCollectionId; change the split above and both must change together.
  return Json{{"format", "korvane.appState"},
              {"version", 1},
              {"collections", std::move(collections)},
              {"activeCollectionId", "c2"},
              {"activeRequest", folders[120]["requests"][3]},
              {"pluginData", {{"theme", "dark"}}}};
}

// Writes `document` as the state file of a fresh support directory and times its load.
void loadFromFile(benchmark::State& state, const korvane::Json& document) {
  // Deleted with its contents when this function returns, so it has to outlive the timing loop.
  QTemporaryDir dir;
  qputenv("KORVANE_SUPPORT_DIR", dir.path().toUtf8());
  // setPath does not affect QSettings objects that already exist, so it must run before the load
  // creates one.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
  QFile file(QDir(dir.path()).filePath("app_state.json"));
  if (!file.open(QIODevice::WriteOnly)) {
    state.SkipWithError("state file not writable");
    return;
  }
  const QByteArray bytes = QByteArray::fromStdString(korvane::dumpCompact(document));
  file.write(bytes);
  // Closing flushes QFile's buffer, so the first load reads the whole document.
  file.close();
  state.counters["megabytes"] = static_cast<double>(bytes.size()) / 1e6;
  qint64 worstStall = 0;
  for (auto _ : state) {
    // A new store for each iteration, so no load starts from the records of the one before.
    korvane::WorkspaceStore store;
    korvane::bench::StallMeter stalls;
    stalls.start();
    // waitFor spins an event loop until the task completes, which lets the meter's timer tick
    // between the load's steps.
    QCoro::waitFor(korvane::loadWorkspaceState(store));
    // Keeps the worst stall over the iterations, not a mean.
    worstStall = std::max(worstStall, stalls.stop());
    benchmark::DoNotOptimize(store.activeRequest);
  }
  state.counters["worst_ui_stall_ms"] = static_cast<double>(worstStall);
}

void BM_LoadWorkspace5000Requests(benchmark::State& state) {
  state.counters["goal_ms"] = 300;
  // The document is built and written before the timing loop starts, so neither counts towards the
  // load time.
  loadFromFile(state, largeState());
}
BENCHMARK(BM_LoadWorkspace5000Requests)->Unit(benchmark::kMillisecond);

// A 50 MB state file (goal: well under 3 s): 20,000 requests whose bodies make up most of the bytes,
// read, measured for nesting, parsed and converted.
korvane::Json fiftyMegabyteState() {
  using korvane::Json;
  // 20,000 bodies of 2,400 bytes make 48 MB; ids, URLs and headers add the rest.
  const std::string body(2400, 'b');
  Json folders = Json::array();
  for (int f = 0; f < 400; ++f) {
    Json requests = Json::array();
    for (int r = 0; r < 50; ++r) {
      // Unique across folders: f = 399, r = 49 gives 19999.
      const std::string id = std::to_string(f * 50 + r);
      requests.push_back(Json{{"id", "req-" + id},
                              {"name", "Request " + id},
                              {"method", "POST"},
                              {"url", "https://api.example.test/v1/items/" + id},
                              {"headers", {{"Content-Type", "application/json"}}},
                              {"body", body}});
    }
    folders.push_back(Json{{"id", "f" + std::to_string(f)}, {"name", "Folder"}, {"requests", std::move(requests)}});
  }
  Json collections = Json::array({Json{{"id", "big"}, {"name", "Big"}, {"folders", std::move(folders)}},
                                  Json{{"id", "postman-korvane-examples"}, {"name", "Korvane Examples"}}});
  return Json{{"collections", std::move(collections)}, {"activeCollectionId", "big"}, {"pluginData", Json::object()}};
}

void BM_LoadWorkspace50MB(benchmark::State& state) {
  state.counters["goal_ms"] = 3000;
  loadFromFile(state, fiftyMegabyteState());
}
// The fixed count keeps the library from choosing its own, so the worst stall here covers three
// loads.
BENCHMARK(BM_LoadWorkspace50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The application object must exist before a case runs, since waitFor needs its event loop.
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Korvane");
  QCoreApplication::setApplicationName("KorvaneBench");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
