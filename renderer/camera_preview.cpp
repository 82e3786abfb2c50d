#include "renderer/camera_preview.h"

#include "core/error.h"
#include "renderer/devices_module.h"

namespace korvane {
namespace {

// Stands in when the devices module cannot be opened: every start fails with that reason.
class MissingCameraPreviewSource : public CameraPreviewSource {
 public:
  QString start(const CameraStreamRequest&, CameraFrameSink) override { throw AppException(kDevicesModuleMissing); }
  void stop() override {}
};

CameraPreviewSourceFactory& factory() {
  static CameraPreviewSourceFactory made;
  return made;
}

}  // namespace

void setCameraPreviewSources(CameraPreviewSourceFactory make) { factory() = std::move(make); }

std::unique_ptr<CameraPreviewSource> makeCameraPreviewSource() {
  if (factory()) return factory()();
  if (CameraPreviewSource* source = makeDeviceClient<CameraPreviewSource>(kCameraPreviewSourceEntry))
    return std::unique_ptr<CameraPreviewSource>(source);
  return std::make_unique<MissingCameraPreviewSource>();
}

}  // namespace korvane
