#pragma once
// The program started as a process of its own on the benchmark's private X server (private_x_server.h)
// with a given support directory and home, watched until it is idle: the times from launch to its
// first and to its final painted frame, and its resident size once idle.
//
// The frames are read off the program's frame log (runner/frame_log.h): the final frame is the last
// one before the process stays quiet, that is, paints nothing and uses under a tenth of a core, for
// two seconds. Memory counts the process and its children (VmRSS), and the peak of the process itself
// (VmHWM). The including benchmark defines KORVANE_PROGRAM; KORVANE_BENCH_PROGRAM names another build
// of the program to measure (an older one, to compare).
#include "bench/private_x_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace korvane::bench {

inline constexpr qint64 kQuietMs = 2000;
inline constexpr qint64 kStartDeadlineMs = 90000;
inline constexpr double kQuietCpuShare = 0.1;

// ---- /proc readers ----

inline double statusMb(qint64 pid, const char* field) {
  QFile file(QStringLiteral("/proc/%1/status").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// The fields of /proc/<pid>/stat after the command name.
inline QList<QByteArray> statFields(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.readAll();
  return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

inline QList<qint64> childrenOf(qint64 pid) {
  QList<qint64> children;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 candidate = entry.toLongLong(&number);
    if (number && statFields(candidate).value(1).toLongLong() == pid) children << candidate;
  }
  return children;
}

inline double treeRssMb(qint64 pid) {
  double total = statusMb(pid, "VmRSS:");
  for (qint64 child : childrenOf(pid)) total += treeRssMb(child);
  return total;
}

// CPU time of the process (all its threads) in milliseconds.
inline double cpuMs(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- One launch ----

struct Launch {
  double firstFrameMs = 0;
  double finalFrameMs = 0;
  double idleRssMb = 0;
  double peakRssMb = 0;
  QString error;
};

inline Launch launch(const QString& program, const QString& supportDir, const QString& home) {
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
  qint64 firstFrame = 0;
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
        if (!firstFrame) firstFrame = lastFrame;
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
  result.firstFrameMs = static_cast<double>(firstFrame - launchedAt);
  result.finalFrameMs = static_cast<double>(lastFrame - launchedAt);
  result.idleRssMb = treeRssMb(pid);
  result.peakRssMb = statusMb(pid, "VmHWM:");
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(3000);
  return result;
}

inline QString korvaneProgram() {
  const QString chosen = qEnvironmentVariable("KORVANE_BENCH_PROGRAM");
  return chosen.isEmpty() ? QStringLiteral(KORVANE_PROGRAM) : chosen;
}

}  // namespace korvane::bench
