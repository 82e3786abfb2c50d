#pragma once
// What the camera preview view needs of the camera: a stream started for the audio and facing-mode
// constraints that hands each new picture to the view, and its stop. The program's source comes from
// the devices module (devices_module.h); tests hand in a fake through setCameraPreviewSources.

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace korvane {

// The capture layer's text when the machine has no camera.
inline constexpr char kNoCameraFound[] = "No camera found.";

struct CameraStreamRequest {
  bool audio = false;
  std::string facingMode = "user";  // "user", "environment" or any text, passed on unchanged
};

// Takes each new picture of a stream, on the UI thread.
using CameraFrameSink = std::function<void(const QImage&)>;

class CameraPreviewSource {
 public:
  virtual ~CameraPreviewSource() = default;
  // Starts a stream for the request whose pictures go to `frames`; answers the label of its video
  // track ("" when it has none). Throws with the capture layer's text when no stream can be had.
  virtual QString start(const CameraStreamRequest& request, CameraFrameSink frames) = 0;
  // Stops the stream, if any (its audio first, then its video); no picture comes after.
  virtual void stop() = 0;
};

using CameraPreviewSourceFactory = std::function<std::unique_ptr<CameraPreviewSource>()>;

// The source each new camera preview gets; null restores the devices module's.
void setCameraPreviewSources(CameraPreviewSourceFactory factory);
std::unique_ptr<CameraPreviewSource> makeCameraPreviewSource();

}  // namespace korvane
