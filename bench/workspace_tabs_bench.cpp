// Workspace tabs and workspace files at size: switching between two tabs of 1,000 requests each
// (goal: under 150 ms a switch), and saving and loading a workspace file of 5,000 requests (goal:
// under 300 ms each, the store's own save included).
#include "bench_main.h"

#include "core/json.h"
#include "workspace/records.h"
#include "workspace/workspace_files.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
