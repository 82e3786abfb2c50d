/*
 * Puts a thin wrapper in front of each devices module client, so that creating a recorder, camera
 * or Bluetooth central does not yet need the module. The first call that needs the real client
 * makes it through makeDeviceClient, and later calls are passed on to the same one. Queries and
 * stops that make sense without a client answer directly instead of making it. When no client can
 * be made, the other calls fail with kDevicesModuleMissing.
 */
#include "bridges/device_clients.h"

#include "core/error.h"
#include "renderer/devices_module.h"

namespace korvane {

namespace {

// The module's client behind `entry`, made on the first call and kept.
template <typename Client>
Client& madeClient(std::unique_ptr<Client>& client, const char* entry) {
  // The raw pointer passes into the caller's unique_ptr. After a failure that stays null, so the
  // next call tries again.
  if (!client) {
    client.reset(makeDeviceClient<Client>(entry));
    if (!client) throw AppException(kDevicesModuleMissing);
  }
  return *client;
}

class ModuleAudioRecorder final : public AudioRecorder {
 public:
  QCoro::Task<bool> hasPermission() override { co_return co_await real().hasPermission(); }
  QCoro::Task<bool> isRecording() override {
    // Nothing can be recording before a client exists, so asking does not make one; stop follows
    // the same rule.
    if (!client_) co_return false;
    co_return co_await client_->isRecording();
  }
  QCoro::Task<> start(QString path) override { co_await real().start(std::move(path)); }
  QCoro::Task<std::optional<QString>> stop() override {
    if (!client_) co_return std::nullopt;
    co_return co_await client_->stop();
  }

 private:
  AudioRecorder& real() { return madeClient(client_, kAudioRecorderEntry); }
  std::unique_ptr<AudioRecorder> client_;
};

class ModuleCameraCapture final : public CameraCapture {
 public:
  QCoro::Task<std::shared_ptr<CaptureStream>> openStream(CaptureConstraints constraints) override {
    co_return co_await real().openStream(std::move(constraints));
  }
  // Not a coroutine, so a missing module throws straight at the caller rather than when a task is
  // awaited.
  std::unique_ptr<VideoRenderer> createRenderer() override { return real().createRenderer(); }

 private:
  CameraCapture& real() { return madeClient(client_, kCameraCaptureEntry); }
  std::unique_ptr<CameraCapture> client_;
};

// Unlike the other wrappers, this one also remembers the callbacks, which may be set long before
// the client is made.
class ModuleBluetoothCentral final : public BluetoothCentral {
 public:
  QCoro::Task<std::string> availability() override {
    // A missing module is reported as an unsupported adapter here, not as an error, so callers can
    // ask for availability first.
    if (!client_ && !tryMake()) co_return "BluetoothAvailability.unsupported";
    co_return co_await client_->availability();
  }
  QCoro::Task<bool> hasPermissions() override { co_return co_await real().hasPermissions(); }
  QCoro::Task<> requestPermissions(bool withAndroidFineLocation) override {
    co_await real().requestPermissions(withAndroidFineLocation);
  }
  QCoro::Task<bool> isScanning() override {
    if (!client_) co_return false;
    co_return co_await client_->isScanning();
  }
  QCoro::Task<> startScan(BluetoothScanFilter filter) override { co_await real().startScan(std::move(filter)); }
  QCoro::Task<> stopScan() override {
    if (client_) co_await client_->stopScan();
  }
  QCoro::Task<> connect(std::string deviceId) override { co_await real().connect(std::move(deviceId)); }
  QCoro::Task<> disconnect(std::string deviceId) override {
    // Without a client no connection was opened through this wrapper, so the call simply
    // completes.
    if (client_) co_await client_->disconnect(std::move(deviceId));
  }
  QCoro::Task<std::vector<BluetoothServiceInfo>> discoverServices(std::string deviceId) override {
    co_return co_await real().discoverServices(std::move(deviceId));
  }
  QCoro::Task<QByteArray> read(std::string deviceId, std::string service, std::string characteristic) override {
    co_return co_await real().read(std::move(deviceId), std::move(service), std::move(characteristic));
  }
  QCoro::Task<> write(std::string deviceId, std::string service, std::string characteristic, QByteArray bytes,
                      bool withoutResponse) override {
    co_await real().write(std::move(deviceId), std::move(service), std::move(characteristic), std::move(bytes),
                          withoutResponse);
  }
  void setScanCallback(ScanCallback callback) override {
    // The copy is kept for tryMake; a client that already exists gets the new callback at once.
    onScan_ = std::move(callback);
    if (client_) client_->setScanCallback(onScan_);
  }
  void setConnectionCallback(ConnectionCallback callback) override {
    onConnection_ = std::move(callback);
    if (client_) client_->setConnectionCallback(onConnection_);
  }

 private:
  bool tryMake() {
    client_.reset(makeDeviceClient<BluetoothCentral>(kBluetoothCentralEntry));
    if (!client_) return false;
    // Callbacks go in before the first call is passed on, so events from that call already reach
    // them.
    if (onScan_) client_->setScanCallback(onScan_);
    if (onConnection_) client_->setConnectionCallback(onConnection_);
    return true;
  }
  BluetoothCentral& real() {
    if (!client_ && !tryMake()) throw AppException(kDevicesModuleMissing);
    return *client_;
  }

  std::unique_ptr<BluetoothCentral> client_;
  ScanCallback onScan_;
  ConnectionCallback onConnection_;
};

}  // namespace

std::shared_ptr<AudioRecorder> makeSystemAudioRecorder() { return std::make_shared<ModuleAudioRecorder>(); }

std::shared_ptr<CameraCapture> makeSystemCameraCapture() { return std::make_shared<ModuleCameraCapture>(); }

// Each call gives a separate wrapper with its own client and callbacks; code that must share them
// has to share the returned pointer.
std::shared_ptr<BluetoothCentral> makeSystemBluetoothCentral() { return std::make_shared<ModuleBluetoothCentral>(); }

}  // namespace korvane
