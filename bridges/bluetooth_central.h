#pragma once
// The Bluetooth LE central client the Bluetooth bridge drives: availability, permissions, scanning,
// connections, service discovery and characteristic reads and writes. The Qt implementation is in
// devices/bluetooth_central_qt.h, reached through device_clients.h; the tests use a fake. Failures
// are thrown with the client's own texts.

#include <QByteArray>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

inline constexpr const char* kNoBluetoothAdapter = "No Bluetooth adapter is available.";
inline constexpr const char* kBluetoothNotConnected = "The device is not connected.";
inline constexpr const char* kBluetoothServiceNotFound = "The service was not found on the device.";
inline constexpr const char* kBluetoothCharacteristicNotFound = "The characteristic was not found in the service.";

struct BluetoothManufacturerData {
  int companyId = 0;
  QByteArray payload;
};

// One sighting of a peripheral, as the client reports it. The bridge derives the printable name
// from rawName.
struct ScannedBluetoothDevice {
  std::string deviceId;
  std::optional<std::string> rawName;
  std::optional<int> rssi;
  std::optional<bool> paired;
  std::vector<std::string> services;
  std::optional<bool> isSystemDevice;
  std::optional<long long> timestamp;
  std::vector<BluetoothManufacturerData> manufacturerData;
  std::vector<std::pair<std::string, QByteArray>> serviceData;  // service UUID -> payload
};

struct BluetoothCharacteristicInfo {
  std::string uuid;
  std::vector<std::string> properties;  // value names; the bridge keeps the part after the last "."
  std::vector<std::string> descriptors;  // descriptor UUIDs
};

struct BluetoothServiceInfo {
  std::string uuid;
  std::vector<BluetoothCharacteristicInfo> characteristics;
};

struct BluetoothScanFilter {
  QStringList services;
  QStringList namePrefixes;
};

class BluetoothCentral {
 public:
  using ScanCallback = std::function<void(const ScannedBluetoothDevice&)>;
  using ConnectionCallback =
      std::function<void(const std::string& deviceId, bool connected, std::optional<std::string> error)>;

  virtual ~BluetoothCentral() = default;

  // A value name such as "BluetoothAvailability.poweredOn".
  virtual QCoro::Task<std::string> availability() = 0;
  virtual QCoro::Task<bool> hasPermissions() = 0;
  virtual QCoro::Task<> requestPermissions(bool withAndroidFineLocation) = 0;
  virtual QCoro::Task<bool> isScanning() = 0;
  // Completes when the scan has started; sightings arrive through the scan callback.
  virtual QCoro::Task<> startScan(BluetoothScanFilter filter) = 0;
  virtual QCoro::Task<> stopScan() = 0;
  virtual QCoro::Task<> connect(std::string deviceId) = 0;
  virtual QCoro::Task<> disconnect(std::string deviceId) = 0;
  virtual QCoro::Task<std::vector<BluetoothServiceInfo>> discoverServices(std::string deviceId) = 0;
  virtual QCoro::Task<QByteArray> read(std::string deviceId, std::string service, std::string characteristic) = 0;
  virtual QCoro::Task<> write(std::string deviceId, std::string service, std::string characteristic, QByteArray bytes,
                              bool withoutResponse) = 0;

  virtual void setScanCallback(ScanCallback callback) = 0;
  virtual void setConnectionCallback(ConnectionCallback callback) = 0;
};

}  // namespace korvane
