// A send of a 5 MB response from a loopback server with the response viewer on screen, through the
// store update, the save that follows (state file and preference mirror, with new content each time)
// and the viewer's rebuild. What is measured is the longest stall of the UI thread: the largest gap
// between ticks of a 5 ms timer on it. Goal: under 100 ms.
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "bench/bench_main.h"
#include "bench/stall_meter.h"
#include "renderer/studio_view.h"
#include "requests/http_exchange.h"
#include "requests/send_pipeline.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace korvane;
using namespace std::chrono_literals;

constexpr auto kGoal = 100ms;
constexpr auto kDeadline = 20s;  // one send, save and rebuild; the benchmark fails past it

std::string fiveMegabyteJson() {
  std::string body = "[\n  {\"run\": \"00000000\"},\n";
  for (int i = 0; body.size() < kMaxResponseBytes - 4096; ++i)
    body += "  {\"id\": " + std::to_string(i) + ", \"name\": \"item " + std::to_string(i) +
            "\", \"tags\": [\"a\", \"b\"], \"active\": true},\n";
  body += "  {}\n]";
  return body;
}

// Answers every request with the 5 MB body, from its own thread so that serving it costs the UI
// thread nothing. Each answer differs in its first item, so every save has new content.
class LoopbackServer {
 public:
  LoopbackServer() : body_(fiveMegabyteJson()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/large"; }

 private:
  void serve() {
    int answered = 0;
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char chunk[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::read(client, chunk, sizeof chunk);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      std::string body = body_;
      const std::string mark = std::to_string(++answered);
      body.replace(body.find("00000000") + 8 - mark.size(), mark.size(), mark);
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t put = ::write(client, answer.data() + sent, answer.size() - sent);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
      }
      ::close(client);
    }
  }

  std::string body_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The longest gap between ticks of a 5 ms timer on the UI thread while it runs.
using bench::StallMeter;

struct ViewerOnScreen {
  ViewerOnScreen() {
    TargetRegistry::instance().clear();
    auto request = std::make_shared<RequestRecord>();
    request->id = "large";
    request->url = server.url();
    store.activeRequest = request;
    for (int i = 0; i < 200; ++i) store.pluginData["entry" + std::to_string(i)] = {{"value", i}};
    store.pluginData["viewerCopy"] = {{"response", ""}};  // a plugin keeping the last response
    window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    view = new StudioView(&store, nullptr, StudioViewRole::main, window.get());
    view->setGeometry(0, 0, 1000, 700);
    window->show();
    view->setRoot(Json::parse(R"({"type": "column", "id": "root", "children": [{"type": "responseViewer"}]})"));
    pipeline = std::make_unique<SendPipeline>(store);
  }

  // Waits, with a deadline, for the send, its save and the viewer's rebuild to be over.
  bool sendAndSettle() {
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    auto connection = QObject::connect(pipeline.get(), &SendPipeline::sendFinished, [&] { finished = true; });
    pipeline->scheduleSend();
    auto saving = [this] {
      const SaveState& s = store.saveState();
      return s.saveTimer || s.inFlightSave || s.fileWrite.isRunning();
    };
    while ((!finished || saving()) && clock.elapsed() < kDeadline.count() * 1000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    // The viewer's rebuild and repaint after the last notification.
    const qint64 settleUntil = clock.elapsed() + 300;
    while (clock.elapsed() < settleUntil) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return finished && !saving();
  }

  LoopbackServer server;
  WorkspaceStore store;
  std::unique_ptr<QWidget> window;
  StudioView* view = nullptr;
  std::unique_ptr<SendPipeline> pipeline;
};

void BM_LargeResponseSendSaveLongestUiStall_Goal100ms(benchmark::State& state) {
  ViewerOnScreen bench;
  StallMeter meter;
  qint64 worst = 0;
  for (auto _ : state) {
    meter.start();
    const bool settled = bench.sendAndSettle();
    const qint64 stall = meter.stop();
    if (!settled) {
      state.SkipWithError("the send, save and rebuild did not finish in time");
      break;
    }
    if (bench.store.response.body.size() < 1024 * 1024) {
      state.SkipWithError("the response did not arrive");
      break;
    }
    worst = std::max(worst, stall);
    state.SetIterationTime(static_cast<double>(stall) / 1000.0);
  }
  state.counters["worst_stall_ms"] = static_cast<double>(worst);
  state.counters["goal_worst_stall_ms"] = static_cast<double>(kGoal.count());
  state.SetLabel(worst < kGoal.count() ? "within goal" : "OVER GOAL");
}
BENCHMARK(BM_LargeResponseSendSaveLongestUiStall_Goal100ms)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
