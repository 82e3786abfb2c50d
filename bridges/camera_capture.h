#pragma once
// Camera and microphone capture as the media bridge's camera probe uses
// it: open a stream for a camera (and the microphone), list and stop its tracks, and draw it through
// a video renderer. The Qt implementation is in devices/camera_capture_qt.h, reached
// through device_clients.h; the tests use a fake.
// Failures are thrown with the capture layer's own texts.

#include <QImage>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

inline constexpr const char* kNoCamera = "No camera is available.";

struct CaptureTrack {
  std::string id;
  std::string kind;  // "audio" or "video"
  std::string label;
  bool enabled = true;
};

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  virtual std::string id() const = 0;
  virtual std::vector<CaptureTrack> audioTracks() const = 0;
  virtual std::vector<CaptureTrack> videoTracks() const = 0;
  virtual std::vector<CaptureTrack> tracks() const = 0;
  virtual QCoro::Task<> stopTrack(std::string trackId) = 0;
  virtual QCoro::Task<> dispose() = 0;
};

// {audio, video: {facingMode}}: "user" is the front camera, "environment" the rear one; any other
// text is the capture layer's to interpret.
struct CaptureConstraints {
  bool audio = false;
  std::string facingMode = "user";
};

// Draws the stream attached to it; frames are picked up through currentFrame() when the listener
// says a new one arrived.
class VideoRenderer {
 public:
  virtual ~VideoRenderer() = default;
  virtual QCoro::Task<> initialize() = 0;
  virtual void attach(std::shared_ptr<CaptureStream> stream) = 0;
  virtual void detach() = 0;
  virtual void dispose() = 0;
  virtual QImage currentFrame() const = 0;
  virtual void setFrameListener(std::function<void()> listener) = 0;
};

class CameraCapture {
 public:
  virtual ~CameraCapture() = default;
  virtual QCoro::Task<std::shared_ptr<CaptureStream>> openStream(CaptureConstraints constraints) = 0;
  virtual std::unique_ptr<VideoRenderer> createRenderer() = 0;
};

}  // namespace korvane
