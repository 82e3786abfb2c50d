/*
 * Runs one Bluetooth operation per action and turns its outcome into a JSON result map. An action
 * enters through runBluetoothAction, is dispatched by name in run, goes to the central client and
 * comes back as an ok or error map, which storeBluetoothResult puts in a plugin's slot. Meanwhile
 * the client's callbacks feed the device list, connection states and last errors, from which
 * device maps are built. The operations are static coroutines that hold the bridge by shared
 * pointer, so it stays alive while one is suspended.
 */
#include "bridges/bluetooth_bridge.h"

#include "bridges/platform_fields.h"
#include "bridges/platform_run_action.h"
#include "commands/studio_view_access.h"
#include "core/clock.h"
#include "core/error.h"
#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

Json stamp(Json map) {
  map["updatedAt"] = isoLocal(now());
  return map;
}

// The device id is included only when the caller passes one: a failed client call names its
// device, while an action refused for missing fields has no deviceId key.
Json errorResult(const std::string& operation, const std::string& error,
                 const std::optional<std::string>& deviceId = std::nullopt) {
  Json map = Json::object();
  map["ok"] = false;
  map["operation"] = operation;
  if (deviceId) map["deviceId"] = *deviceId;
  map["error"] = error;
  return stamp(std::move(map));
}

Json unsupportedResult(const std::optional<std::string>& name) {
  const std::string given = name.value_or("unknown");
  return errorResult(given, kUnsupportedBluetoothOperation + given);
}

// The operation an action names: the first of operation, method, name, command that is not null.
std::optional<std::string> operationName(const Json& action) {
  for (const char* key : {"operation", "method", "name", "command"})
    if (std::optional<std::string> text = fieldTextIfGiven(action, key)) return text;
  return std::nullopt;
}

bool blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

Json byteList(const QByteArray& bytes) {
  Json list = Json::array();
  // char may be signed, so the cast is needed to list byte 0xff as 255 and not as -1.
  for (char byte : bytes) list.push_back(static_cast<unsigned char>(byte));
  return list;
}

QByteArray decodeBase64(const QString& text) {
  // The abort option makes a character outside the alphabet an error instead of skipping it.
  // Characters that Latin-1 lacks become "?" and so fail as well.
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw std::runtime_error(kBadBase64);
  return *decoded;
}

// Clamps before narrowing, because a plain cast would wrap 256 to 0.
unsigned char clampedByte(long long value) { return static_cast<unsigned char>(std::clamp<long long>(value, 0, 255)); }

// Numbers lose their fraction, then are clamped: [2.9, 300, -5] gives 2, 255, 0. Other items go
// through their text form, which must be a whole decimal number: " 7 " gives 7, but the text "2.9"
// throws. One bad item fails the whole list.
QByteArray bytesOfList(const Json& list) {
  QByteArray bytes;
  for (const Json& item : list) {
    if (item.is_number()) {
      bytes.append(static_cast<char>(clampedByte(static_cast<long long>(std::trunc(item.get<double>())))));
      continue;
    }
    const QString text = QString::fromStdString(textForm(item)).trimmed();
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok) throw std::runtime_error(kNotAnInteger + text.toStdString());
    bytes.append(static_cast<char>(clampedByte(value)));
  }
  return bytes;
}

std::string deviceIdOf(const Json& action) { return fieldText(action, "deviceId"); }

// What is left to do after a client call failed: its text, for the error map.
std::string failureText() { return currentErrorText(); }

QCoro::Task<> waitSeconds(int seconds) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(std::chrono::seconds(seconds));
  co_await timer;
}

}  // namespace

std::string bytesToHex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// The "0x0" is a fixed prefix, not padding to a width: 6 gives 0x06 and 4660 gives 0x01234.
std::string companyIdHex(int companyId) { return "0x0" + QString::number(companyId, 16).toStdString(); }

std::string lastDottedSegment(const std::string& valueName) {
  const auto dot = valueName.rfind('.');
  return dot == std::string::npos ? valueName : valueName.substr(dot + 1);
}

// Works on bytes, so a multi-byte UTF-8 character is dropped whole. A name without printable ASCII
// gives an empty text, not an absent one.
std::string printableName(const std::string& rawName) {
  std::string kept;
  for (char c : rawName)
    if (c >= ' ' && c <= '~') kept.push_back(c);
  return QString::fromStdString(kept).trimmed().toStdString();
}

int scanSecondsOrDefault(const Json* value) {
  const long long seconds = intOrDefault(value, kDefaultScanSeconds);
  // Limits the value to the int range before the cast, so a huge number stays huge for scan to
  // clamp instead of wrapping.
  return static_cast<int>(std::clamp<long long>(seconds, INT32_MIN, INT32_MAX));
}

// Other characters count as separators: "AA-bb 0c" gives the bytes aa, bb, 0c, and text without
// digits gives an empty payload. The count is checked here because fromHex itself accepts an odd
// number of digits.
QByteArray parseHexPayload(const QString& text) {
  QByteArray digits;
  for (QChar c : text)
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
      digits.append(static_cast<char>(c.unicode()));
  if (digits.size() % 2 != 0) throw AppException(kOddHexDigits);
  return QByteArray::fromHex(digits);
}

// In a map the first usable key wins, in the order bytes, hex, base64, text; a null, or a bytes
// value that is no list, is passed over. A map's text is taken literally: {"text": "hex:0a"} gives
// six characters, while the plain value "hex:0a" gives the single byte 0a.
QByteArray parseBluetoothWriteValue(const Json& value) {
  if (value.is_array()) return bytesOfList(value);
  if (value.is_object()) {
    if (const Json* bytes = find(value, "bytes"); bytes && bytes->is_array()) return bytesOfList(*bytes);
    if (const Json* hex = find(value, "hex"); hex && !hex->is_null())
      return parseHexPayload(QString::fromStdString(textForm(*hex)));
    if (const Json* base64 = find(value, "base64"); base64 && !base64->is_null())
      return decodeBase64(QString::fromStdString(textForm(*base64)));
    if (const Json* text = find(value, "text"); text && !text->is_null())
      return QByteArray::fromStdString(textForm(*text));
    throw AppException(kUnsupportedWriteValue);
  }
  if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>());
    // Trimming serves only the prefix test and the encoded forms. Plain text keeps its spaces, so
    // " hi " is written as four bytes.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("hex:"))) return parseHexPayload(trimmed.mid(4));
    if (trimmed.startsWith(QStringLiteral("base64:"))) return decodeBase64(trimmed.mid(7));
    return text.toUtf8();
  }
  throw AppException(kUnsupportedWriteValue);
}

BluetoothBridge::BluetoothBridge(std::shared_ptr<BluetoothCentral> central)
    : scanWait(waitSeconds), central_(std::move(central)) {
  installScanCallback();
  // Each event overwrites the device's stored error, so an event without one clears the earlier
  // text.
  central_->setConnectionCallback([this](const std::string& id, bool connected, std::optional<std::string> error) {
    connectionStates_[id] = connected ? "connected" : "disconnected";
    lastConnectionErrors_[id] = std::move(error);
  });
}

// The callbacks hold a bare this and the client is shared, so it may outlive the bridge; a
// callback left in place would then run on a destroyed object.
BluetoothBridge::~BluetoothBridge() {
  central_->setScanCallback({});
  central_->setConnectionCallback({});
}

void BluetoothBridge::installScanCallback() {
  central_->setScanCallback([this](const ScannedBluetoothDevice& device) { rememberScannedDevice(device); });
}

// A repeated sighting replaces the whole record but keeps its position. No operation removes an
// entry, and scan relies on that when it counts new devices by size.
void BluetoothBridge::rememberScannedDevice(const ScannedBluetoothDevice& device) {
  auto known = std::find_if(devices_.begin(), devices_.end(),
                            [&](const ScannedBluetoothDevice& d) { return d.deviceId == device.deviceId; });
  if (known != devices_.end())
    *known = device;
  else
    devices_.push_back(device);
}

// Absent values are written as null instead of leaving the key out, so each device's map has the
// same keys.
Json BluetoothBridge::deviceToMap(const ScannedBluetoothDevice& device) const {
  auto orNull = [](const auto& optional) { return optional ? Json(*optional) : Json(nullptr); };
  Json map = Json::object();
  map["deviceId"] = device.deviceId;
  map["name"] = device.rawName ? Json(printableName(*device.rawName)) : Json(nullptr);
  map["rawName"] = orNull(device.rawName);
  map["rssi"] = orNull(device.rssi);
  map["paired"] = orNull(device.paired);
  map["services"] = device.services;
  map["isSystemDevice"] = orNull(device.isSystemDevice);
  auto state = connectionStates_.find(device.deviceId);
  map["connectionState"] = state == connectionStates_.end() ? Json(nullptr) : Json(state->second);
  // Null covers two cases: no connection event so far, and a last event that came without an
  // error.
  auto error = lastConnectionErrors_.find(device.deviceId);
  map["lastConnectionError"] = error == lastConnectionErrors_.end() ? Json(nullptr) : orNull(error->second);
  map["timestamp"] = orNull(device.timestamp);
  Json manufacturer = Json::array();
  for (const BluetoothManufacturerData& data : device.manufacturerData)
    manufacturer.push_back(
        {{"companyId", data.companyId}, {"companyIdHex", companyIdHex(data.companyId)}, {"payload", bytesToHex(data.payload)}});
  map["manufacturerDataList"] = std::move(manufacturer);
  Json serviceData = Json::object();
  for (const auto& [uuid, payload] : device.serviceData) serviceData[uuid] = bytesToHex(payload);
  map["serviceData"] = std::move(serviceData);
  return map;
}

Json BluetoothBridge::deviceMaps() const {
  Json list = Json::array();
  for (const ScannedBluetoothDevice& device : devices_) list.push_back(deviceToMap(device));
  return list;
}

// Names are matched exactly, case included. A missing name becomes an empty text, which matches no
// branch and ends in the unsupported map.
QCoro::Task<Json> BluetoothBridge::run(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  const std::optional<std::string> name = operationName(action);
  const std::string op = name.value_or("");
  if (op == "requestPermissions" || op == "permissions") co_return co_await requestPermissions(bridge, action);
  if (op == "status") co_return co_await status(bridge);
  if (op == "scan") co_return co_await scan(bridge, action);
  if (op == "stopScan") co_return co_await stopScan(bridge);
  if (op == "connect") co_return co_await connect(bridge, action);
  if (op == "disconnect") co_return co_await disconnect(bridge, action);
  if (op == "discoverServices" || op == "services") co_return co_await discoverServices(bridge, action);
  if (op == "read") co_return co_await read(bridge, action);
  if (op == "write") co_return co_await write(bridge, action);
  co_return unsupportedResult(name);
}

// Only a failed availability query gives an error map. A failed permission query leaves null, and
// a failed scanning query leaves the flag at its last known value.
QCoro::Task<Json> BluetoothBridge::status(std::shared_ptr<BluetoothBridge> bridge) {
  std::string availability;
  try {
    availability = lastDottedSegment(co_await bridge->central_->availability());
  } catch (...) {
    co_return errorResult("status", failureText());
  }
  Json permissions = nullptr;
  try {
    permissions = co_await bridge->central_->hasPermissions();
  } catch (...) {
  }
  try {
    // This also refreshes the flag that connect reads to decide whether a scan must be stopped
    // first.
    bridge->scanning_ = co_await bridge->central_->isScanning();
  } catch (...) {
  }
  Json map = Json::object();
  map["ok"] = true;
  map["operation"] = "status";
  map["availability"] = availability;
  map["hasPermissions"] = permissions;
  map["scanning"] = bridge->scanning_;
  map["devices"] = bridge->deviceMaps();
  co_return stamp(std::move(map));
}

// The answer is a status map, so its operation reads "status". With no catch here, a failed
// request passes through run and runBluetooth, and no result is stored.
QCoro::Task<Json> BluetoothBridge::requestPermissions(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  co_await bridge->central_->requestPermissions(fieldFlag(action, "withAndroidFineLocation"));
  co_return co_await status(bridge);
}

QCoro::Task<Json> BluetoothBridge::scan(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  // A missing time gives 8 seconds, 0 is raised to 1 and 100 is cut to 30.
  const int seconds = std::clamp(scanSecondsOrDefault(find(action, "timeoutSeconds")), 1, 30);
  // Taken before the first suspension, since callbacks add devices while the scan runs: 3 known
  // here and 5 at the end give a newDeviceCount of 2.
  const std::size_t knownBefore = bridge->devices_.size();
  BluetoothScanFilter filter;
  filter.services = listOrCsv(find(action, "services"));
  const Json* prefixes = find(action, "namePrefixes");
  // namePrefix is read only if namePrefixes is missing or null; an empty list there still counts
  // as given.
  filter.namePrefixes = listOrCsv(prefixes && !prefixes->is_null() ? prefixes : find(action, "namePrefix"));
  std::string failure;
  try {
    // Inside the try, a failed permission request becomes the scan's error map, unlike in
    // requestPermissions.
    co_await bridge->central_->requestPermissions(false);
    bridge->installScanCallback();
    co_await bridge->central_->startScan(filter);
    bridge->scanning_ = true;
    co_await bridge->scanWait(seconds);
    co_await bridge->central_->stopScan();
    bridge->scanning_ = false;
  } catch (...) {
    failure = failureText();
  }
  // C++ forbids co_await in a catch block, so the handler only keeps the text and the clean-up
  // runs here. The stop is tried whichever step failed, and its own failure is dropped so that the
  // first one is reported.
  if (!failure.empty()) {
    try {
      co_await bridge->central_->stopScan();
    } catch (...) {
    }
    bridge->scanning_ = false;
    co_return errorResult("scan", failure);
  }
  // These pointers go into devices_, which a new sighting may reallocate, so no co_await may come
  // between here and their last use. Devices known from earlier scans are included.
  std::vector<const ScannedBluetoothDevice*> sorted;
  for (const ScannedBluetoothDevice& device : bridge->devices_) sorted.push_back(&device);
  // A device without a name sorts by its id. The order is case-sensitive, so "Zed" comes before
  // "alpha", and equal names keep the order of first sighting.
  auto sortName = [](const ScannedBluetoothDevice* device) {
    return QString::fromStdString(device->rawName ? printableName(*device->rawName) : device->deviceId);
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto* a, const auto* b) {
    return QString::compare(sortName(a), sortName(b), Qt::CaseSensitive) < 0;
  });
  Json devices = Json::array();
  for (const ScannedBluetoothDevice* device : sorted) devices.push_back(bridge->deviceToMap(*device));
  Json map = Json::object();
  map["ok"] = true;
  map["operation"] = "scan";
  map["timeoutSeconds"] = seconds;
  map["newDeviceCount"] = static_cast<long long>(bridge->devices_.size() - knownBefore);
  map["devices"] = std::move(devices);
  co_return stamp(std::move(map));
}

// A scan still in its wait is not woken by this; it answers once its seconds have passed.
QCoro::Task<Json> BluetoothBridge::stopScan(std::shared_ptr<BluetoothBridge> bridge) {
  try {
    co_await bridge->central_->stopScan();
  } catch (...) {
    co_return errorResult("stopScan", failureText());
  }
  bridge->scanning_ = false;
  Json map = Json::object();
  map["ok"] = true;
  map["operation"] = "stopScan";
  map["scanning"] = false;
  map["devices"] = bridge->deviceMaps();
  co_return stamp(std::move(map));
}

QCoro::Task<Json> BluetoothBridge::connect(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  const std::string id = deviceIdOf(action);
  if (blank(id)) co_return errorResult("connect", kDeviceIdRequired);
  try {
    // If stopping the scan fails, the connection is not tried and the error map carries the text
    // of that failure.
    if (bridge->scanning_) {
      co_await bridge->central_->stopScan();
      bridge->scanning_ = false;
    }
    co_await bridge->central_->connect(id);
  } catch (...) {
    co_return errorResult("connect", failureText(), id);
  }
  // Set here as well as in the connection callback, so the state holds even if no event has
  // arrived yet.
  bridge->connectionStates_[id] = "connected";
  co_return stamp({{"ok", true}, {"operation", "connect"}, {"deviceId", id}, {"connectionState", "connected"}});
}

QCoro::Task<Json> BluetoothBridge::disconnect(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  const std::string id = deviceIdOf(action);
  if (blank(id)) co_return errorResult("disconnect", kDeviceIdRequired);
  try {
    co_await bridge->central_->disconnect(id);
  } catch (...) {
    co_return errorResult("disconnect", failureText(), id);
  }
  bridge->connectionStates_[id] = "disconnected";
  co_return stamp(
      {{"ok", true}, {"operation", "disconnect"}, {"deviceId", id}, {"connectionState", "disconnected"}});
}

QCoro::Task<Json> BluetoothBridge::discoverServices(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  const std::string id = deviceIdOf(action);
  if (blank(id)) co_return errorResult("discoverServices", kDeviceIdRequired);
  std::vector<BluetoothServiceInfo> services;
  try {
    services = co_await bridge->central_->discoverServices(id);
  } catch (...) {
    co_return errorResult("discoverServices", failureText(), id);
  }
  Json list = Json::array();
  for (const BluetoothServiceInfo& service : services) {
    Json characteristics = Json::array();
    for (const BluetoothCharacteristicInfo& characteristic : service.characteristics) {
      Json properties = Json::array();
      // Only the last segment is listed: "property.read" becomes "read".
      for (const std::string& property : characteristic.properties) properties.push_back(lastDottedSegment(property));
      Json descriptors = Json::array();
      for (const std::string& descriptor : characteristic.descriptors) descriptors.push_back({{"uuid", descriptor}});
      characteristics.push_back(
          {{"uuid", characteristic.uuid}, {"properties", std::move(properties)}, {"descriptors", std::move(descriptors)}});
    }
    list.push_back({{"uuid", service.uuid}, {"characteristics", std::move(characteristics)}});
  }
  co_return stamp({{"ok", true}, {"operation", "discoverServices"}, {"deviceId", id}, {"services", std::move(list)}});
}

QCoro::Task<Json> BluetoothBridge::read(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  const std::string id = deviceIdOf(action);
  const std::string service = fieldText(action, "service");
  const std::string characteristic = fieldText(action, "characteristic");
  if (blank(id) || blank(service) || blank(characteristic))
    co_return errorResult("read", kCharacteristicFieldsRequired);
  QByteArray value;
  try {
    value = co_await bridge->central_->read(id, service, characteristic);
  } catch (...) {
    co_return errorResult("read", failureText(), id);
  }
  Json map = Json::object();
  map["ok"] = true;
  map["operation"] = "read";
  map["deviceId"] = id;
  map["service"] = service;
  map["characteristic"] = characteristic;
  // Four forms of one value: the bytes 72 and 105 give hex "4869", base64 "SGk=" and text "Hi".
  // The text form replaces invalid UTF-8, so binary data survives only in the other three.
  map["bytes"] = byteList(value);
  map["hex"] = bytesToHex(value);
  map["base64"] = value.toBase64().toStdString();
  map["text"] = QString::fromUtf8(value).toStdString();
  co_return stamp(std::move(map));
}

QCoro::Task<Json> BluetoothBridge::write(std::shared_ptr<BluetoothBridge> bridge, Json action) {
  const std::string id = deviceIdOf(action);
  const std::string service = fieldText(action, "service");
  const std::string characteristic = fieldText(action, "characteristic");
  if (blank(id) || blank(service) || blank(characteristic))
    co_return errorResult("write", kCharacteristicFieldsRequired);
  Json value;
  // A value field takes precedence over the separate keys. Without it, those present are gathered
  // in a map, so the parser's order applies here too: hex "0a" beside text "x" sends 0a. With none
  // of them the map stays empty and the parser rejects it.
  if (const Json* given = find(action, "value")) {
    value = *given;
  } else {
    value = Json::object();
    for (const char* key : {"bytes", "hex", "base64", "text"})
      if (const Json* part = find(action, key)) value[key] = *part;
  }
  const bool withoutResponse = fieldFlag(action, "withoutResponse");
  QByteArray bytes;
  // Parsing sits inside the try so that a bad value is answered as a write error, and comes first
  // so that nothing is sent in that case.
  try {
    bytes = parseBluetoothWriteValue(value);
    co_await bridge->central_->write(id, service, characteristic, bytes, withoutResponse);
  } catch (...) {
    co_return errorResult("write", failureText(), id);
  }
  Json map = Json::object();
  map["ok"] = true;
  map["operation"] = "write";
  map["deviceId"] = id;
  map["service"] = service;
  map["characteristic"] = characteristic;
  map["bytesWritten"] = bytes.size();
  map["hex"] = bytesToHex(bytes);
  map["withoutResponse"] = withoutResponse;
  co_return stamp(std::move(map));
}

// A result without a true ok counts as failed, as in "Bluetooth connect failed: deviceId is
// required."
std::string bluetoothStatusText(const Json& result) {
  const std::string operation = has(result, "operation") ? textForm(result["operation"]) : "operation";
  if (boolOf(result, "ok").value_or(false)) return "Bluetooth " + operation + " completed.";
  const std::string error = has(result, "error") ? textForm(result["error"]) : "unknown error";
  return "Bluetooth " + operation + " failed: " + error;
}

QCoro::Task<> storeBluetoothResult(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host,
                                   std::string pluginId, Json result, std::string resultKey) {
  // The operation may have taken many seconds, so the store can be gone by now; the result is then
  // dropped without an error. Reading the slot only here keeps changes made to it in the meantime.
  QPointer<WorkspaceStore> store = view->store();
  if (!store) co_return;
  Json slot = store->readPluginDataMap(pluginId);
  // The fixed keys are written after resultKey and so win if an action picks one of their names.
  // The result is moved last, because the copy and the status text need it whole.
  slot[resultKey] = result;
  slot["bluetoothStatus"] = bluetoothStatusText(result);
  slot["lastBluetoothResult"] = std::move(result);
  co_await saveResultSlot(std::move(view), std::move(host), store, std::move(pluginId), std::move(slot));
}

BluetoothActionRunner::BluetoothActionRunner(std::shared_ptr<BluetoothBridge> bridge,
                                             std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host)
    : bridge_(std::move(bridge)), view_(std::move(view)), host_(std::move(host)) {}

namespace {

QCoro::Task<> runBluetooth(std::shared_ptr<BluetoothBridge> bridge, std::shared_ptr<StudioViewAccess> view,
                           QPointer<PluginHost> host, Json action) {
  // Owner and result key must be read before the action is moved into run.
  const std::string pluginId = resultSlotOwner(action, host.data(), kDefaultBluetoothPluginId);
  const std::string resultKey = fieldText(action, "resultKey", kDefaultBluetoothResultKey);
  Json result = co_await BluetoothBridge::run(bridge, std::move(action));
  co_await storeBluetoothResult(view, host, pluginId, std::move(result), resultKey);
}

}  // namespace

// Not a coroutine itself: it copies the members into the parameters of a free coroutine, so a
// running action does not need this runner to stay alive.
QCoro::Task<> BluetoothActionRunner::runBluetoothAction(Json action) {
  return runBluetooth(bridge_, view_, host_, std::move(action));
}

}  // namespace korvane
