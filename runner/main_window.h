#pragma once
// The host's main window: it always opens at 1380 x 900, centred, no smaller than 1100 x 720 (no
// frame is restored), registers the platform services, serves the voice-recorder channel and hands
// its content over to the application's launch screen.

#include <QMainWindow>

namespace korvane {

class LaunchScreen;
class NativeVoiceRecorder;

constexpr int kWindowWidth = 1380;
constexpr int kWindowHeight = 900;
constexpr int kWindowMinWidth = 1100;
constexpr int kWindowMinHeight = 720;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  NativeVoiceRecorder* nativeVoiceRecorder() const { return nativeVoiceRecorder_; }
  LaunchScreen* launchScreen() const { return launchScreen_; }

  // Brings the window to the front and gives it focus (after launch, and when the host is re-activated).
  void bringToFront();

 private:
  NativeVoiceRecorder* nativeVoiceRecorder_ = nullptr;
  LaunchScreen* launchScreen_ = nullptr;
};

}  // namespace korvane
