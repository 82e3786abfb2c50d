// Memory of the studio with one web view open, and what closing it gives back. The size counted is
// the whole process tree: this process and the browser's helper processes it starts (renderer, and
// zygotes when the sandbox is on), with the program's Chromium switches (web_engine_setup.h). Each
// iteration opens a `webview` node in a studio window of the program's size,
// waits for its page, measures, closes it and measures again until the tree has shrunk (at most 5 s).
// Counters: beforeMB (no web view yet), openMB, closedMB, releasedMB and releaseMs of the last cycle,
// closed3sMB three seconds after the close,
// as resident size summed over the processes (RSS, which counts shared libraries once per process)
// and as proportional set size (PSS, shared pages split between the processes); withinGoalRss and
// withinGoalPss say whether the open tree stayed under 250 MB by each count, and
// growthSinceFirstCloseRssMB whether cycles pile up. KORVANE_BENCH_LIST_PROCESSES=1 lists the processes
// of every measurement on standard error. As root (or in a container) Chromium needs
// QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox.
#include "renderer/studio_view.h"
#include "renderer/web_engine_module.h"
#include "renderer/web_engine_setup.h"
#include "renderer/web_view_node.h"
#include "workspace/workspace_store.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace korvane;

constexpr double kGoalMb = 250;
constexpr int kReleaseDeadlineMs = 5000;
constexpr qint64 kSettledMs = 3000;

struct TreeMemory {
  double rssMb = 0;
  double pssMb = 0;
  int processes = 0;
};

// A "Field:   123 kB" line of a /proc file, in kB; 0 when absent.
double procKb(const std::string& path, const std::string& field) {
  std::ifstream file(path);
  std::string line;
  const std::string prefix = field + ":";
  while (std::getline(file, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size()));
  return 0;
}

// This process and every process below it.
std::set<int> processTree() {
  std::map<int, std::set<int>> children;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    const int pid = entry.toInt(&isPid);
    if (!isPid) continue;
    std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    children[ppid].insert(pid);
  }
  std::set<int> tree;
  std::function<void(int)> walk = [&](int pid) {
    if (!tree.insert(pid).second) return;
    for (int child : children[pid]) walk(child);
  };
  walk(static_cast<int>(getpid()));
  return tree;
}

TreeMemory treeMemory() {
  TreeMemory memory;
  for (int pid : processTree()) {
    const std::string base = "/proc/" + std::to_string(pid);
    memory.rssMb += procKb(base + "/status", "VmRSS") / 1024.0;
    if (qEnvironmentVariableIsSet("KORVANE_BENCH_LIST_PROCESSES")) {
      std::ifstream cmd(base + "/cmdline");
      std::string line;
      std::getline(cmd, line);
      for (char& ch : line) if (ch == 0) ch = ' ';
      fprintf(stderr, "pid %d rss %.1f MB pss %.1f MB anon %.1f MB  %s\n", pid, procKb(base + "/status", "VmRSS") / 1024.0,
              procKb(base + "/smaps_rollup", "Pss") / 1024.0, procKb(base + "/status", "RssAnon") / 1024.0,
              line.substr(0, 160).c_str());
    }
    memory.pssMb += procKb(base + "/smaps_rollup", "Pss") / 1024.0;
    ++memory.processes;
  }
  return memory;
}

void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A page of some weight: a long list, a table and the handler call a plugin page would make.
std::string benchPage() {
  std::string html = "<html><body><h1>Report</h1><ul>";
  for (int i = 0; i < 2000; ++i) html += "<li>Item " + std::to_string(i) + " <b>detail</b></li>";
  html += "</ul><table>";
  for (int i = 0; i < 500; ++i) html += "<tr><td>" + std::to_string(i) + "</td><td>value</td></tr>";
  html += "</table><script>window.korvane.callHandler('pluginAction', {command: 'noop'});</script></body></html>";
  return html;
}

void BM_OneWebViewOpenAndClosed(benchmark::State& state) {
  WorkspaceStore store;
  QWidget window;
  window.resize(1380, 900);
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setGeometry(window.rect());
  window.show();
  const Json closed{{"type", "column"}, {"id", "root"}, {"children", Json::array({{{"type", "text"}, {"value", "x"}}})}};
  const Json open{{"type", "column"},
                  {"id", "root"},
                  {"children", Json::array({{{"type", "webview"}, {"id", "web"}, {"html", benchPage()}, {"height", 600}}})}};
  view->setRoot(closed);
  view->rebuildNow();
  runEventsFor(200);
  const TreeMemory before = treeMemory();
  TreeMemory opened, closedNow, settled, firstClosed;
  bool first = true;
  double releaseMs = 0;
  for (auto _ : state) {
    view->setRoot(open);
    view->rebuildNow();
    auto* control = qobject_cast<WebViewControl*>(view->controlForTarget("web"));
    if (!control) {
      state.SkipWithError("no web view was built");
      return;
    }
    bool loaded = false;
    auto watchLoad = [&] {
      QObject::connect(control->page(), &WebPage::loadFinished, control, [&] { loaded = true; });
    };
    if (control->webView()) watchLoad();
    else QObject::connect(control, &WebViewControl::pageCreated, control, watchLoad);
    QElapsedTimer loading;
    loading.start();
    while (!loaded && loading.elapsed() < 30000) runEventsFor(20);
    if (!loaded) {
      state.SkipWithError("the page did not load");
      return;
    }
    runEventsFor(1000);  // the page settles (layout, paint, the handler's reply)
    opened = treeMemory();
    view->setRoot(closed);
    view->rebuildNow();
    QElapsedTimer clock;
    clock.start();
    // Closed: the page's renderer process ends and the tree shrinks; give it up to five seconds.
    do {
      runEventsFor(100);
      closedNow = treeMemory();
    } while (clock.elapsed() < kReleaseDeadlineMs && closedNow.processes >= opened.processes);
    runEventsFor(500);
    closedNow = treeMemory();
    releaseMs = static_cast<double>(clock.elapsed());
    if (clock.elapsed() < kSettledMs) runEventsFor(static_cast<int>(kSettledMs - clock.elapsed()));
    settled = treeMemory();
    if (first) firstClosed = closedNow;
    first = false;
  }
  state.counters["beforeRssMB"] = before.rssMb;
  state.counters["beforePssMB"] = before.pssMb;
  state.counters["openRssMB"] = opened.rssMb;
  state.counters["openPssMB"] = opened.pssMb;
  state.counters["openProcesses"] = opened.processes;
  state.counters["closedRssMB"] = closedNow.rssMb;
  state.counters["closedPssMB"] = closedNow.pssMb;
  state.counters["closedProcesses"] = closedNow.processes;
  state.counters["closed3sRssMB"] = settled.rssMb;
  state.counters["closed3sPssMB"] = settled.pssMb;
  state.counters["growthSinceFirstCloseRssMB"] = closedNow.rssMb - firstClosed.rssMb;
  state.counters["releasedRssMB"] = opened.rssMb - closedNow.rssMb;
  state.counters["releaseMs"] = releaseMs;
  state.counters["goal_openPssMB"] = kGoalMb;
  state.counters["withinGoalRss"] = opened.rssMb < kGoalMb ? 1 : 0;
  state.counters["withinGoalPss"] = opened.pssMb < kGoalMb ? 1 : 0;
}
BENCHMARK(BM_OneWebViewOpenAndClosed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  korvane::configureWebEngine();  // as the program's entry does
  korvane::deferWebEngineGraphics();  // as the program does
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
