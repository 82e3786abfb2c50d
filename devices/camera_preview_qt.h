#pragma once
// The camera preview's source on Qt Multimedia. Without a camera a start fails with kNoCameraFound.

#include "renderer/camera_preview.h"

#include <QVideoFrame>

#include <memory>

class QAudioInput;
class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace korvane {

class QtCameraPreviewSource final : public CameraPreviewSource {
 public:
  QtCameraPreviewSource();
  ~QtCameraPreviewSource() override;
  QString start(const CameraStreamRequest& request, CameraFrameSink frames) override;
  void stop() override;

 private:
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QAudioInput> audio_;
  std::unique_ptr<QMediaCaptureSession> session_;
  std::unique_ptr<QVideoSink> sink_;
  CameraFrameSink frames_;
  QVideoFrame latest_;
  bool conversionPending_ = false;
};

}  // namespace korvane
