// The cURL editor while the user types, with a request of 20 headers and a 20 KB JSON body: one
// keystroke in the editor itself, and one keystroke in the URL field, after which the studio view
// rebuilds and the editor takes the regenerated text. Goal: under 8 ms of UI time per keystroke.
#include "bench/bench_main.h"
#include "renderer/curl_editor.h"
#include "renderer/studio_view.h"
#include "requests/request_to_curl.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using korvane::Json;

korvane::RequestPtr largeRequest() {
  auto request = std::make_shared<korvane::RequestRecord>();
  request->id = "bench";
  request->method = "POST";
  request->url = "https://api.test/orders";
  for (int i = 0; i < 20; ++i) request->headers["X-Header-" + std::to_string(i)] = "value " + std::to_string(i);
  Json body = Json::array();
  while (body.dump().size() < 20000) body.push_back(Json{{"id", body.size()}, {"name", "item's name"}, {"tags", {"a", "b"}}});
  request->body = body.dump(2);
  return request;
}

struct Studio {
  Studio() {
    store.activeRequest = largeRequest();
    window.resize(1000, 800);
    view = new korvane::StudioView(&store, nullptr, korvane::StudioViewRole::main, &window);
    view->setGeometry(0, 0, 1000, 800);
    view->setRoot(Json{{"type", "column"}, {"id", "root"}, {"children", Json::array({{{"type", "requestCurlEditor"}}})}});
    window.show();
    view->rebuildNow();
    QApplication::processEvents();
    editor = view->findChild<korvane::RequestCurlEditor*>();
  }
  korvane::WorkspaceStore store;
  QWidget window;
  korvane::StudioView* view = nullptr;
  korvane::RequestCurlEditor* editor = nullptr;
};

void BM_KeystrokeInCurlEditor(benchmark::State& state) {
  state.counters["goal_ms"] = 8;
  Studio studio;
  studio.editor->setDebounceMs(60 * 60 * 1000);  // the parse runs after typing stops, not per key
  QPlainTextEdit* field = studio.editor->field();
  field->moveCursor(QTextCursor::End);
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field, &press);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_KeystrokeInCurlEditor)->Unit(benchmark::kMillisecond);

void BM_UrlKeystrokeSyncsCurlEditor(benchmark::State& state) {
  state.counters["goal_ms"] = 8;
  Studio studio;
  int i = 0;
  for (auto _ : state) {
    studio.store.activeRequest->url = "https://api.test/orders/" + std::to_string(i++);
    studio.store.notify();
    studio.view->rebuildNow();
    QApplication::processEvents();
  }
  if (!studio.editor->text().contains(QString::fromStdString(studio.store.activeRequest->url)))
    state.SkipWithError("the editor fell out of sync");
}
BENCHMARK(BM_UrlKeystrokeSyncsCurlEditor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
