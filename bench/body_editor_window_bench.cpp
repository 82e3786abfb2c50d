// Opening a request with a large JSON body in the program's own window: the entry's start-up (launch
// screen, built-in plugins, application root, the request composer in the main panel) runs once, then
// each iteration makes a request whose body has 1,000 (or 10,000) top-level fields the active request
// and waits until the event loop is idle again: every build the change sets off, layout, target
// rectangles and the paint of the window. Goals: 1,000 fields in at most 200 ms, 10,000 in at most 2 s.
// A second benchmark types one letter into a value cell of such a body, as in a burst of typing: the
// write into the request and whatever runs until the window is idle and painted again. The save and
// the build wait until typing pauses; the time that build takes is reported beside the figure.
#include "core/json.h"
#include "renderer/studio_view.h"
#include "renderer/typing_pause.h"
#include "shell/app_root.h"
#include "shell/entry.h"
#include "shell/launch_screen.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include "bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>

#include <memory>
#include <string>

namespace {

using korvane::Json;

std::string bodyWithFields(int fields, int variant) {
  Json body = Json::object();
  for (int i = 0; i < fields; ++i)
    body["field" + std::to_string(i)] =
        i % 3 == 0 ? Json(i + variant) : Json("value " + std::to_string(i) + "." + std::to_string(variant));
  return korvane::dumpIndented(body);
}

// Runs the event loop until nothing is left to build or paint.
void untilIdle(korvane::StudioView* view) {
  for (int quiet = 0; quiet < 3;) {
    const bool busy = view->rebuildPending();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    quiet = busy ? 0 : quiet + 1;
  }
}

// The program as its entry starts it, in a 1380 x 900 window.
struct Program {
  Program() {
    window.resize(1380, 900);
    launch = korvane::mountLaunchScreen(window);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (launch->state() == korvane::LaunchScreen::State::Waiting && waited.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (view() && !view()->controlForTarget("urlInput") && waited.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  korvane::AppRoot* root() const { return qobject_cast<korvane::AppRoot*>(launch->root()); }
  korvane::StudioView* view() const { return root() ? root()->defaultStudioView() : nullptr; }
  bool ready() const { return view() && view()->controlForTarget("urlInput"); }

  // Makes a new request with that body the active one, as picking it in the tree does.
  void open(const std::string& body) {
    korvane::WorkspaceStore* store = root()->store();
    auto request = std::make_shared<korvane::RequestRecord>();
    request->id = "bench" + std::to_string(++opened);
    request->name = "Large body";
    request->method = "POST";
    request->body = body;
    store->activeRequest = request;
    store->notify();
  }

  QMainWindow window;
  korvane::LaunchScreen* launch = nullptr;
  int opened = 0;
};

Program& program() {
  static Program* shared = new Program;  // one start-up for every benchmark of the run
  return *shared;
}

void BM_BodyEditorOpenInProgramWindow(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  Program& p = program();
  if (!p.ready()) {
    state.SkipWithError("the program did not start");
    return;
  }
  const std::string bodies[] = {bodyWithFields(fields, 0), bodyWithFields(fields, 1)};
  int i = 0;
  for (auto _ : state) {
    const int before = p.view()->buildCount();
    p.open(bodies[i++ % 2]);
    untilIdle(p.view());
    p.window.repaint();
    QApplication::processEvents();
    state.PauseTiming();
    state.counters["builds"] = p.view()->buildCount() - before;
    // Back to a small body, so that each iteration opens the large one from a small screen.
    p.open("{}");
    untilIdle(p.view());
    state.ResumeTiming();
  }
  state.counters["fields"] = fields;
  state.counters["goal_ms"] = fields <= 1000 ? 200 : 2000.0 * fields / 10000.0;
}
BENCHMARK(BM_BodyEditorOpenInProgramWindow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BodyFieldKeystrokeInProgramWindow(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  Program& p = program();
  if (!p.ready()) {
    state.SkipWithError("the program did not start");
    return;
  }
  p.open(bodyWithFields(fields, 0));
  untilIdle(p.view());
  auto* cell = qobject_cast<QLineEdit*>(p.view()->controlForTarget("kvTable.Field_field2.value"));
  if (!cell) {
    state.SkipWithError("no value cell");
    return;
  }
  QApplication::setActiveWindow(&p.window);
  cell->setFocus();
  cell->end(false);
  untilIdle(p.view());
  const int buildsBefore = p.view()->buildCount();
  bool add = true;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                    add ? QStringLiteral("a") : QString());
    QApplication::sendEvent(cell, &press);
    untilIdle(p.view());
    p.window.repaint();
    QApplication::processEvents();
    add = !add;
  }
  state.counters["buildsPerKey"] =
      static_cast<double>(p.view()->buildCount() - buildsBefore) / static_cast<double>(state.iterations());
  // The build once typing pauses: the wait for it, less the pause itself.
  QElapsedTimer waited;
  waited.start();
  const int builds = p.view()->buildCount();
  while (p.view()->buildCount() == builds && waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  untilIdle(p.view());
  p.window.repaint();
  QApplication::processEvents();
  state.counters["pauseBuild_ms"] = static_cast<double>(waited.elapsed() - korvane::kTypingPauseMs);
  state.counters["fields"] = fields;
  state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_BodyFieldKeystrokeInProgramWindow)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
