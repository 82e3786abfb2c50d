#pragma once
// The live camera picture of a `cameraPreview` node: a black card with the picture (mirrored for the
// front camera), a status line over it, and Start, Stop and Flip buttons. It owns a video renderer
// and at most one camera stream, and writes nothing into the plugin data.

#include "bridges/camera_capture.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace korvane {

inline constexpr const char* kCameraIdle = "Camera idle";
inline constexpr const char* kRequestingCamera = "Requesting camera access...";
inline constexpr const char* kCameraRunning = "Camera running";
inline constexpr const char* kCameraRunningWith = "Camera running - ";
inline constexpr const char* kCameraStopped = "Camera stopped";
inline constexpr const char* kCameraUnavailable = "Camera unavailable: ";
inline constexpr const char* kStartLabel = "Start";
inline constexpr const char* kStartingLabel = "Starting...";
inline constexpr const char* kStopLabel = "Stop";
inline constexpr const char* kFlipLabel = "Flip";
inline constexpr int kCameraPreviewDefaultHeight = 320;
inline constexpr int kCameraPreviewMinHeight = 280;
inline constexpr int kCameraPreviewMaxHeight = 720;

// What the node gives the view.
struct CameraPreviewConfig {
  bool audio = false;     // the node's `audio` or `allowMicrophone`
  bool autoplay = false;  // start as soon as the renderer is ready
  std::string facingMode = "user";
  int height = kCameraPreviewDefaultHeight;  // kept within 280..720
};

class CameraPreviewView : public QWidget {
  Q_OBJECT
 public:
  CameraPreviewView(std::shared_ptr<CameraCapture> capture, CameraPreviewConfig config, QWidget* parent = nullptr);
  ~CameraPreviewView() override;

  // New node fields: the next start uses the new camera; the mirroring follows at once.
  void updateConfig(CameraPreviewConfig config);

  void startCameraPreview();
  void stopCameraPreview(bool updateStatus = true);
  void flipCameraFacing();

  QString status() const { return status_; }
  bool initializing() const { return initializing_; }
  bool starting() const { return starting_; }
  bool hasStream() const { return stream_ != nullptr; }
  std::string facingMode() const { return facingMode_; }
  bool mirrored() const { return facingMode_ == "user"; }
  QPushButton* startButton() const { return start_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* flipButton() const { return flip_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static QCoro::Task<> initCameraRenderer(QPointer<CameraPreviewView> view, std::shared_ptr<VideoRenderer> renderer);
  static QCoro::Task<> runStart(QPointer<CameraPreviewView> view, std::shared_ptr<CameraCapture> capture,
                                CaptureConstraints constraints);
  void setStatus(const QString& status);
  void refreshControls();
  QRect pictureArea() const;

  std::shared_ptr<CameraCapture> capture_;
  CameraPreviewConfig config_;
  std::shared_ptr<VideoRenderer> renderer_;
  std::shared_ptr<CaptureStream> stream_;
  bool initializing_ = true;
  bool rendererReady_ = false;
  bool starting_ = false;
  QString status_;
  std::string facingMode_;

  QLabel* statusLine_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* flip_ = nullptr;
};

}  // namespace korvane
