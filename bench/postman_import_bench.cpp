// Importing a Postman v2.1 file of 5,000 requests (100 folders of 50, URL objects, headers, JSON and
// form bodies, collection auth, a test script on every tenth request) through the built-in import
// plugin, as the Import button does once the file is read: the conversion command on the plugin
// worker, the add command that carries the collection past the notice, and the store's add with its
// save. Goal: under 1 s in all, with the UI thread never blocked for more than 100 ms at a time.
//
// Counters: engine_ms (the conversion inside the engine), ui_thread_ms (the UI thread's own work:
// building the scripts, reading the answers, adding to the store) and longest_ui_block_ms (its
// longest single step, the one a user could notice) and store_add_ms (the store's add with the
// start of its save); the wall time is the whole import.
#include "bench_main.h"
#include "core/json.h"
#include "plugins/js_worker.h"
#include "bench/plugin_realm_run.h"
#include "workspace/collection_additions.h"
#include "workspace/workspace_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <string>

using namespace korvane;

namespace {

const QString kPlugin = QStringLiteral("collection-import-hierarchy-plugin");

Json requestItem(int n) {
  Json header = Json::array({Json{{"key", "Accept"}, {"value", "application/json"}},
                             Json{{"key", "X-Trace"}, {"value", std::to_string(n)}},
                             Json{{"key", "X-Debug"}, {"value", "1"}, {"disabled", true}}});
  Json request{{"method", n % 3 == 0 ? "POST" : "GET"},
               {"header", std::move(header)},
               {"url",
                {{"raw", "{{baseUrl}}/v1/items/" + std::to_string(n) + "?expand=owner"},
                 {"host", {"{{baseUrl}}"}},
                 {"path", {"v1", "items", std::to_string(n)}},
                 {"query", {{{"key", "expand"}, {"value", "owner"}}}}}}};
  if (n % 3 == 0)
    request["body"] = {{"mode", "raw"}, {"raw", R"({"name":"item","count":3,"tags":["a","b"]})"},
                       {"options", {{"raw", {{"language", "json"}}}}}};
  if (n % 3 == 1)
    request["body"] = {{"mode", "urlencoded"},
                       {"urlencoded", {{{"key", "q"}, {"value", "a b"}}, {{"key", "token"}, {"value", "{{token}}"}}}}};
  Json item{{"name", "Request " + std::to_string(n)}, {"request", std::move(request)}, {"response", Json::array()}};
  if (n % 10 == 0)
    item["event"] = {{{"listen", "test"}, {"script", {{"exec", {"pm.test('ok', () => pm.response.to.be.ok);"}}}}}};
  return item;
}

std::string largeCollectionFile() {
  Json folders = Json::array();
  int n = 0;
  for (int f = 0; f < 100; ++f) {
    Json items = Json::array();
    for (int r = 0; r < 50; ++r) items.push_back(requestItem(n++));
    folders.push_back(Json{{"name", "Folder " + std::to_string(f)}, {"item", std::move(items)}});
  }
  return dumpCompact(Json{
      {"info",
       {{"_postman_id", "bench-5000"},
        {"name", "Five thousand"},
        {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
      {"auth", {{"type", "bearer"}, {"bearer", {{{"key", "token"}, {"value", "{{token}}"}}}}}},
      {"item", std::move(folders)}});
}

QString pluginSource() {
  QFile file(QStringLiteral(":/critical plugins/collection-import-hierarchy-plugin.js"));
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

// A command of the cached module run with ctx; the answer and the engine's own time for it.
QString commandScript(const char* command, const Json& ctx) {
  return QStringLiteral("(function () { var ctx = ") + QString::fromStdString(dumpCompact(ctx)) +
         QStringLiteral("; var start = Date.now(); var r = globalThis.__pluginModules['") + kPlugin +
         QStringLiteral("'].commands['") + QString::fromLatin1(command) +
         QStringLiteral("'](ctx); return JSON.stringify({ ms: Date.now() - start, answer: r }); })()");
}

struct UiClock {
  double total = 0;
  double longest = 0;
  template <typename F>
  auto step(F&& f) {
    QElapsedTimer t;
    t.start();
    auto result = f();
    const double ms = t.nsecsElapsed() / 1e6;
    total += ms;
    longest = std::max(longest, ms);
    return result;
  }
};

}  // namespace

static void BM_PostmanImport5000Requests_goal_under_1s(benchmark::State& state) {
  QCoro::waitFor(CommandWorker::shared().startWorker());
  QCoro::waitFor(ensurePluginModuleCached(kPlugin, pluginSource()));
  const std::string file = largeCollectionFile();
  double engineMs = 0;
  UiClock ui;
  std::size_t requests = 0;
  double addMs = 0;
  for (auto _ : state) {
    ui = UiClock();
    WorkspaceStore store;
    const QString convert = ui.step([&] {
      return commandScript("collectionImport.fromFile",
                           Json{{"file", {{"name", "big.json"}, {"text", file}}}, {"state", {{"collections", Json::array()}}}});
    });
    const QString converted = bench::runInPluginRealm(kPlugin, convert);
    Json first = ui.step([&] { return parseJson(converted.toStdString()).value_or(Json::object()); });
    const Json& multi = first["answer"];
    if (multi.value("__action", "") != "multi") {
      state.SkipWithError(("unexpected answer: " + converted.left(300).toStdString()).c_str());
      return;
    }
    engineMs = first.value("ms", 0.0);
    const QString add = ui.step([&] { return commandScript("collectionImport.add", Json{{"payload", multi["actions"][0]["payload"]}}); });
    const QString added = bench::runInPluginRealm(kPlugin, add);
    Json second = ui.step([&] { return parseJson(added.toStdString()).value_or(Json::object()); });
    const double before = ui.total;
    CollectionPtr collection = ui.step([&] { return addCollectionFromJson(store, second["answer"]["collection"]); });
    addMs = ui.total - before;
    requests = 0;
    for (const auto& folder : collection->folders) requests += folder->requests.size();
  }
  if (requests != 5000) state.SkipWithError(("imported " + std::to_string(requests) + " requests").c_str());
  state.counters["engine_ms"] = engineMs;
  state.counters["ui_thread_ms"] = ui.total;
  state.counters["longest_ui_block_ms"] = ui.longest;
  state.counters["store_add_ms"] = addMs;
  state.counters["file_mb"] = file.size() / 1e6;
  state.counters["goal_ms"] = 1000;
  state.counters["goal_longest_ui_block_ms"] = 100;
}
BENCHMARK(BM_PostmanImport5000Requests_goal_under_1s)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
