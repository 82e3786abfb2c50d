#pragma once
// A camera for the camera preview's tests: every preview made while a FakeCameraPreviews lives takes
// a fake source that records its starts and stops, answers a set label or fails with a set text.

#include "core/error.h"
#include "renderer/camera_preview.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

struct FakeCameraState {
  std::vector<CameraStreamRequest> starts;
  int stops = 0;
  QString label = QStringLiteral("Fake camera");
  std::optional<std::string> failure;  // the capture layer's text of a refused start
  int running = 0;                     // streams held right now, over all previews
  CameraFrameSink frames;              // where the latest running stream's pictures go
};

class FakeCameraPreviewSource : public CameraPreviewSource {
 public:
  explicit FakeCameraPreviewSource(std::shared_ptr<FakeCameraState> state) : state_(std::move(state)) {}
  ~FakeCameraPreviewSource() override { stop(); }
  QString start(const CameraStreamRequest& request, CameraFrameSink frames) override {
    state_->starts.push_back(request);
    if (state_->failure) throw AppException(*state_->failure);
    running_ = true;
    ++state_->running;
    state_->frames = std::move(frames);
    return state_->label;
  }
  void stop() override {
    if (!running_) return;
    running_ = false;
    state_->frames = nullptr;
    --state_->running;
    ++state_->stops;
  }

 private:
  std::shared_ptr<FakeCameraState> state_;
  bool running_ = false;
};

class FakeCameraPreviews {
 public:
  FakeCameraPreviews() {
    setCameraPreviewSources([state = state] { return std::make_unique<FakeCameraPreviewSource>(state); });
  }
  ~FakeCameraPreviews() { setCameraPreviewSources({}); }
  std::shared_ptr<FakeCameraState> state = std::make_shared<FakeCameraState>();
};

}  // namespace korvane::test
