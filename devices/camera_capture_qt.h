#pragma once
// Camera and microphone capture on Qt Multimedia. Without a camera, opening a stream fails with
// kNoCamera; a stream that asks for audio without a microphone fails with kNoMicrophone.

#include "bridges/camera_capture.h"

namespace korvane {

class QtCameraCapture final : public CameraCapture {
 public:
  QCoro::Task<std::shared_ptr<CaptureStream>> openStream(CaptureConstraints constraints) override;
  std::unique_ptr<VideoRenderer> createRenderer() override;
};

}  // namespace korvane
