// The first web view of a run: the browser and its graphics are set up when it appears, so this is
// where the program pays for them. Each iteration starts a fresh process of this program (the
// browser starts once per process) on a private X server, with a studio window of the program's size
// and the program's start-up settings (web_engine_setup.h); it opens a `webview` node and measures
// the longest stall of the UI thread (the largest gap between ticks of a 5 ms timer) from the open
// until the page has loaded and half a second more. Goal: no stall over 200 ms. Also reported: the
// time until the page has loaded (loadMs).
#include "bench/private_x_server.h"
#include "bench/stall_meter.h"
#include "renderer/studio_view.h"
#include "renderer/web_engine_module.h"
#include "renderer/web_engine_setup.h"
#include "renderer/web_view_node.h"
#include "shell/subsystem_wiring.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace korvane;

constexpr char kChildFlag[] = "--first-web-view-child";
constexpr char kResultTag[] = "korvane.firstWebView";

void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The measuring process: prints "<tag> <stall ms> <load ms>", or "<tag> error <why>".
int runChild(int argc, char** argv) {
  configureWebEngine();  // as the program's entry does
  deferWebEngineGraphics();  // as the program does
  QApplication app(argc, argv);
  registerStudioSubsystems();
  WorkspaceStore store;
  QWidget window;
  window.resize(1380, 900);
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setGeometry(window.rect());
  window.show();
  view->setRoot(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({{{"type", "text"}, {"value", "x"}}})}});
  view->rebuildNow();
  runEventsFor(1000);

  bench::StallMeter meter;
  QElapsedTimer loading;
  meter.start();
  loading.start();
  view->setRoot(Json{{"type", "column"},
                     {"id", "root"},
                     {"children", Json::array({{{"type", "webview"},
                                                {"id", "web"},
                                                {"html", "<html><body><h1>Report</h1><p>ready</p></body></html>"},
                                                {"height", 600}}})}});
  view->rebuildNow();
  auto* control = qobject_cast<WebViewControl*>(view->controlForTarget("web"));
  if (!control) {
    std::printf("%s error no web view was built\n", kResultTag);
    return 0;
  }
  bool loaded = false;
  qint64 loadMs = 0;
  // The first view of a run comes once the browser has started for it.
  auto watchLoad = [&] {
    QObject::connect(control->page(), &WebPage::loadFinished, control, [&] {
      loaded = true;
      loadMs = loading.elapsed();
    });
  };
  if (control->webView()) watchLoad();
  else QObject::connect(control, &WebViewControl::pageCreated, control, watchLoad);
  while (!loaded && loading.elapsed() < 30000) runEventsFor(5);
  runEventsFor(500);
  const qint64 stall = meter.stop();
  if (!loaded) std::printf("%s error the page did not load\n", kResultTag);
  else std::printf("%s %lld %lld\n", kResultTag, static_cast<long long>(stall), static_cast<long long>(loadMs));
  std::fflush(stdout);
  return 0;
}

void BM_FirstWebViewLongestUiStall(benchmark::State& state) {
  state.counters["goal_worst_stall_ms"] = 200;
  if (bench::xServer().display().isEmpty()) {
    state.SkipWithError("no private X server (is Xvfb installed?)");
    return;
  }
  double worst = 0, loadMs = 0;
  for (auto _ : state) {
    QProcess child;
    child.setProcessEnvironment(bench::xServer().environment());
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    if (!child.waitForFinished(60000)) {
      child.kill();
      child.waitForFinished(3000);
      state.SkipWithError("the measuring process did not finish");
      return;
    }
    QList<QByteArray> words;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
      if (line.startsWith(kResultTag)) words = line.trimmed().split(' ');
    if (words.size() < 3 || words[1] == "error") {
      state.SkipWithError(words.size() > 1 ? words.mid(1).join(' ').constData() : "the measuring process failed");
      return;
    }
    const double stall = words[1].toDouble();
    worst = std::max(worst, stall);
    loadMs = words[2].toDouble();
    state.SetIterationTime(stall / 1000.0);
  }
  state.counters["worst_stall_ms"] = worst;
  state.counters["loadMs"] = loadMs;
}
BENCHMARK(BM_FirstWebViewLongestUiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], kChildFlag) == 0) return runChild(argc, argv);
  QCoreApplication app(argc, argv);
  bench::XServer display;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
