// A model's answer read into plugin source, against a local server standing in for the service: the
// largest answer a plugin may come from, read whole, normalised and checked. Reported: the time to
// the outcome and the longest the event loop was held up meanwhile, with the goal as a goal_*
// counter: no answer holds the window up for more than 100 ms.
#include "ai/build_prompts.h"
#include "ai/openai_responses_client.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "core/json.h"
#include "plugins/plugin_source.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace korvane;

namespace {

// Answers every request with one 200 reply of the given body, then closes the connection.
class AnswerServer : public QObject {
 public:
  explicit AnswerServer(QByteArray body) : body_(std::move(body)) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
  }
  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

 private:
  void serve(QTcpSocket* socket) {
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
      request->append(socket->readAll());
      const qsizetype end = request->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = request->left(end).toLower();
      const qsizetype at = head.indexOf("content-length:");
      const qint64 length = at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
      if (request->size() < end + 4 + length) return;
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(body_.size()) + "\r\n\r\n");
      socket->write(body_);
      socket->disconnectFromHost();
    });
  }

  QTcpServer server_;
  QByteArray body_;
};

QByteArray answerBody(std::size_t dataBytes) {
  const std::string source = "module.exports = {\n  manifest: { id: \"big\" },\n  transformApp(app) { return app; },\n"
                             "  data: \"" + std::string(dataBytes, 'a') + "\"\n};";
  const std::string answer = "Here is the plugin.\n```js\n" + source + "\n```\nIt keeps some data.";
  return QByteArray::fromStdString(dumpCompact(Json{{"output", {{{"content", {{{"text", answer}}}}}}}}));
}

// One build against the server, with the event loop probed every 5 ms: the longest gap between probes.
void runBuild(benchmark::State& state, const QByteArray& body, bool refused) {
  AnswerServer server(body);
  Preferences().setString(profilePreferenceKey(QString::fromLatin1(kOpenAiBaseUrlPreference)), server.origin());
  double longestStallMs = 0;
  double totalMs = 0;
  for (auto _ : state) {
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    double longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      longest = std::max(longest, static_cast<double>(sinceProbe.nsecsElapsed()) / 1e6);
      sinceProbe.restart();
    });
    probe.start();
    QElapsedTimer stopwatch;
    stopwatch.start();
    std::string failure;
    try {
      benchmark::DoNotOptimize(QCoro::waitFor(requestPluginBuild("sk-bench", "", "Big", "rightPanel", "Keep data", {})));
    } catch (...) {
      failure = currentErrorText();
    }
    totalMs += static_cast<double>(stopwatch.nsecsElapsed()) / 1e6;
    longestStallMs = std::max(longestStallMs, std::max(longest, static_cast<double>(sinceProbe.nsecsElapsed()) / 1e6));
    if (refused != (failure.find(kOpenAiAnswerTooLarge) != std::string::npos)) {
      state.SkipWithError(failure.empty() ? "the answer was used" : failure.c_str());
      break;
    }
  }
  state.counters["outcome_ms"] = totalMs / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["longest_stall_ms"] = longestStallMs;
  state.counters["goal_ms"] = 100;
}

}  // namespace

// The largest answer that fits a plugin: read, normalised and checked.
static void BM_LargestPluginAnswerRead(benchmark::State& state) {
  runBuild(state, answerBody(static_cast<std::size_t>(kMaxPluginSourceUnits) - 200), false);
}
BENCHMARK(BM_LargestPluginAnswerRead)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
