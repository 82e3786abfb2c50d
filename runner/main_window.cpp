/*
 * Sets the window's size and place, then registers the services and the voice-recorder channel,
 * and mounts the launch screen last. The channel's handler holds the recorder, a child of the
 * window, through a guarded pointer, so a call that comes after its destruction is ignored.
 */
#include "runner/main_window.h"

#include "shell/entry.h"
#include "core/method_channel.h"
#include "core/platform_services.h"
#include "runner/native_voice_recorder.h"

#include <QGuiApplication>
#include <QScreen>

namespace korvane {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), nativeVoiceRecorder_(new NativeVoiceRecorder(this)) {
  setWindowTitle(QStringLiteral("Korvane"));
  setMinimumSize(kWindowMinWidth, kWindowMinHeight);
  resize(kWindowWidth, kWindowHeight);
  // Centres within the area that panels leave free: in 1920 x 1040 at the origin, the window's top
  // left lands at about 270, 70.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // Services and the channel exist before the application code starts, as it may use them at once.
  PlatformServices::instance().registerAll();
  QPointer<NativeVoiceRecorder> recorder(nativeVoiceRecorder_);
  MethodChannelRegistry::instance().setHandler(
      QString::fromLatin1(kNativeVoiceRecorderChannel),
      [recorder](const MethodCall& call, MethodReply reply) {
        if (recorder) recorder->handle(call, std::move(reply));
      },
      nativeVoiceRecorder_);
  launchScreen_ = mountLaunchScreen(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::bringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

}  // namespace korvane
