#include "renderer/camera_preview.h"

#include "core/error.h"

#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>

namespace korvane {
namespace {

// The camera of the machine through Qt Multimedia: the device facing the requested way, else the
// default one.
class QtCameraPreviewSource : public CameraPreviewSource {
 public:
  QString start(const CameraStreamRequest& request, QVideoSink* sink) override {
    stop();
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) throw AppException(kNoCameraFound);
    QCameraDevice chosen = QMediaDevices::defaultVideoInput();
    const QCameraDevice::Position wanted = request.facingMode == "environment" ? QCameraDevice::BackFace
                                           : request.facingMode == "user"      ? QCameraDevice::FrontFace
                                                                               : QCameraDevice::UnspecifiedPosition;
    for (const QCameraDevice& device : devices)
      if (wanted != QCameraDevice::UnspecifiedPosition && device.position() == wanted) chosen = device;
    if (chosen.isNull()) chosen = devices.first();
    camera_ = std::make_unique<QCamera>(chosen);
    session_ = std::make_unique<QMediaCaptureSession>();
    session_->setCamera(camera_.get());
    if (request.audio) {
      audio_ = std::make_unique<QAudioInput>();
      session_->setAudioInput(audio_.get());
    }
    session_->setVideoSink(sink);
    camera_->start();
    if (camera_->error() != QCamera::NoError) {
      const QString text = camera_->errorString();
      stop();
      throw AppException(text);
    }
    return chosen.description().trimmed();
  }
  void stop() override {
    if (session_) session_->setAudioInput(nullptr);
    audio_.reset();
    if (camera_) camera_->stop();
    session_.reset();
    camera_.reset();
  }
  ~QtCameraPreviewSource() override { stop(); }

 private:
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QAudioInput> audio_;
  std::unique_ptr<QMediaCaptureSession> session_;
};

CameraPreviewSourceFactory& factory() {
  static CameraPreviewSourceFactory made;
  return made;
}

}  // namespace

void setCameraPreviewSources(CameraPreviewSourceFactory make) { factory() = std::move(make); }

std::unique_ptr<CameraPreviewSource> makeCameraPreviewSource() {
  if (factory()) return factory()();
  return std::make_unique<QtCameraPreviewSource>();
}

}  // namespace korvane
