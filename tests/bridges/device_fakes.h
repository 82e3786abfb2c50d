#pragma once
// Fakes of the device clients for the Bluetooth and media bridge tests: a Bluetooth LE central whose
// devices, answers and failures the test sets, an audio recorder that writes a file of its own and a
// camera capture whose streams record what was done to them.

#include "bridge_fakes.h"
#include "bridges/bluetooth_central.h"

#include <stdexcept>

namespace korvane::test {

class FakeBluetoothCentral final : public BluetoothCentral {
 public:
  std::string availabilityName = "BluetoothAvailability.poweredOn";
  bool permissions = true;
  bool clientScanning = false;
  std::vector<ScannedBluetoothDevice> sightings;  // reported while a scan starts
  std::vector<BluetoothServiceInfo> services;
  QByteArray readValue;
  std::map<std::string, std::string> failures;  // operation -> error text it throws
  std::vector<std::string> calls;               // "startScan <services>|<prefixes>", "write <hex> <flag>", ...

  ScanCallback onScan;
  ConnectionCallback onConnection;

  QCoro::Task<std::string> availability() override {
    fail("availability");
    co_return availabilityName;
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
    calls.push_back("startScan " + filter.services.join(',').toStdString() + "|" +
                    filter.namePrefixes.join(',').toStdString());
    fail("startScan");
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
    co_return services;
  }
  QCoro::Task<QByteArray> read(std::string id, std::string service, std::string characteristic) override {
    calls.push_back("read " + id + " " + service + " " + characteristic);
    fail("read");
    co_return readValue;
  }
  QCoro::Task<> write(std::string id, std::string service, std::string characteristic, QByteArray bytes,
                      bool withoutResponse) override {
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

inline ScannedBluetoothDevice sighting(std::string id, std::optional<std::string> rawName) {
  ScannedBluetoothDevice device;
  device.deviceId = std::move(id);
  device.rawName = std::move(rawName);
  return device;
}

}  // namespace korvane::test
