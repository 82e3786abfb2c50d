/*
 * Drives Bluetooth Low Energy through Qt: it scans, connects, lists services and reads or writes
 * characteristics as coroutines. Sightings that pass the filter are stored by id; connecting looks
 * the id up there, then stores the new controller under the same id for later calls. Services must
 * be discovered on a connected controller before a characteristic can be read or written.
 * Operations that wait follow one pattern: connect the Qt signals to a DeviceWait, start the
 * request, then await the wait. Objects needed after a wait are held by QPointer, because they can
 * vanish meanwhile.
 */
#include "devices/bluetooth_central_qt.h"

#include "bridges/media_device_wait.h"
#include "core/error.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QLowEnergyController>
#include <QLowEnergyService>

#include <QCoro/QCoroTask>

namespace korvane {

namespace {

// Given to each settle call separately, so an operation with several steps can use it several
// times: listing three services with nothing discovered yet takes one wait for the list and three
// for the details, four in all.
constexpr std::chrono::seconds kDeviceLimit{20};

bool hasAdapter() { return !QBluetoothLocalDevice::allDevices().isEmpty(); }

void requireAdapter() {
  if (!hasAdapter()) throw AppException(kNoBluetoothAdapter);
}

// The id is the key of both seen_ and controllers_. The device UUID stands in where the system
// gives no address, as on macOS; such an id cannot be turned back into an address, so connecting
// by it relies on an earlier sighting.
std::string idOf(const QBluetoothDeviceInfo& info) {
  const QString address = info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces)
                                                   : info.address().toString();
  return address.toStdString();
}

QString uuidText(const QBluetoothUuid& uuid) { return uuid.toString(QUuid::WithoutBraces); }

// A UUID as plugins write it: the 16- or 32-bit short form of the Bluetooth base UUID ("180d"), or
// the full form with or without braces.
QBluetoothUuid uuidFrom(const QString& text) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  // Dashes or braces make the hex parse fail, as does a value beyond 32 bits, so full forms fall
  // through to the last line. "180d" parses as 0x180d and, at four characters, takes the 16-bit
  // form.
  const quint32 value = trimmed.toUInt(&ok, 16);
  if (ok && trimmed.size() <= 4) return QBluetoothUuid(static_cast<quint16>(value));
  if (ok && trimmed.size() <= 8) return QBluetoothUuid(value);
  return QBluetoothUuid(trimmed);
}

std::vector<std::string> propertyNames(QLowEnergyCharacteristic::PropertyTypes properties) {
  struct Name {
    QLowEnergyCharacteristic::PropertyType flag;
    const char* name;
  };
  static const Name kNames[] = {
      {QLowEnergyCharacteristic::Broadcasting, "CharacteristicProperty.broadcast"},
      {QLowEnergyCharacteristic::Read, "CharacteristicProperty.read"},
      {QLowEnergyCharacteristic::WriteNoResponse, "CharacteristicProperty.writeWithoutResponse"},
      {QLowEnergyCharacteristic::Write, "CharacteristicProperty.write"},
      {QLowEnergyCharacteristic::Notify, "CharacteristicProperty.notify"},
      {QLowEnergyCharacteristic::Indicate, "CharacteristicProperty.indicate"},
      {QLowEnergyCharacteristic::WriteSigned, "CharacteristicProperty.authenticatedSignedWrites"},
      {QLowEnergyCharacteristic::ExtendedProperty, "CharacteristicProperty.extendedProperties"},
  };
  std::vector<std::string> names;
  // The order follows the table, not the device: Notify and Read set together give read first,
  // then notify.
  for (const Name& entry : kNames)
    if (properties & entry.flag) names.push_back(entry.name);
  return names;
}

ScannedBluetoothDevice sightingOf(const QBluetoothDeviceInfo& info) {
  ScannedBluetoothDevice device;
  device.deviceId = idOf(info);
  if (!info.name().isEmpty()) device.rawName = info.name().toStdString();
  // Qt reports 0 for a signal strength that was not set, so the field then stays at its default.
  if (info.rssi() != 0) device.rssi = info.rssi();
  device.isSystemDevice = false;
  for (const QBluetoothUuid& uuid : info.serviceUuids()) device.services.push_back(uuidText(uuid).toStdString());
  for (quint16 company : info.manufacturerIds())
    device.manufacturerData.push_back({company, info.manufacturerData(company)});
  for (const QBluetoothUuid& uuid : info.serviceIds())
    device.serviceData.emplace_back(uuidText(uuid).toStdString(), info.serviceData(uuid));
  return device;
}

// A controller error ends the wait with the controller's own description of it.
void failOnControllerError(QPointer<QLowEnergyController> controller, const std::shared_ptr<DeviceWait>& wait) {
  QObject::connect(controller, &QLowEnergyController::errorOccurred, wait->context(),
                   [raw = wait.get(), controller](QLowEnergyController::Error) {
                     // The connection belongs to the wait, not to the controller, so the
                     // controller is held weakly and an empty text replaces its description if it
                     // is gone.
                     raw->failWith(controller ? controller->errorString() : QString());
                   });
}

// The characteristic of a discovered service, which must still be there.
QLowEnergyCharacteristic characteristicOf(QLowEnergyService* service, const std::string& characteristicUuid) {
  // Callers pass a QPointer, which reads null once the controller that owned the service is gone.
  if (!service) throw AppException(kBluetoothNotConnected);
  const QLowEnergyCharacteristic characteristic =
      service->characteristic(uuidFrom(QString::fromStdString(characteristicUuid)));
  if (!characteristic.isValid()) throw AppException(kBluetoothCharacteristicNotFound);
  return characteristic;
}

// A service object of a connected controller with its details discovered.
QCoro::Task<QLowEnergyService*> discoveredService(QPointer<QLowEnergyController> controller, QString serviceUuid) {
  if (!controller || controller->state() == QLowEnergyController::UnconnectedState)
    throw AppException(kBluetoothNotConnected);
  // Qt finds only services already discovered on this controller, so an unknown UUID or a skipped
  // discoverServices gives null. The controller becomes the parent and deletes the service with
  // itself.
  QPointer<QLowEnergyService> service = controller->createServiceObject(uuidFrom(serviceUuid), controller);
  if (!service) throw AppException(kBluetoothServiceNotFound);
  if (service->state() != QLowEnergyService::RemoteServiceDiscovered) {
    auto wait = std::make_shared<DeviceWait>();
    QObject::connect(service, &QLowEnergyService::stateChanged, wait->context(), [raw = wait.get()](auto state) {
      if (state == QLowEnergyService::RemoteServiceDiscovered) raw->succeed();
    });
    QObject::connect(service, &QLowEnergyService::errorOccurred, wait->context(),
                     [raw = wait.get()](QLowEnergyService::ServiceError) { raw->failWith(QStringLiteral("Service error")); });
    service->discoverDetails();
    co_await DeviceWait::settle(wait, kDeviceLimit);
  }
  // The controller, and the service with it, may have been deleted during the wait.
  if (!service) throw AppException(kBluetoothNotConnected);
  co_return service.data();
}

}  // namespace

QtBluetoothCentral::QtBluetoothCentral() = default;

// The agent and the controllers have the application as parent, yet their handlers hold a pointer
// to this object, so they must go first. If the application already deleted one, its pointer is
// null and delete does nothing.
QtBluetoothCentral::~QtBluetoothCentral() {
  delete agent_.data();
  for (auto& [id, controller] : controllers_) delete controller.data();
}

QCoro::Task<std::string> QtBluetoothCentral::availability() {
  if (!hasAdapter()) co_return "BluetoothAvailability.unsupported";
  QBluetoothLocalDevice local;
  if (!local.isValid()) co_return "BluetoothAvailability.unsupported";
  co_return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? "BluetoothAvailability.poweredOff"
                                                                      : "BluetoothAvailability.poweredOn";
}

// The system grants Bluetooth to every program of the user; no question to ask.
QCoro::Task<bool> QtBluetoothCentral::hasPermissions() { co_return true; }

QCoro::Task<> QtBluetoothCentral::requestPermissions(bool) { co_return; }

QCoro::Task<bool> QtBluetoothCentral::isScanning() { co_return agent_ && agent_->isActive(); }

void QtBluetoothCentral::report(const QBluetoothDeviceInfo& info, const BluetoothScanFilter& filter) {
  if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
  if (!filter.services.isEmpty()) {
    bool advertised = false;
    // One matching service is enough, and uuidFrom lets a short filter such as "180d" match the
    // full UUID.
    for (const QString& uuid : filter.services) advertised = advertised || info.serviceUuids().contains(uuidFrom(uuid));
    if (!advertised) return;
  }
  if (!filter.namePrefixes.isEmpty()) {
    bool named = false;
    for (const QString& prefix : filter.namePrefixes) named = named || info.name().startsWith(prefix);
    if (!named) return;
  }
  // Stored before the callback, so a listener that connects at once finds the device information.
  seen_[idOf(info)] = info;
  if (onScan_) onScan_(sightingOf(info));
}

QCoro::Task<> QtBluetoothCentral::startScan(BluetoothScanFilter filter) {
  requireAdapter();
  if (agent_) agent_->stop();
  // Deleting the old agent also ends its connections, so handlers carrying the previous filter
  // cannot fire again.
  delete agent_.data();
  agent_ = new QBluetoothDeviceDiscoveryAgent(QCoreApplication::instance());
  // Zero turns the time limit off, so the scan goes on until it is stopped.
  agent_->setLowEnergyDiscoveryTimeout(0);
  QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, agent_,
                   [this, filter](const QBluetoothDeviceInfo& info) { report(info, filter); });
  QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, agent_,
                   [this, filter](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { report(info, filter); });
  agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
  // Some failures are known as soon as start returns; they reach the caller here as an exception.
  if (agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError) throw std::runtime_error(agent_->errorString().toStdString());
  co_return;
}

QCoro::Task<> QtBluetoothCentral::stopScan() {
  if (agent_ && agent_->isActive()) agent_->stop();
  co_return;
}

QLowEnergyController* QtBluetoothCentral::controllerOf(const std::string& deviceId) const {
  auto it = controllers_.find(deviceId);
  return it == controllers_.end() ? nullptr : it->second.data();
}

QCoro::Task<> QtBluetoothCentral::connect(std::string deviceId) { return connectDevice(this, std::move(deviceId)); }

QCoro::Task<> QtBluetoothCentral::connectDevice(QtBluetoothCentral* self, std::string deviceId) {
  requireAdapter();
  QPointer<QLowEnergyController> controller = self->controllerOf(deviceId);
  if (controller && controller->state() != QLowEnergyController::UnconnectedState) co_return;
  // An unconnected controller is not used again; its services and handlers go with it.
  delete controller.data();
  QBluetoothDeviceInfo info;
  if (auto it = self->seen_.find(deviceId); it != self->seen_.end()) {
    info = it->second;
  } else {
    // For a device not seen in a scan the id itself has to be the address, and the low-energy flag
    // a scan would have supplied is set by hand.
    info = QBluetoothDeviceInfo(QBluetoothAddress(QString::fromStdString(deviceId)), QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
  }
  controller = QLowEnergyController::createCentral(info, QCoreApplication::instance());
  self->controllers_[deviceId] = controller;
  // Stays for the life of the controller, so it reports disconnects asked for through disconnect
  // as well as those the device causes.
  QObject::connect(controller, &QLowEnergyController::disconnected, controller, [self, deviceId] {
    if (self->onConnection_) self->onConnection_(deviceId, false, std::nullopt);
  });
  auto wait = std::make_shared<DeviceWait>();
  // Handlers are attached before the request starts, so an answer that comes at once is not lost.
  QObject::connect(controller, &QLowEnergyController::connected, wait->context(), [raw = wait.get()] { raw->succeed(); });
  failOnControllerError(controller, wait);
  controller->connectToDevice();
  try {
    co_await DeviceWait::settle(wait, kDeviceLimit);
  } catch (const std::exception& error) {
    // The listener hears of the failure first, then the caller gets the same exception.
    if (self->onConnection_) self->onConnection_(deviceId, false, std::string(error.what()));
    throw;
  }
  if (self->onConnection_) self->onConnection_(deviceId, true, std::nullopt);
}

QCoro::Task<> QtBluetoothCentral::disconnect(std::string deviceId) {
  QPointer<QLowEnergyController> controller = controllerOf(deviceId);
  if (!controller || controller->state() == QLowEnergyController::UnconnectedState) co_return;
  auto wait = std::make_shared<DeviceWait>();
  // Qt runs handlers in the order they were connected, so the one from connectDevice tells the
  // listener before this one ends the wait.
  QObject::connect(controller, &QLowEnergyController::disconnected, wait->context(), [raw = wait.get()] { raw->succeed(); });
  controller->disconnectFromDevice();
  co_await DeviceWait::settle(wait, kDeviceLimit);
}

QCoro::Task<std::vector<BluetoothServiceInfo>> QtBluetoothCentral::discoverServices(std::string deviceId) {
  QPointer<QLowEnergyController> controller = controllerOf(deviceId);
  if (!controller || controller->state() == QLowEnergyController::UnconnectedState)
    throw AppException(kBluetoothNotConnected);
  // A controller that has already discovered its services keeps the list, so a second call skips
  // this wait.
  if (controller->state() != QLowEnergyController::DiscoveredState) {
    auto wait = std::make_shared<DeviceWait>();
    QObject::connect(controller, &QLowEnergyController::discoveryFinished, wait->context(), [raw = wait.get()] { raw->succeed(); });
    failOnControllerError(controller, wait);
    controller->discoverServices();
    co_await DeviceWait::settle(wait, kDeviceLimit);
  }
  std::vector<BluetoothServiceInfo> services;
  if (!controller) throw AppException(kBluetoothNotConnected);
  const QList<QBluetoothUuid> uuids = controller->services();
  for (const QBluetoothUuid& uuid : uuids) {
    // Nothing is awaited between here and the last use of the pointer, so other work on this
    // thread cannot delete the service in between.
    QLowEnergyService* service = co_await discoveredService(controller, uuidText(uuid));
    BluetoothServiceInfo info;
    info.uuid = uuidText(uuid).toStdString();
    for (const QLowEnergyCharacteristic& characteristic : service->characteristics()) {
      BluetoothCharacteristicInfo entry;
      entry.uuid = uuidText(characteristic.uuid()).toStdString();
      entry.properties = propertyNames(characteristic.properties());
      for (const QLowEnergyDescriptor& descriptor : characteristic.descriptors())
        entry.descriptors.push_back(uuidText(descriptor.uuid()).toStdString());
      info.characteristics.push_back(std::move(entry));
    }
    services.push_back(std::move(info));
  }
  co_return services;
}

QCoro::Task<QByteArray> QtBluetoothCentral::read(std::string deviceId, std::string serviceUuid,
                                                  std::string characteristicUuid) {
  QPointer<QLowEnergyService> service =
      co_await discoveredService(controllerOf(deviceId), QString::fromStdString(serviceUuid));
  const QLowEnergyCharacteristic characteristic = characteristicOf(service, characteristicUuid);
  auto wait = std::make_shared<DeviceWait>();
  // Shared with the handler, because the bytes arrive in the signal while this coroutine is
  // suspended.
  auto value = std::make_shared<QByteArray>();
  QObject::connect(service, &QLowEnergyService::characteristicRead, wait->context(),
                   [raw = wait.get(), value](const QLowEnergyCharacteristic&, const QByteArray& bytes) {
                     *value = bytes;
                     raw->succeed();
                   });
  QObject::connect(service, &QLowEnergyService::errorOccurred, wait->context(),
                   [raw = wait.get()](QLowEnergyService::ServiceError) { raw->failWith(QStringLiteral("Read failed")); });
  service->readCharacteristic(characteristic);
  co_await DeviceWait::settle(wait, kDeviceLimit);
  co_return QByteArray(*value);
}

QCoro::Task<> QtBluetoothCentral::write(std::string deviceId, std::string serviceUuid, std::string characteristicUuid,
                                        QByteArray bytes, bool withoutResponse) {
  QPointer<QLowEnergyService> service =
      co_await discoveredService(controllerOf(deviceId), QString::fromStdString(serviceUuid));
  const QLowEnergyCharacteristic characteristic = characteristicOf(service, characteristicUuid);
  if (withoutResponse) {
    service->writeCharacteristic(characteristic, bytes, QLowEnergyService::WriteWithoutResponse);
    // The device does not confirm this kind of write, so the call ends once the request is handed
    // over.
    co_return;
  }
  auto wait = std::make_shared<DeviceWait>();
  QObject::connect(service, &QLowEnergyService::characteristicWritten, wait->context(), [raw = wait.get()] { raw->succeed(); });
  QObject::connect(service, &QLowEnergyService::errorOccurred, wait->context(),
                   [raw = wait.get()](QLowEnergyService::ServiceError) { raw->failWith(QStringLiteral("Write failed")); });
  // The device acknowledges this write, and characteristicWritten reports that answer.
  service->writeCharacteristic(characteristic, bytes, QLowEnergyService::WriteWithResponse);
  co_await DeviceWait::settle(wait, kDeviceLimit);
}

}  // namespace korvane
