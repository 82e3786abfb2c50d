#pragma once
// The common body of a benchmark program's main: the application's names, a temporary support
// directory and preference store so no user file is touched, a silent log, the studio's node
// builders, then the benchmarks.

#include "core/debug_log.h"
#include "plugins/js_engine.h"
#include "shell/subsystem_wiring.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace korvane::bench {

// Call with the application object already made.
inline int runBenchmarks(int argc, char** argv) {
  configureScriptEngine();  // plugin scripts run on the engine as the program sets it up
  QCoreApplication::setApplicationName("KorvaneBench");
  QCoreApplication::setOrganizationName("Korvane");
  QTemporaryDir support;
  qputenv("KORVANE_SUPPORT_DIR", support.path().toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, support.filePath("settings"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, support.filePath("settings"));
  setLogSinkForTesting([](const QString&) {});  // log lines are not measured output
  registerStudioSubsystems();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace korvane::bench
