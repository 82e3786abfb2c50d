// Workspace tabs and workspace files at size: switching between two tabs of 1,000 requests each
// (goal: under 150 ms a switch), and saving and loading a workspace file of 5,000 requests (goal:
// under 300 ms each, the store's own save included).
//
// BM_StartWith2000WorkspaceTabs starts the program (bench/program_launch.h) on a saved workspace of
// 2,000 small tabs, about 0.9 MB, and on the same workspace with its first tab only, each start a
// process of its own after one start that leaves its settings. Figures: the time to the first
// response (the final frame, once the program is ready and quiet) and the resident size at rest of
// both. Goals: memory in proportion to what the workspace holds, not to the number of tabs: at most
// the single-tab start's resident size plus twice the state file and 10 KB a tab; and the first
// response within 1 s.
#include "bench_main.h"
#include "bench/program_launch.h"

#include "core/json.h"
#include "workspace/records.h"
#include "workspace/workspace_files.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace korvane;

std::vector<CollectionPtr> collectionsOf(int requestCount, const std::string& prefix) {
  std::vector<CollectionPtr> collections;
  for (int c = 0; c < 4; ++c) {
    auto collection = std::make_shared<CollectionRecord>();
    collection->id = prefix + "-c" + std::to_string(c);
    collection->name = "Collection " + std::to_string(c);
    for (int f = 0; f < 10; ++f) {
      auto folder = std::make_shared<FolderRecord>();
      folder->id = collection->id + "-f" + std::to_string(f);
      folder->name = "Folder " + std::to_string(f);
      for (int r = 0; r < requestCount / 40; ++r) {
        auto request = std::make_shared<RequestRecord>();
        request->id = folder->id + "-r" + std::to_string(r);
        request->name = "Request " + std::to_string(r);
        request->method = r % 3 ? "GET" : "POST";
        request->url = "https://api.example.test/v1/items/" + request->id + "?expand=owner";
        request->headers = Json{{"Accept", "application/json"}, {"X-Trace", request->id}};
        request->body = r % 3 ? "" : R"({"name":"item","count":3,"tags":["a","b"]})";
        folder->requests.push_back(request);
      }
      collection->folders.push_back(folder);
    }
    collections.push_back(collection);
  }
  return collections;
}

void fillStore(WorkspaceStore& store, int requestCount, const std::string& prefix) {
  store.collections = collectionsOf(requestCount, prefix);
  store.activeCollection = store.collections.front();
  store.activeRequest = store.collections.front()->folders.front()->requests.front();
  store.response.statusCode = 200;
  store.response.body = std::string(20000, 'x');
  store.pluginData = Json{{"notes", prefix}, {"layout", {{"columns", 3}}}};
}

void BM_SwitchBetweenTwoTabsOf1000Requests(benchmark::State& state) {
  state.counters["goal_ms"] = 150;
  WorkspaceStore store;
  Json tabs = Json::array();
  for (const std::string prefix : {"one", "two"}) {
    fillStore(store, 1000, prefix);
    tabs.push_back(snapshotAppStateTab(store, nullptr, "tab-" + prefix, prefix));
  }
  storeAppStateTabs(store, tabs, std::string("tab-two"));
  bool first = true;
  for (auto _ : state) {
    QCoro::waitFor(switchAppStateTab(&store, nullptr, first ? "tab-one" : "tab-two"));
    first = !first;
  }
}
BENCHMARK(BM_SwitchBetweenTwoTabsOf1000Requests)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class BenchDialogs final : public WorkspaceFileDialogs {
 public:
  explicit BenchDialogs(std::string path) : path_(std::move(path)) {}
  QCoro::Task<std::optional<std::string>> chooseSavePath(std::string, std::string) override {
    std::string path = path_;
    co_return path;
  }
  QCoro::Task<std::optional<std::string>> chooseOpenPath() override {
    std::string path = path_;
    co_return path;
  }
  QCoro::Task<bool> confirm(std::string) override { co_return true; }

 private:
  std::string path_;
};

void BM_SaveWorkspaceFileOf5000Requests(benchmark::State& state) {
  state.counters["goal_ms"] = 300;
  QTemporaryDir dir;
  WorkspaceStore store;
  fillStore(store, 5000, "big");
  auto dialogs = std::make_shared<BenchDialogs>(dir.filePath("state.json").toStdString());
  for (auto _ : state) QCoro::waitFor(saveWorkspaceStateFile(&store, dialogs));
}
BENCHMARK(BM_SaveWorkspaceFileOf5000Requests)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LoadWorkspaceFileOf5000Requests(benchmark::State& state) {
  state.counters["goal_ms"] = 300;
  QTemporaryDir dir;
  WorkspaceStore store;
  fillStore(store, 5000, "big");
  auto dialogs = std::make_shared<BenchDialogs>(dir.filePath("state.json").toStdString());
  QCoro::waitFor(saveWorkspaceStateFile(&store, dialogs));
  for (auto _ : state) QCoro::waitFor(loadWorkspaceStateFile(&store, dialogs));
}
BENCHMARK(BM_LoadWorkspaceFileOf5000Requests)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A saved workspace of `count` tabs, each a small snapshot of one request and its response, the
// first one active.
QByteArray workspaceWithTabs(int count) {
  Json tabs = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const Json request{{"id", "req-" + n},
                       {"name", "Request " + n},
                       {"method", "GET"},
                       {"url", "https://api.example.test/v1/items/" + n},
                       {"headers", Json::object()},
                       {"body", ""}};
    const Json snapshot{{"format", "korvane.appState"},
                        {"version", 1},
                        {"collections", Json::array()},
                        {"activeCollectionId", nullptr},
                        {"activeRequest", request},
                        {"response", {{"statusCode", 200}, {"body", "{\"ok\":true}"}}},
                        {"loading", false},
                        {"pluginData", Json::object()},
                        {"enabledPluginIds", Json::array({"core-request-composer"})}};
    tabs.push_back({{"id", "state-tab-" + n + "-1764583200000000"},
                    {"name", "Tab " + n},
                    {"sourceFile", nullptr},
                    {"savedAt", "2026-12-01T10:00:00.000000Z"},
                    {"snapshot", snapshot}});
  }
  const Json active = tabs.empty() ? Json() : tabs[0]["id"];
  const Json document{{"format", "korvane.appState"},
                      {"version", 1},
                      {"collections", Json::array()},
                      {"pluginData",
                       {{"runtimeAppStateTabs",
                         {{"activeId", active}, {"tabs", std::move(tabs)}, {"updatedAt", "2026-12-01T10:00:00.000000Z"}}}}}};
  return QByteArray::fromStdString(dumpCompact(document));
}

// The later of two starts on a fresh support directory holding the workspace (the first one leaves
// the settings a user's program has).
bench::Launch laterStartWith(const QByteArray& workspace, QString& error) {
  QTemporaryDir home, support;
  QFile file(QDir(support.path()).filePath(QStringLiteral("app_state.json")));
  if (!file.open(QIODevice::WriteOnly) || file.write(workspace) != workspace.size()) {
    error = QStringLiteral("state file not writable");
    return {};
  }
  file.close();
  bench::launch(bench::korvaneProgram(), support.path(), home.path());
  bench::Launch later = bench::launch(bench::korvaneProgram(), support.path(), home.path());
  error = later.error;
  return later;
}

void BM_StartWith2000WorkspaceTabs(benchmark::State& state) {
  constexpr int kTabs = 2000;
  constexpr double kPerTabGoalKb = 10;
  bench::XServer display;
  const QByteArray many = workspaceWithTabs(kTabs);
  const QByteArray one = workspaceWithTabs(1);
  state.counters["tabs"] = kTabs;
  state.counters["stateMB"] = static_cast<double>(many.size()) / (1024.0 * 1024.0);
  state.counters["goal_firstResponseMs"] = 1000;
  for (auto _ : state) {
    QString error;
    const bench::Launch single = laterStartWith(one, error);
    if (!error.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("single tab: ") + error));
      return;
    }
    const bench::Launch all = laterStartWith(many, error);
    if (!error.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("2,000 tabs: ") + error));
      return;
    }
    state.counters["singleTabFirstResponseMs"] = single.finalFrameMs;
    state.counters["singleTabIdleRssMB"] = single.idleRssMb;
    state.counters["firstFrameMs"] = all.firstFrameMs;
    state.counters["firstResponseMs"] = all.finalFrameMs;
    state.counters["idleRssMB"] = all.idleRssMb;
    state.counters["peakRssMB"] = all.peakRssMb;
    state.counters["perTabKB"] = (all.idleRssMb - single.idleRssMb) * 1024.0 / (kTabs - 1);
    state.counters["goal_idleRssMB"] =
        single.idleRssMb + 2 * static_cast<double>(many.size()) / (1024.0 * 1024.0) + kTabs * kPerTabGoalKb / 1024.0;
  }
}
BENCHMARK(BM_StartWith2000WorkspaceTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
