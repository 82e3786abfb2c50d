/*
 * Lets tests play Bluetooth, recording and camera hardware: a test sets public fields, the code
 * under test calls through the client interfaces, and recorded calls are compared afterwards.
 * Failures are thrown inside coroutines, so they reach the caller when it awaits the task. The
 * camera capture, its streams and its renderers share one log, which shows the order of events
 * across them; they hold it by raw pointer, so the capture must outlive them. Delays above zero
 * need a running event loop to end.
 */
#pragma once
// Fakes of the device clients for the Bluetooth and media bridge tests: a Bluetooth LE central whose
// devices, answers and failures the test sets, an audio recorder that writes a file of its own and a
// camera capture whose streams record what was done to them.

#include "bridge_fakes.h"
#include "bridges/bluetooth_central.h"
#include "bridges/camera_capture.h"
#include "bridges/media_audio_recorder.h"

#include <QFile>

#include <stdexcept>

namespace korvane::test {

class FakeBluetoothCentral final : public BluetoothCentral {
 public:
  std::string availabilityName = "BluetoothAvailability.poweredOn";
  bool permissions = true;
  // Set by the test alone: startScan and stopScan do not change it.
  bool clientScanning = false;
  std::vector<ScannedBluetoothDevice> sightings;  // reported while a scan starts
  std::vector<BluetoothServiceInfo> services;
  QByteArray readValue;
  // The key is the method's name. An entry stays in force until the test removes it, so every
  // later call of that method fails too.
  std::map<std::string, std::string> failures;  // operation -> error text it throws
  // The availability, permission and scanning queries leave no entry here.
  std::vector<std::string> calls;               // "startScan <services>|<prefixes>", "write <hex> <flag>", ...

  // Public so that a test can report a device or a connection change at a moment of its choice;
  // connect and disconnect do not call onConnection themselves.
  ScanCallback onScan;
  ConnectionCallback onConnection;

  QCoro::Task<std::string> availability() override {
    fail("availability");
    co_return std::string(availabilityName);
  }
  QCoro::Task<bool> hasPermissions() override {
    fail("hasPermissions");
    co_return permissions;
  }
  QCoro::Task<> requestPermissions(bool fineLocation) override {
    calls.push_back(std::string("requestPermissions ") + (fineLocation ? "fine" : "coarse"));
    fail("requestPermissions");
    co_return;
  }
  QCoro::Task<bool> isScanning() override {
    fail("isScanning");
    co_return clientScanning;
  }
  QCoro::Task<> startScan(BluetoothScanFilter filter) override {
    // Services 180d and 180f with the prefix Kor give "startScan 180d,180f|Kor"; an empty filter
    // gives "startScan |". The entry is made before the failure check, so a failed scan is
    // recorded as well.
    calls.push_back("startScan " + filter.services.join(',').toStdString() + "|" +
                    filter.namePrefixes.join(',').toStdString());
    fail("startScan");
    // Devices are reported before startScan completes, so the callback must be set beforehand. A
    // scan that fails reports none.
    for (const auto& device : sightings)
      if (onScan) onScan(device);
    co_return;
  }
  QCoro::Task<> stopScan() override {
    calls.push_back("stopScan");
    fail("stopScan");
    co_return;
  }
  QCoro::Task<> connect(std::string id) override {
    calls.push_back("connect " + id);
    fail("connect");
    co_return;
  }
  QCoro::Task<> disconnect(std::string id) override {
    calls.push_back("disconnect " + id);
    fail("disconnect");
    co_return;
  }
  QCoro::Task<std::vector<BluetoothServiceInfo>> discoverServices(std::string id) override {
    calls.push_back("discoverServices " + id);
    fail("discoverServices");
    co_return std::vector<BluetoothServiceInfo>(services);
  }
  QCoro::Task<QByteArray> read(std::string id, std::string service, std::string characteristic) override {
    calls.push_back("read " + id + " " + service + " " + characteristic);
    fail("read");
    co_return QByteArray(readValue);
  }
  QCoro::Task<> write(std::string id, std::string service, std::string characteristic, QByteArray bytes,
                      bool withoutResponse) override {
    // The bytes 01 and ff, written with a response, give "write 01ff with". The device, service
    // and characteristic are not recorded.
    calls.push_back("write " + bytes.toHex().toStdString() + (withoutResponse ? " without" : " with"));
    fail("write");
    co_return;
  }
  void setScanCallback(ScanCallback callback) override { onScan = std::move(callback); }
  void setConnectionCallback(ConnectionCallback callback) override { onConnection = std::move(callback); }

 private:
  void fail(const std::string& operation) {
    auto it = failures.find(operation);
    if (it != failures.end()) throw std::runtime_error(it->second);
  }
};

// Pass nullopt for a device that has no raw name; the remaining fields keep their defaults.
inline ScannedBluetoothDevice sighting(std::string id, std::optional<std::string> rawName) {
  ScannedBluetoothDevice device;
  device.deviceId = std::move(id);
  device.rawName = std::move(rawName);
  return device;
}

// (co_return of an lvalue moves from it: the fakes return copies of their members.)

// Records into the given file: start creates it, stop fills it with `audio`.
class FakeAudioRecorder final : public AudioRecorder {
 public:
  bool permission = true;
  bool reportsPath = true;
  QByteArray audio = QByteArray("fake aac frames");
  std::map<std::string, std::string> failures;  // "hasPermission", "start", "stop"
  std::vector<QString> started;
  int stops = 0;
  std::chrono::milliseconds permissionDelay{0};  // how long the user takes to answer

  QCoro::Task<bool> hasPermission() override {
    // Failure and permission are read after the pause, so a test can still change the answer while
    // the question is open.
    co_await pause(permissionDelay);
    fail("hasPermission");
    co_return permission;
  }
  QCoro::Task<bool> isRecording() override { co_return recording_; }
  QCoro::Task<> start(QString path) override {
    // Failing comes first, so a refused start leaves no file, no entry in started and the
    // recording state unchanged.
    fail("start");
    QFile file(path);
    // Opening creates an empty file at once, but not its directory, which must already exist.
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot create " + path.toStdString());
    started.push_back(path);
    recording_ = true;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    // Stops that fail are counted too; they leave recording_ set and the file empty.
    ++stops;
    fail("stop");
    recording_ = false;
    // Needs an earlier start that succeeded, since the path is the last one in started.
    QFile file(started.back());
    if (file.open(QIODevice::WriteOnly)) file.write(audio);
    // The audio has been written by now: without a reported path the file still exists, and the
    // caller has to know where it is.
    if (!reportsPath) co_return std::nullopt;
    co_return QString(started.back());
  }

 private:
  void fail(const std::string& operation) {
    auto it = failures.find(operation);
    if (it != failures.end()) throw std::runtime_error(it->second);
  }
  bool recording_ = false;
};

class FakeCaptureStream final : public CaptureStream {
 public:
  std::string streamId;
  std::vector<CaptureTrack> all;
  // Belongs to the capture that opened the stream and must be set before a track is stopped or the
  // stream is disposed of.
  std::vector<std::string>* log;  // "stop <track id>", "dispose <stream id>"

  std::string id() const override { return streamId; }
  std::vector<CaptureTrack> audioTracks() const override { return ofKind("audio"); }
  std::vector<CaptureTrack> videoTracks() const override { return ofKind("video"); }
  std::vector<CaptureTrack> tracks() const override { return all; }
  // Only logs: the track stays in the lists, and the id is not checked against them.
  QCoro::Task<> stopTrack(std::string trackId) override {
    log->push_back("stop " + trackId);
    co_return;
  }
  QCoro::Task<> dispose() override {
    log->push_back("dispose " + streamId);
    co_return;
  }

 private:
  // Returns copies in the order of `all`, or an empty list if there is no track of that kind.
  std::vector<CaptureTrack> ofKind(const std::string& kind) const {
    std::vector<CaptureTrack> found;
    for (const auto& track : all)
      if (track.kind == kind) found.push_back(track);
    return found;
  }
};

class FakeVideoRenderer final : public VideoRenderer {
 public:
  std::string initFailure;
  std::vector<std::string>* log;
  std::shared_ptr<CaptureStream> attached;

  QCoro::Task<> initialize() override {
    // Logged before the failure is thrown, so an attempt that fails still shows.
    log->push_back("init");
    if (!initFailure.empty()) throw std::runtime_error(initFailure);
    co_return;
  }
  void attach(std::shared_ptr<CaptureStream> stream) override {
    log->push_back("attach " + stream->id());
    // Shares ownership, so the stream object lives on until detach or the next attach; dispose
    // does not let go of it.
    attached = std::move(stream);
  }
  void detach() override {
    log->push_back("detach");
    attached.reset();
  }
  void dispose() override { log->push_back("disposeRenderer"); }
  // Useful only as null or not null: the pixels are never filled in.
  QImage currentFrame() const override { return attached ? QImage(4, 4, QImage::Format_RGB32) : QImage(); }
  void setFrameListener(std::function<void()>) override {}
};

// Opens streams with a video track named `label` (and an audio track when asked), or fails.
class FakeCameraCapture final : public CameraCapture {
 public:
  std::string failure;
  std::string label = "Front Camera ";
  std::string rendererInitFailure;
  std::vector<CaptureConstraints> requests;
  std::vector<std::string> log;
  std::chrono::milliseconds delay{0};
  int opened = 0;

  QCoro::Task<std::shared_ptr<CaptureStream>> openStream(CaptureConstraints constraints) override {
    // Recorded before the pause, so a test can see a request that is still waiting for its stream.
    requests.push_back(constraints);
    co_await pause(delay);
    if (!failure.empty()) throw std::runtime_error(failure);
    auto stream = std::make_shared<FakeCaptureStream>();
    // Only streams that open are counted: after one failure, the next success is still stream-1.
    stream->streamId = "stream-" + std::to_string(++opened);
    stream->log = &log;
    // The microphone goes in ahead of the camera, and both carry the stream's number, as in mic-2
    // and cam-2.
    if (constraints.audio) stream->all.push_back({"mic-" + std::to_string(opened), "audio", "Microphone", true});
    stream->all.push_back({"cam-" + std::to_string(opened), "video", label, true});
    co_return stream;
  }
  std::unique_ptr<VideoRenderer> createRenderer() override {
    auto renderer = std::make_unique<FakeVideoRenderer>();
    // Copied now, so changing the capture's field later does not affect a renderer that already
    // exists.
    renderer->initFailure = rendererInitFailure;
    renderer->log = &log;
    return renderer;
  }
};

}  // namespace korvane::test
