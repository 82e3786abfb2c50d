/*
 * Builds one Bluetooth bridge for the process and gives each set of action families its own runner
 * on it.
 */
#include "bridges/bluetooth_family.h"

#include "bridges/bluetooth_bridge.h"
#include "bridges/device_clients.h"

namespace korvane {

std::shared_ptr<BluetoothBridge> sharedBluetoothBridge() {
  // C++ runs this initialiser once, even when first calls race.
  static const std::shared_ptr<BluetoothBridge> bridge =
      std::make_shared<BluetoothBridge>(makeSystemBluetoothCentral());
  return bridge;
}

ActionFamilyMaker bluetoothFamilyMaker() {
  return [](const ActionFamilyContext& context, ActionFamilies& families) {
    families.bluetooth = std::make_shared<BluetoothActionRunner>(sharedBluetoothBridge(), context.view, context.host);
  };
}

}  // namespace korvane
