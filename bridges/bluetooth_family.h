#pragma once
// The Bluetooth bridge's share of a studio view's action families: `bluetooth.run` and its aliases.

#include "commands/studio_action_wiring.h"

#include <memory>

namespace korvane {

class BluetoothBridge;

// The one bridge of the process, on the devices module's Bluetooth client, made at first use.
std::shared_ptr<BluetoothBridge> sharedBluetoothBridge();

// The maker the start-up wiring installs: serves `families.bluetooth` on the shared bridge.
ActionFamilyMaker bluetoothFamilyMaker();

}  // namespace korvane
