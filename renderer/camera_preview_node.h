#pragma once
// The `cameraPreview` node and its view: a black card with the live camera picture, its status line
// laid over the top of the picture, and Start, Stop and Flip buttons below. The view owns at most one camera stream, taken from a
// CameraPreviewSource (camera_preview.h), and releases it when it goes away.

#include "core/json.h"

#include <QPointer>
#include <QWidget>

#include <QImage>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace korvane {

class CameraPreviewSource;

inline constexpr char kCameraIdle[] = "Camera idle";
inline constexpr char kCameraRequesting[] = "Requesting camera access...";
inline constexpr char kCameraRunning[] = "Camera running";
inline constexpr char kCameraRunningWithLabel[] = "Camera running - %1";
inline constexpr char kCameraUnavailable[] = "Camera unavailable: %1";
inline constexpr char kCameraStopped[] = "Camera stopped";
inline constexpr char kCameraStart[] = "Start";
inline constexpr char kCameraStarting[] = "Starting...";
inline constexpr char kCameraStop[] = "Stop";
inline constexpr char kCameraFlip[] = "Flip";

inline constexpr double kDefaultCameraPreviewHeight = 320;
inline constexpr double kMinCameraPreviewHeight = 280;
inline constexpr double kMaxCameraPreviewHeight = 720;
// The status line shows at most this many lines, the last cut with an ellipsis.
inline constexpr int kCameraStatusMaxLines = 4;

// What the node gives the view.
struct CameraPreviewOptions {
  bool audio = false;
  bool autoplay = false;
  std::string facingMode = "user";
  double height = kDefaultCameraPreviewHeight;
  bool operator==(const CameraPreviewOptions&) const = default;
};

// The node's options: height (a number, else 320) kept within 280..720, audio from `audio` or
// `allowMicrophone`, `facingMode` (else "user") and `autoplay`.
CameraPreviewOptions cameraPreviewOptionsOf(const Json& node);

// The picture: the latest frame of the stream scaled to cover the area and cropped, mirrored left to
// right when asked (the front camera, so the picture moves as a mirror does).
class CameraPictureView : public QWidget {
  Q_OBJECT
 public:
  explicit CameraPictureView(QWidget* parent = nullptr);
  // Shows the stream's newest picture.
  void showFrame(const QImage& frame);
  void setMirrored(bool mirrored);
  bool mirrored() const { return mirrored_; }
  // Forgets the last frame, so that a new stream never shows the old one's picture.
  void clear();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage frame_;
  bool mirrored_ = false;
};

class CameraPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit CameraPreviewView(const CameraPreviewOptions& options, QWidget* parent = nullptr);
  ~CameraPreviewView() override;

  // updateCameraFacingMode and the rest of the node's options; a running stream is not restarted.
  void setOptions(const CameraPreviewOptions& options);
  void startCameraPreview();
  void stopCameraPreview(bool updateStatus = true);
  void flipCameraFacing();

  QString status() const;
  const std::string& facingMode() const { return facingMode_; }
  bool hasStream() const { return streaming_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* flipButton() const { return flip_; }
  CameraPictureView* picture() const { return video_; }
  QLabel* statusLine() const { return status_; }
  // The area the picture fills and the status line lies over.
  QWidget* pictureArea() const { return pictureArea_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setStatus(const QString& status);
  void showStatus();
  void refreshControls();

  CameraPreviewOptions options_;
  // Made with the first start, so that a preview never started opens no camera support.
  std::unique_ptr<CameraPreviewSource> source_;
  std::string facingMode_;
  bool streaming_ = false;
  bool starting_ = false;
  QString statusText_;
  QWidget* pictureArea_;
  QStackedWidget* picture_;
  CameraPictureView* video_;
  QLabel* status_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* flip_;
};

void registerCameraPreviewNodeBuilder();

}  // namespace korvane
