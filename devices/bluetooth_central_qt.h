#pragma once
// The Bluetooth LE central on Qt Bluetooth (BlueZ on Linux). Without an adapter the availability is
// "unsupported" and every operation that needs the radio fails with kNoBluetoothAdapter. Its Qt
// objects belong to the application object, so none outlives it.

#include "bridges/bluetooth_central.h"

#include <QBluetoothDeviceInfo>
#include <QPointer>

#include <map>
#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;

namespace korvane {

class QtBluetoothCentral final : public BluetoothCentral {
 public:
  QtBluetoothCentral();
  ~QtBluetoothCentral() override;

  QCoro::Task<std::string> availability() override;
  QCoro::Task<bool> hasPermissions() override;
  QCoro::Task<> requestPermissions(bool withAndroidFineLocation) override;
  QCoro::Task<bool> isScanning() override;
  QCoro::Task<> startScan(BluetoothScanFilter filter) override;
  QCoro::Task<> stopScan() override;
  QCoro::Task<> connect(std::string deviceId) override;
  QCoro::Task<> disconnect(std::string deviceId) override;
  QCoro::Task<std::vector<BluetoothServiceInfo>> discoverServices(std::string deviceId) override;
  QCoro::Task<QByteArray> read(std::string deviceId, std::string service, std::string characteristic) override;
  QCoro::Task<> write(std::string deviceId, std::string service, std::string characteristic, QByteArray bytes,
                      bool withoutResponse) override;
  void setScanCallback(ScanCallback callback) override { onScan_ = std::move(callback); }
  void setConnectionCallback(ConnectionCallback callback) override { onConnection_ = std::move(callback); }

 private:
  static QCoro::Task<> connectDevice(QtBluetoothCentral* self, std::string deviceId);
  QLowEnergyController* controllerOf(const std::string& deviceId) const;
  void report(const QBluetoothDeviceInfo& info, const BluetoothScanFilter& filter);

  QPointer<QBluetoothDeviceDiscoveryAgent> agent_;
  std::map<std::string, QBluetoothDeviceInfo> seen_;
  std::map<std::string, QPointer<QLowEnergyController>> controllers_;
  ScanCallback onScan_;
  ConnectionCallback onConnection_;
};

}  // namespace korvane
