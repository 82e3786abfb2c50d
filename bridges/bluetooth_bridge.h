#pragma once
// The Bluetooth LE bridge behind `bluetooth.run`: it scans, connects, disconnects, discovers services
// and reads and writes characteristic values through the central client, remembers every device it
// has seen with its last connection state and error, and answers each operation with a result map
// that the action writes into the calling plugin's result slot.

#include "bridges/bluetooth_central.h"
#include "commands/action_families.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class PluginHost;
class StudioViewAccess;

inline constexpr const char* kDefaultBluetoothPluginId = "bluetooth-test-plugin";
inline constexpr const char* kDefaultBluetoothResultKey = "bluetooth";
inline constexpr int kDefaultScanSeconds = 8;

inline constexpr const char* kUnsupportedBluetoothOperation = "Unsupported Bluetooth operation: ";
inline constexpr const char* kDeviceIdRequired = "deviceId is required.";
inline constexpr const char* kCharacteristicFieldsRequired = "deviceId, service, and characteristic are required.";
inline constexpr const char* kOddHexDigits = "Hex payload must contain an even number of digits.";
inline constexpr const char* kUnsupportedWriteValue =
    "Unsupported Bluetooth write value. Use bytes, hex, base64, or text.";
inline constexpr const char* kNotAnInteger = "Not an integer: ";
inline constexpr const char* kBadBase64 = "Invalid base64 text.";

// Each byte as two lower-case hex digits, no separators.
std::string bytesToHex(const QByteArray& bytes);
// "0x0" and the company id in lower-case hex: 76 gives 0x04c.
std::string companyIdHex(int companyId);
// The text after the last "."; the whole text without a dot.
std::string lastDottedSegment(const std::string& valueName);
// The raw name without characters outside printable ASCII, trimmed.
std::string printableName(const std::string& rawName);
// A number's integer part, else the text form parsed as an integer, else 8 (not yet clamped).
int scanSecondsOrDefault(const Json* value);
// Keeps the hex digits and pairs them into bytes; throws AppException(kOddHexDigits).
QByteArray parseHexPayload(const QString& text);
// The bytes of a write value (a list, a map of bytes/hex/base64/text, a text with "hex:" or
// "base64:", or plain text); throws for anything else.
QByteArray parseBluetoothWriteValue(const Json& value);

// The bridge of the process: the client, and what it has learnt of the devices.
class BluetoothBridge {
 public:
  explicit BluetoothBridge(std::shared_ptr<BluetoothCentral> central);
  ~BluetoothBridge();
  BluetoothBridge(const BluetoothBridge&) = delete;
  BluetoothBridge& operator=(const BluetoothBridge&) = delete;

  // Waits out a scan; tests replace it so a scan takes no real time.
  std::function<QCoro::Task<>(int seconds)> scanWait;

  // The result map of one action (the unsupported map for an unknown operation). A failure of a
  // permission request is thrown; every other failure is the operation's error map.
  static QCoro::Task<Json> run(std::shared_ptr<BluetoothBridge> bridge, Json action);

  bool scanning() const { return scanning_; }
  Json deviceMaps() const;  // in the order of first sighting
  void rememberScannedDevice(const ScannedBluetoothDevice& device);

 private:
  static QCoro::Task<Json> status(std::shared_ptr<BluetoothBridge> bridge);
  static QCoro::Task<Json> requestPermissions(std::shared_ptr<BluetoothBridge> bridge, Json action);
  static QCoro::Task<Json> scan(std::shared_ptr<BluetoothBridge> bridge, Json action);
  static QCoro::Task<Json> stopScan(std::shared_ptr<BluetoothBridge> bridge);
  static QCoro::Task<Json> connect(std::shared_ptr<BluetoothBridge> bridge, Json action);
  static QCoro::Task<Json> disconnect(std::shared_ptr<BluetoothBridge> bridge, Json action);
  static QCoro::Task<Json> discoverServices(std::shared_ptr<BluetoothBridge> bridge, Json action);
  static QCoro::Task<Json> read(std::shared_ptr<BluetoothBridge> bridge, Json action);
  static QCoro::Task<Json> write(std::shared_ptr<BluetoothBridge> bridge, Json action);

  void installScanCallback();
  Json deviceToMap(const ScannedBluetoothDevice& device) const;

  std::shared_ptr<BluetoothCentral> central_;
  std::vector<ScannedBluetoothDevice> devices_;
  std::map<std::string, std::string> connectionStates_;
  std::map<std::string, std::optional<std::string>> lastConnectionErrors_;
  bool scanning_ = false;
};

// "Bluetooth <op> completed." or "Bluetooth <op> failed: <error>".
std::string bluetoothStatusText(const Json& result);

// Writes the result into the slot (result key, bluetoothStatus, lastBluetoothResult, updatedAt),
// saves and waits for the save, notifies and asks for a refresh. A failed save is thrown.
QCoro::Task<> storeBluetoothResult(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host,
                                   std::string pluginId, Json result, std::string resultKey);

// The Bluetooth action family of one studio view.
class BluetoothActionRunner final : public BluetoothActions {
 public:
  BluetoothActionRunner(std::shared_ptr<BluetoothBridge> bridge, std::shared_ptr<StudioViewAccess> view,
                        QPointer<PluginHost> host);
  QCoro::Task<> runBluetoothAction(Json action) override;

 private:
  std::shared_ptr<BluetoothBridge> bridge_;
  std::shared_ptr<StudioViewAccess> view_;
  QPointer<PluginHost> host_;
};

}  // namespace korvane
