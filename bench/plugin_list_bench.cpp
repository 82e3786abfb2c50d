// The plugin list and installs. Goals: with 200 installed plugins the list filters on a keystroke
// (search text changed, pane rebuilt and laid out) in under 16 ms; installing one plugin makes its UI
// appear (parse, registration, save, rebuild, studio view rebuilt) in under 300 ms.
#include "bench/bench_main.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/accordion_state.h"
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <string>

namespace {

using korvane::Json;

// Priorities run from 0 to 600 in steps of 100 and repeat every seven plugins: n = 9 gives 9 % 7 *
// 100 = 200. The id, name and priority match the record that BM_PluginListKeystroke fills in by
// hand.
std::string pluginSource(int n) {
  const std::string id = "bench.plugin-" + std::to_string(n);
  return "module.exports = { manifest: { id: \"" + id + "\", name: \"Bench Plugin " + std::to_string(n) +
         "\", priority: " + std::to_string(n % 7 * 100) + " }, commands: { \"" + id +
         ".run\": function () { return null; } } };";
}

void BM_PluginListKeystroke(benchmark::State& state) {
  state.counters["goal_ms"] = 16;
  korvane::WorkspaceStore store;
  korvane::PluginHost host(store);
  for (int n = 0; n < 200; ++n) {
    // The records go straight into the host's list instead of through the install service, so
    // setup does no installs.
    auto plugin = std::make_shared<korvane::InstalledPlugin>();
    plugin->manifest.id = "bench.plugin-" + std::to_string(n);
    plugin->manifest.name = "Bench Plugin " + std::to_string(n);
    plugin->manifest.priority = n % 7 * 100;
    // Every third plugin is disabled, starting with the first: 67 of the 200, so the list holds
    // both kinds.
    plugin->enabled = n % 3 != 0;
    plugin->mainJs = pluginSource(n);
    host.installedPlugins().push_back(plugin);
  }
  QWidget window;
  window.resize(420, 900);
  // The window owns the view. It is declared after the store and host, so it is destroyed first,
  // and the view never outlives the objects it points to.
  auto* view = new korvane::StudioView(&store, &host, korvane::StudioViewRole::main, &window);
  view->setGeometry(0, 0, 420, 900);
  for (const char* id : {"pluginsAccordion", "installedPluginsAccordion"})
    korvane::setAccordionExpanded(view->state(), id, true);
  view->setRoot(Json{{"type", "pluginList"}, {"id", "pluginList"}, {"children", Json::array()}});
  window.show();
  // The first build and paint happen here, outside the timed loop, which then measures only
  // rebuilds of a window already shown.
  view->rebuildNow();
  QApplication::processEvents();
  const QString queries[] = {QStringLiteral("plugin 1"), QStringLiteral("plugin 12"), QStringLiteral("plugin"),
                             QStringLiteral("")};
  size_t i = 0;
  for (auto _ : state) {
    // Cycling through the four texts changes the search on each pass, so the reported time is an
    // average over the different queries.
    view->state().pluginSearchText = queries[i++ % 4];
    view->rebuildNow();
    QApplication::processEvents();  // layout and paint, as the event loop does after a keystroke
  }
  state.counters["plugins"] = 200;
}
BENCHMARK(BM_PluginListKeystroke)->Unit(benchmark::kMillisecond);

// The transform replaces the children of the layout's third child with one label. Its id,
// benchUiLabel, is what BM_InstallUntilUiAppears looks for afterwards.
const char* kUiPlugin =
    "module.exports = { manifest: { id: \"bench.ui\", name: \"Bench UI\" },\n"
    "  transformApp: function (app, api) {\n"
    "    app.layout.children[2].children = [{ type: \"text\", id: \"benchUiLabel\", value: \"Installed\" }];\n"
    "    return app;\n"
    "  } };";

void BM_InstallUntilUiAppears(benchmark::State& state) {
  state.counters["goal_ms"] = 300;
  korvane::WorkspaceStore store;
  korvane::PluginHost host(store);
  auto& installs = korvane::pluginInstallsFor(host);
  QWidget window;
  window.resize(1380, 900);
  auto* view = new korvane::StudioView(&store, &host, korvane::StudioViewRole::main, &window);
  view->setGeometry(0, 0, 1380, 900);
  window.show();
  QCoro::waitFor(installs.installSource("module.exports = { manifest: { id: \"warm\" } };"));  // starts the worker
  for (auto _ : state) {
    QCoro::waitFor(installs.installSource(kUiPlugin));
    // The root is taken again after each install, since the label is in the layout only once the
    // transform has run.
    view->setRoot(host.appDefinition()["layout"]);
    view->rebuildNow();
    if (!view->controlForTarget("benchUiLabel")) {
      state.SkipWithError("the plugin's UI did not appear");
      break;
    }
    // Removing the plugin is left out of the timing, and makes the next pass a new install instead
    // of one over an existing copy. The id must match the manifest in kUiPlugin.
    state.PauseTiming();
    QCoro::waitFor(installs.deletePlugin("bench.ui"));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InstallUntilUiAppears)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when QApplication is constructed, so the default must be set
  // before that. A value already in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
