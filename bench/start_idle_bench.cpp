// The program's start-up and its memory at rest, each start a process of its own on a private X
// server (Xvfb, started by this benchmark) with a fresh support directory and fresh settings:
//
// - BM_StartAgainstBareWindow: the program with an empty workspace beside a bare Qt window of the
//   same size (bench/bare_qt_window.cpp). Figures: the time from launch to the final painted frame
//   and the resident size once idle, each as a ratio to the bare window's. Goals: start under twice
//   the bare window's, idle memory under 2.5 times.
// - BM_StartWithLargeWorkspace: the program with a workspace of 5,000 requests whose state file is
//   about 52 MB, started twice: the first start (no settings yet) and a later one. Goals: ready
//   (final frame) within 3 s on the first start and within 1 s on a later one; resident size at rest
//   under four times the state file's size.
//
// The final frame is read off the programs' frame log (runner/frame_log.h): the last frame before
// the process stays quiet, that is, paints nothing and uses under a tenth of a core, for two seconds.
// Memory counts the process and its children (VmRSS), and the peak of the process itself (VmHWM).
// KORVANE_BENCH_PROGRAM names another build of the program to measure (an older one, to compare).
#include "bench/private_x_server.h"
#include "core/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

using korvane::Json;
using korvane::bench::XServer;
using korvane::bench::xServer;

constexpr qint64 kQuietMs = 2000;
constexpr qint64 kStartDeadlineMs = 90000;
constexpr double kQuietCpuShare = 0.1;

// ---- /proc readers ----

double statusMb(qint64 pid, const char* field) {
  QFile file(QStringLiteral("/proc/%1/status").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// The fields of /proc/<pid>/stat after the command name.
QList<QByteArray> statFields(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.readAll();
  return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

QList<qint64> childrenOf(qint64 pid) {
  QList<qint64> children;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 candidate = entry.toLongLong(&number);
    if (number && statFields(candidate).value(1).toLongLong() == pid) children << candidate;
  }
  return children;
}

double treeRssMb(qint64 pid) {
  double total = statusMb(pid, "VmRSS:");
  for (qint64 child : childrenOf(pid)) total += treeRssMb(child);
  return total;
}

// CPU time of the process (all its threads) in milliseconds.
double cpuMs(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- One launch ----

struct Launch {
  double finalFrameMs = 0;
  double idleRssMb = 0;
  double peakRssMb = 0;
  QString error;
};

Launch launch(const QString& program, const QString& supportDir, const QString& home) {
  Launch result;
  if (xServer().display().isEmpty()) {
    result.error = QStringLiteral("no private X server (is Xvfb installed?)");
    return result;
  }
  QProcessEnvironment env = xServer().environment();
  env.insert(QStringLiteral("KORVANE_FRAME_LOG"), QStringLiteral("1"));
  env.insert(QStringLiteral("KORVANE_SUPPORT_DIR"), supportDir);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));

  QProcess process;
  process.setProcessEnvironment(env);
  process.setProgram(program);
  process.setReadChannel(QProcess::StandardError);
  process.setStandardOutputFile(QProcess::nullDevice());
  const qint64 launchedAt = QDateTime::currentMSecsSinceEpoch();
  process.start();
  if (!process.waitForStarted(10000)) {
    result.error = QStringLiteral("could not start ") + program;
    return result;
  }
  const qint64 pid = process.processId();
  qint64 lastFrame = 0;
  qint64 quietSince = QDateTime::currentMSecsSinceEpoch();
  double cpuAtQuiet = cpuMs(pid);
  QByteArray pending;
  while (true) {
    process.waitForReadyRead(50);
    pending += process.readAllStandardError();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QByteArray line = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (line.startsWith("korvane.frame ")) {
        lastFrame = line.mid(14).toLongLong();
        quietSince = QDateTime::currentMSecsSinceEpoch();
        cpuAtQuiet = cpuMs(pid);
      }
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (process.state() == QProcess::NotRunning) {
      result.error = QStringLiteral("exited before it was idle");
      return result;
    }
    if (now - launchedAt > kStartDeadlineMs) {
      result.error = QStringLiteral("not idle within the deadline");
      break;
    }
    if (lastFrame > 0 && now - quietSince >= kQuietMs) {
      // Quiet only if it also rested: a busy process that paints nothing is still starting.
      const double cpu = cpuMs(pid);
      if (cpu - cpuAtQuiet <= kQuietCpuShare * static_cast<double>(now - quietSince)) break;
      quietSince = now;
      cpuAtQuiet = cpu;
    }
  }
  result.finalFrameMs = static_cast<double>(lastFrame - launchedAt);
  result.idleRssMb = treeRssMb(pid);
  result.peakRssMb = statusMb(pid, "VmHWM:");
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(3000);
  return result;
}

// ---- Benchmarks ----

QString korvaneProgram() {
  const QString chosen = qEnvironmentVariable("KORVANE_BENCH_PROGRAM");
  return chosen.isEmpty() ? QStringLiteral(KORVANE_PROGRAM) : chosen;
}

void BM_StartAgainstBareWindow(benchmark::State& state) {
  state.counters["goal_startRatio"] = 2.0;
  state.counters["goal_idleRssRatio"] = 2.5;
  for (auto _ : state) {
    QTemporaryDir bareHome, home, support;
    const Launch bare = launch(QStringLiteral(BARE_WINDOW_PROGRAM), support.path(), bareHome.path());
    const Launch program = launch(korvaneProgram(), support.path(), home.path());
    if (!bare.error.isEmpty() || !program.error.isEmpty()) {
      state.SkipWithError(qPrintable(bare.error.isEmpty() ? QStringLiteral("program: ") + program.error
                                                          : QStringLiteral("bare window: ") + bare.error));
      return;
    }
    state.counters["bareStartMs"] = bare.finalFrameMs;
    state.counters["startMs"] = program.finalFrameMs;
    state.counters["startRatio"] = program.finalFrameMs / bare.finalFrameMs;
    state.counters["bareIdleRssMB"] = bare.idleRssMb;
    state.counters["idleRssMB"] = program.idleRssMb;
    state.counters["idleRssRatio"] = program.idleRssMb / bare.idleRssMb;
  }
}
BENCHMARK(BM_StartAgainstBareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A state file of 5,000 requests in 200 folders of four collections, each request with a body of
// about 10 KB: about 52 MB.
QByteArray largeWorkspace() {
  const std::string filler =
      R"({"items":[{"id":1,"name":"widget","tags":["alpha","beta"],"price":12.5,"note":"lorem ipsum dolor"}]})";
  std::string body;
  while (body.size() < 10200) body += filler;
  Json collections = Json::array();
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    Json folders = Json::array();
    for (int f = 0; f < 50; ++f) {
      Json requests = Json::array();
      for (int r = 0; r < 25; ++r, ++n) {
        requests.push_back(Json{{"id", "req-" + std::to_string(n)},
                                {"name", "Request " + std::to_string(n)},
                                {"method", "POST"},
                                {"url", "https://api.example.test/v1/items/" + std::to_string(n)},
                                {"headers", {{"Accept", "application/json"}, {"X-Trace", std::to_string(n)}}},
                                {"body", body}});
      }
      folders.push_back(Json{{"id", "folder-" + std::to_string(c) + "-" + std::to_string(f)},
                             {"name", "Folder " + std::to_string(f)},
                             {"folders", Json::array()},
                             {"requests", std::move(requests)}});
    }
    collections.push_back(Json{{"id", "c" + std::to_string(c)},
                               {"name", "Collection " + std::to_string(c)},
                               {"requests", Json::array()},
                               {"folders", std::move(folders)}});
  }
  const Json document{{"format", "korvane.appState"},
                      {"version", 1},
                      {"collections", std::move(collections)},
                      {"activeCollectionId", "c1"},
                      {"pluginData", {{"theme", "light"}}}};
  return QByteArray::fromStdString(korvane::dumpCompact(document));
}

void BM_StartWithLargeWorkspace(benchmark::State& state) {
  const QByteArray workspace = largeWorkspace();
  const double stateMb = static_cast<double>(workspace.size()) / (1024.0 * 1024.0);
  state.counters["stateMB"] = stateMb;
  state.counters["goal_firstStartMs"] = 3000;
  state.counters["goal_laterStartMs"] = 1000;
  state.counters["goal_firstIdleRssMB"] = 4 * stateMb;
  state.counters["goal_laterIdleRssMB"] = 4 * stateMb;
  for (auto _ : state) {
    QTemporaryDir home, support;
    QFile file(QDir(support.path()).filePath(QStringLiteral("app_state.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(workspace) != workspace.size()) {
      state.SkipWithError("state file not writable");
      return;
    }
    file.close();
    const Launch first = launch(korvaneProgram(), support.path(), home.path());
    const Launch later = launch(korvaneProgram(), support.path(), home.path());
    if (!first.error.isEmpty() || !later.error.isEmpty()) {
      state.SkipWithError(qPrintable(first.error.isEmpty() ? QStringLiteral("later start: ") + later.error
                                                           : QStringLiteral("first start: ") + first.error));
      return;
    }
    state.counters["firstStartMs"] = first.finalFrameMs;
    state.counters["firstIdleRssMB"] = first.idleRssMb;
    state.counters["firstPeakRssMB"] = first.peakRssMb;
    state.counters["laterStartMs"] = later.finalFrameMs;
    state.counters["laterIdleRssMB"] = later.idleRssMb;
    state.counters["laterPeakRssMB"] = later.peakRssMb;
  }
}
BENCHMARK(BM_StartWithLargeWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  XServer display;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
