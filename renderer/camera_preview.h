#pragma once
// What the camera preview view needs of the camera: a stream started on a video sink for the audio
// and facing-mode constraints, and its stop. The Qt Multimedia source serves the program; tests hand
// in a fake through setCameraPreviewSources.

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QVideoSink;

namespace korvane {

// The capture layer's text when the machine has no camera.
inline constexpr char kNoCameraFound[] = "No camera found.";

struct CameraStreamRequest {
  bool audio = false;
  std::string facingMode = "user";  // "user", "environment" or any text, passed on unchanged
};

class CameraPreviewSource {
 public:
  virtual ~CameraPreviewSource() = default;
  // Starts a stream for the request that draws into `sink`; answers the label of its video track
  // ("" when it has none). Throws with the capture layer's text when no stream can be had.
  virtual QString start(const CameraStreamRequest& request, QVideoSink* sink) = 0;
  // Stops the stream, if any (its audio first, then its video).
  virtual void stop() = 0;
};

using CameraPreviewSourceFactory = std::function<std::unique_ptr<CameraPreviewSource>()>;

// The source each new camera preview gets; null restores the Qt Multimedia one.
void setCameraPreviewSources(CameraPreviewSourceFactory factory);
std::unique_ptr<CameraPreviewSource> makeCameraPreviewSource();

}  // namespace korvane
