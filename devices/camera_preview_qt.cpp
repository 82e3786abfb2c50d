// The camera preview's source on Qt Multimedia: the device facing the requested way, else the default
// one, its pictures taken from a video sink.
#include "devices/camera_preview_qt.h"

#include "core/error.h"

#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

namespace korvane {

QtCameraPreviewSource::QtCameraPreviewSource() = default;

QtCameraPreviewSource::~QtCameraPreviewSource() { stop(); }

QString QtCameraPreviewSource::start(const CameraStreamRequest& request, CameraFrameSink frames) {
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
  sink_ = std::make_unique<QVideoSink>();
  frames_ = std::move(frames);
  // The sink lives on the UI thread, so the frames arrive there whatever thread delivers them. Only
  // the newest frame is made a picture, once per turn of the event loop, as a repaint would take it:
  // frames that come faster than that are never converted.
  QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, sink_.get(), [this](const QVideoFrame& frame) {
    latest_ = frame;
    if (std::exchange(conversionPending_, true)) return;
    QTimer::singleShot(0, sink_.get(), [this] {
      conversionPending_ = false;
      if (frames_ && latest_.isValid()) frames_(latest_.toImage());
    });
  });
  session_->setCamera(camera_.get());
  if (request.audio) {
    audio_ = std::make_unique<QAudioInput>();
    session_->setAudioInput(audio_.get());
  }
  session_->setVideoSink(sink_.get());
  camera_->start();
  if (camera_->error() != QCamera::NoError) {
    const QString text = camera_->errorString();
    stop();
    throw AppException(text);
  }
  return chosen.description().trimmed();
}

void QtCameraPreviewSource::stop() {
  if (session_) {
    session_->setAudioInput(nullptr);
    session_->setVideoSink(nullptr);
  }
  audio_.reset();
  if (camera_) camera_->stop();
  session_.reset();
  camera_.reset();
  sink_.reset();  // with it go its connections and a conversion still to come
  latest_ = QVideoFrame();
  conversionPending_ = false;
  frames_ = nullptr;
}

}  // namespace korvane
