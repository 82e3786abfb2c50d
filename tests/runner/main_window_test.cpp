#include "runner/main_window.h"

#include "shell/launch_screen.h"
#include "core/method_channel.h"
#include "core/platform_services.h"
#include "runner/native_voice_recorder.h"
#include "support/temp_support_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace korvane {
namespace {

TEST(MainWindow, OpensAtItsFixedGeometry) {
  test::TempSupportDir dir;
  MainWindow window;
  window.show();
  EXPECT_EQ(window.windowTitle(), "Korvane");
  EXPECT_EQ(window.size(), QSize(1380, 900));
  EXPECT_EQ(window.minimumSize(), QSize(1100, 720));
  window.resize(800, 600);
  EXPECT_EQ(window.size(), QSize(1100, 720));
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  MainWindow second;
  EXPECT_EQ(QRect(second.pos(), second.size()).center(), area.center());
  EXPECT_TRUE(window.testAttribute(Qt::WA_QuitOnClose));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.launchScreen()->state() != LaunchScreen::State::Waiting; }, 20000));
  EXPECT_EQ(window.centralWidget(), window.launchScreen());
}

TEST(MainWindow, RegistersThePlatformServicesInOrder) {
  test::TempSupportDir dir;
  MainWindow window;
  EXPECT_EQ(PlatformServices::instance().registeredNames(),
            (QStringList{"fileDialogs", "webView", "javaScriptEngine", "secureStorage", "camera",
                         "standardDirectories", "audioRecorder", "preferences", "sqlite", "bluetoothLe",
                         "videoPlayer"}));
}

TEST(MainWindow, VoiceRecorderChannelIsServedWhileTheWindowLives) {
  test::TempSupportDir dir;
  auto window = std::make_unique<MainWindow>();
  auto& channels = MethodChannelRegistry::instance();
  std::optional<MethodResult> answer;
  channels.invoke(kNativeVoiceRecorderChannel, MethodCall{"stop", nullptr}, [&](const MethodResult& r) { answer = r; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
  EXPECT_EQ(answer->kind, MethodResult::Kind::Error);
  EXPECT_EQ(answer->code, kNotRecordingCode);
  answer.reset();
  channels.invoke(kNativeVoiceRecorderChannel, MethodCall{"Start", nullptr}, [&](const MethodResult& r) { answer = r; });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, MethodResult::Kind::NotImplemented);
  window.reset();  // the window is gone: calls get no answer
  bool answered = false;
  channels.invoke(kNativeVoiceRecorderChannel, MethodCall{"start", nullptr}, [&](const MethodResult&) { answered = true; });
  EXPECT_FALSE(answered);
}

// Whether the process has installed a handler for the signal (Linux: the SigCgt mask in /proc).
bool catchesSignal(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// The program started by a test keeps every file it writes in the test's directory: its support
// directory, and its preference store (QSettings writes under XDG_CONFIG_HOME), which would
// otherwise land in the user's own configuration and pile up there run after run.
QProcessEnvironment hostEnvironment(const test::TempSupportDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KORVANE_SUPPORT_DIR", dir.path());
  env.insert("XDG_CONFIG_HOME", dir.file("config"));
  return env;
}

QString hostProgram() { return QCoreApplication::applicationDirPath() + "/../runner/korvane"; }

TEST(HostProcess, TerminationSignalsQuitCleanly) {
  test::TempSupportDir dir;
  QString program = hostProgram();
  ASSERT_TRUE(QFile::exists(program));
  for (int signal : {SIGTERM, SIGINT}) {
    QProcess host;
    host.setProcessEnvironment(hostEnvironment(dir));
    host.start(program, {});
    ASSERT_TRUE(host.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return catchesSignal(host.processId(), signal); }, 10000));
    ::kill(static_cast<pid_t>(host.processId()), signal);
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << signal;
    EXPECT_EQ(host.exitCode(), 0) << signal;
  }
}

TEST(HostProcess, PreferencesStayInTheTestsDirectory) {
  test::TempSupportDir dir;
  QProcess host;
  host.setProcessEnvironment(hostEnvironment(dir));
  host.start(hostProgram(), {});
  ASSERT_TRUE(host.waitForStarted(5000));
  // The first save writes the state file, then its mirror in the preferences, which must land in
  // the test's own configuration directory (the wait fails when they go anywhere else).
  const QString preferences = dir.file("config/Korvane/Korvane.conf");
  const bool saved = QTest::qWaitFor(
      [&] { return QFile::exists(dir.file("app_state.json")) && QFile::exists(preferences); }, 60000);
  ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
  ASSERT_TRUE(host.waitForFinished(10000));
  EXPECT_TRUE(saved) << "no state file, or no preference store in the test's directory";
}

}  // namespace
}  // namespace korvane
