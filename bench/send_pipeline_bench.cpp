// The send path's own cost on loopback: a bare QNetworkAccessManager GET against the exchange alone,
// the whole pipeline (with its prescribed pauses set to zero) and its own share of it, decoding a
// 5 MB body, and an endless body cut at the cap. Goals: an exchange (bare or ours) under 3 ms, the
// whole send without pauses and the save after it under 10 ms each, decoding 5 MB under 100 ms.
#include "core/debug_log.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "bench/bench_main.h"
#include "requests/http_exchange.h"
#include "requests/send_pipeline.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

using namespace korvane;

// A minimal loopback server answering every request with one fixed small JSON body.
class TinyServer : public QTcpServer {
 public:
  TinyServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          buffer(socket) += socket->readAll();
          if (!buffer(socket).contains("\r\n\r\n")) return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                        "Connection: close\r\n\r\n{\"ok\":true}");
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/ok").arg(serverPort()); }

 private:
  static QByteArray& buffer(QTcpSocket* socket) {
    static QHash<QTcpSocket*, QByteArray> buffers;
    return buffers[socket];
  }
};

TinyServer& server() {
  static TinyServer s;
  return s;
}

QCoro::Task<> bareGet(QString url) {
  QNetworkAccessManager nam;
  QNetworkReply* reply = co_await nam.get(QNetworkRequest(QUrl(url)));
  reply->readAll();
  reply->deleteLater();
}

// A store of 200 plugin data entries whose active request asks the loopback server, and a pipeline
// over it with its prescribed pauses at zero.
struct PipelineOverServer {
  PipelineOverServer() {
    for (int i = 0; i < 200; ++i) store.pluginData["entry" + std::to_string(i)] = {{"value", i}};
    auto request = std::make_shared<RequestRecord>();
    request->id = "bench";
    request->url = server().url().toStdString();
    store.activeRequest = request;
    pipeline = std::make_unique<SendPipeline>(store);
    SendPipeline::Timings timings;
    timings.coalesce = timings.framePause = std::chrono::milliseconds(0);
    pipeline->setTimingsForTesting(timings);
  }

  WorkspaceStore store;
  std::unique_ptr<SendPipeline> pipeline;
};

void BM_BareQnamGet(benchmark::State& state) {
  state.counters["goal_ms"] = 3;
  for (auto _ : state) QCoro::waitFor(bareGet(server().url()));
}
BENCHMARK(BM_BareQnamGet)->Unit(benchmark::kMillisecond);

void BM_HttpExchange(benchmark::State& state) {
  state.counters["goal_ms"] = 3;
  RequestRecord request;
  request.id = "bench";
  request.url = server().url().toStdString();
  for (auto _ : state) {
    RawResponse raw = QCoro::waitFor(sendHttpRequest(nullptr, request, false));
    benchmark::DoNotOptimize(responseText(raw));
  }
}
BENCHMARK(BM_HttpExchange)->Unit(benchmark::kMillisecond);

void BM_SendPipelineWithoutPauses(benchmark::State& state) {
  state.counters["goal_ms"] = 10;
  PipelineOverServer bench;
  SendPipeline& pipeline = *bench.pipeline;
  for (auto _ : state) QCoro::waitFor(pipeline.sendActiveRequest());
}
BENCHMARK(BM_SendPipelineWithoutPauses)->Unit(benchmark::kMillisecond);

// The pipeline's own share of a send, read off its phase lines: from "start" to "beforeRequest.done"
// (copy, hooks, placeholders) and from "http.done" to "finished" (response record, plugin data
// entries, the response-key pass, save and rebuild requests), with the prescribed pauses at zero.
// The exchange between them is what BM_HttpExchange measures. Goal: under 3 ms median.
void BM_SendPipelineOwnOverhead(benchmark::State& state) {
  state.counters["goal_ms"] = 3;
  PipelineOverServer bench;
  SendPipeline& pipeline = *bench.pipeline;
  QElapsedTimer clock;
  clock.start();
  QHash<QString, qint64> stamps;
  setLogSinkForTesting([&](const QString& line) {
    if (line.startsWith(QLatin1String("SEND PHASE phase=")))
      stamps[line.section(QLatin1Char(' '), 2, 2).mid(6)] = clock.nsecsElapsed();
  });
  for (auto _ : state) {
    stamps.clear();
    QCoro::waitFor(pipeline.sendActiveRequest());
    const qint64 own = (stamps.value("beforeRequest.done") - stamps.value("start")) +
                       (stamps.value("finished") - stamps.value("http.done"));
    state.SetIterationTime(static_cast<double>(own) / 1e9);
  }
  setLogSinkForTesting([](const QString&) {});
}
BENCHMARK(BM_SendPipelineOwnOverhead)->UseManualTime()->Unit(benchmark::kMillisecond);

QCoro::Task<bool> savedOrFailed(WorkspaceStore& store, std::string* failure) {
  try {
    co_await saveNow(store);
  } catch (const std::exception& e) {
    *failure = e.what();
  }
  co_return true;
}

// The immediate save every send ends with (app_state.json and the preference mirror), measured
// alone so that the pipeline's own share of BM_SendPipelineWithoutPauses can be read off.
void BM_SaveNowAfterSend(benchmark::State& state) {
  state.counters["goal_ms"] = 10;
  WorkspaceStore store;
  for (int i = 0; i < 200; ++i) store.pluginData["entry" + std::to_string(i)] = {{"value", i}};
  std::string failure;
  int iteration = 0;
  for (auto _ : state) {
    store.pluginData["lastResponseAt"] = ++iteration;  // new content, as after every send
    QCoro::waitFor(savedOrFailed(store, &failure));
  }
  if (!failure.empty()) state.SkipWithError(failure.c_str());
}
BENCHMARK(BM_SaveNowAfterSend)->Unit(benchmark::kMillisecond);

void BM_ResponseText5MB(benchmark::State& state) {
  state.counters["goal_ms"] = 100;
  RawResponse raw;
  raw.statusCode = 200;
  raw.headers["content-type"] = "application/json";
  raw.body = QByteArray(kMaxResponseBytes, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(responseText(raw));
}
BENCHMARK(BM_ResponseText5MB)->Unit(benchmark::kMillisecond);

// A loopback server whose chunked body never ends: 64 KB chunks for as long as the client reads.
class EndlessServer : public QTcpServer {
 public:
  EndlessServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          socket->readAll();
          if (socket->property("answered").toBool()) return;
          socket->setProperty("answered", true);
          socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
          feed(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/endless").arg(serverPort()); }

 private:
  static void feed(QTcpSocket* socket) {
    static const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
      socket->write(chunk);
  }
};

QCoro::Task<> sendExpectingFailure(RequestRecord request, std::string* failure) {
  try {
    co_await sendHttpRequest(nullptr, request, false);
  } catch (const std::exception& e) {
    *failure = e.what();
  }
}

// An endless body is cut at the 5 MB cap: the time until the send fails. Goal: well under a second
// (the client reads at most 256 KB past the cap before it closes the connection).
void BM_EndlessBodyCutAtCap(benchmark::State& state) {
  state.counters["goal_ms"] = 1000;
  EndlessServer endless;
  RequestRecord request;
  request.id = "bench";
  request.url = endless.url().toStdString();
  for (auto _ : state) {
    std::string failure;
    QCoro::waitFor(sendExpectingFailure(request, &failure));
    if (failure != kBodyTooLargeMessage) state.SkipWithError(("unexpected end: " + failure).c_str());
  }
}
BENCHMARK(BM_EndlessBodyCutAtCap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvane::bench::runBenchmarks(argc, argv);
}
