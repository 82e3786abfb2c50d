/*
 * Opens cameras and microphones as capture streams and turns a stream's video into images for a
 * renderer. openStream picks the devices, builds a QtCaptureStream around them and starts the
 * camera, waiting for it to become active before it hands the stream out. An attached renderer
 * lends the stream's session its sink; each frame that arrives there is kept as an image before
 * the listener is told. Stream and renderer can go in either order, so each holds its Qt objects
 * through QPointer and the renderer holds the stream weakly.
 */
#include "devices/camera_capture_qt.h"

#include "bridges/media_audio_recorder.h"
#include "bridges/media_device_wait.h"
#include "core/error.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>

namespace korvane {

namespace {

constexpr std::chrono::seconds kCameraLimit{10};

std::string newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Only a missing camera fails. An unknown facing mode, or one that no camera matches, falls back
// to the system default and then to the first camera listed: with a single front camera,
// "environment" still gets that one.
QCameraDevice cameraFor(const std::string& facingMode) {
  const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
  if (cameras.isEmpty()) throw AppException(kNoCamera);
  const QCameraDevice::Position wanted = facingMode == "user"          ? QCameraDevice::FrontFace
                                         : facingMode == "environment" ? QCameraDevice::BackFace
                                                                       : QCameraDevice::UnspecifiedPosition;
  // Without the first test, a request for no particular side would take the first camera of
  // unspecified position instead of the system default.
  for (const QCameraDevice& camera : cameras)
    if (wanted != QCameraDevice::UnspecifiedPosition && camera.position() == wanted) return camera;
  return QMediaDevices::defaultVideoInput().isNull() ? cameras.first() : QMediaDevices::defaultVideoInput();
}

// One camera (and microphone) session. Its Qt objects belong to the application object, so none
// outlives it.
class QtCaptureStream final : public CaptureStream {
 public:
  // Every Qt object made here is a child of owner_, so deleting owner_ removes them together. The
  // camera is not started yet; begin does that.
  QtCaptureStream(const QCameraDevice& camera, const std::optional<QAudioDevice>& microphone)
      : owner_(new QObject(QCoreApplication::instance())) {
    session_ = new QMediaCaptureSession(owner_);
    camera_ = new QCamera(camera, owner_);
    session_->setCamera(camera_);
    video_ = {newId(), "video", camera.description().toStdString(), true};
    if (microphone) {
      input_ = new QAudioInput(*microphone, owner_);
      session_->setAudioInput(input_);
      audio_ = CaptureTrack{newId(), "audio", microphone->description().toStdString(), true};
    }
  }
  // After dispose the pointer is already null, and deleting null does nothing.
  ~QtCaptureStream() override { delete owner_.data(); }

  // Static with a shared pointer by value, so the coroutine itself keeps the stream alive while it
  // waits for the camera.
  static QCoro::Task<> begin(std::shared_ptr<QtCaptureStream> stream) {
    QPointer<QCamera> camera = stream->camera_;
    if (!camera) co_return;
    auto wait = std::make_shared<DeviceWait>();
    // Both signals are connected before start, so an activation or error raised inside start is
    // not missed.
    QObject::connect(camera, &QCamera::activeChanged, wait->context(), [raw = wait.get()](bool active) {
      if (active) raw->succeed();
    });
    QObject::connect(camera, &QCamera::errorOccurred, wait->context(),
                     [raw = wait.get()](QCamera::Error, const QString& text) { raw->failWith(text); });
    camera->start();
    // The camera may have become active during start itself; then there is nothing to wait for.
    if (camera->isActive()) co_return;
    co_await DeviceWait::settle(wait, kCameraLimit);
  }

  // Null once the stream is disposed, so callers test it before use.
  QMediaCaptureSession* session() const { return session_; }

  std::string id() const override { return id_; }
  std::vector<CaptureTrack> audioTracks() const override {
    return audio_ ? std::vector<CaptureTrack>{*audio_} : std::vector<CaptureTrack>{};
  }
  std::vector<CaptureTrack> videoTracks() const override { return {video_}; }
  std::vector<CaptureTrack> tracks() const override {
    std::vector<CaptureTrack> all = audioTracks();
    all.push_back(video_);
    return all;
  }
  // The video track stops the camera, while the audio track is only muted and its input stays in
  // the session. An id of neither track is ignored.
  QCoro::Task<> stopTrack(std::string trackId) override {
    if (trackId == video_.id && camera_) camera_->stop();
    if (audio_ && trackId == audio_->id && input_) input_->setMuted(true);
    co_return;
  }
  QCoro::Task<> dispose() override {
    delete owner_.data();
    co_return;
  }

 private:
  std::string id_ = newId();
  QPointer<QObject> owner_;
  QPointer<QMediaCaptureSession> session_;
  QPointer<QCamera> camera_;
  QPointer<QAudioInput> input_;
  CaptureTrack video_;
  std::optional<CaptureTrack> audio_;
};

class QtVideoRenderer final : public VideoRenderer {
 public:
  QtVideoRenderer() : sink_(new QVideoSink()) {
    // The sink is also the receiver, so the connection ends when the sink is deleted. The image is
    // stored first, so a listener that calls currentFrame gets the new one.
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, sink_, [this](const QVideoFrame& frame) {
      frame_ = frame.toImage();
      if (listener_) listener_();
    });
  }
  ~QtVideoRenderer() override { dispose(); }

  QCoro::Task<> initialize() override { co_return; }
  void attach(std::shared_ptr<CaptureStream> stream) override {
    auto capture = std::dynamic_pointer_cast<QtCaptureStream>(stream);
    // A stream of another class or one already disposed leaves the present attachment as it is.
    if (!capture || !capture->session() || !sink_) return;
    detach();
    capture->session()->setVideoSink(sink_);
    attached_ = capture;
  }
  void detach() override {
    if (auto capture = attached_.lock(); capture && capture->session()) capture->session()->setVideoSink(nullptr);
    attached_.reset();
    frame_ = QImage();
  }
  // The destructor calls this again after an explicit dispose; by then the stream and the sink are
  // both null. A later attach does nothing, as there is no sink.
  void dispose() override {
    detach();
    delete sink_.data();
  }
  QImage currentFrame() const override { return frame_; }
  void setFrameListener(std::function<void()> listener) override { listener_ = std::move(listener); }

 private:
  QPointer<QVideoSink> sink_;
  // Weak, so a renderer still attached does not keep the camera open.
  std::weak_ptr<QtCaptureStream> attached_;
  QImage frame_;
  std::function<void()> listener_;
};

}  // namespace

// Both devices are settled before the camera is touched, so a missing microphone fails without
// starting it. If begin throws, the stream is released on the way out and its Qt objects go with
// it.
QCoro::Task<std::shared_ptr<CaptureStream>> QtCameraCapture::openStream(CaptureConstraints constraints) {
  const QCameraDevice camera = cameraFor(constraints.facingMode);
  std::optional<QAudioDevice> microphone;
  if (constraints.audio) {
    if (QMediaDevices::audioInputs().isEmpty()) throw AppException(kNoMicrophone);
    microphone = QMediaDevices::defaultAudioInput();
  }
  auto stream = std::make_shared<QtCaptureStream>(camera, microphone);
  co_await QtCaptureStream::begin(stream);
  co_return stream;
}

std::unique_ptr<VideoRenderer> QtCameraCapture::createRenderer() { return std::make_unique<QtVideoRenderer>(); }

}  // namespace korvane
