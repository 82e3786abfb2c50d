#pragma once
// The program's device clients. Each opens the devices module (renderer/devices_module.h) the first
// time it has to reach a device, and until then answers what a client with nothing started answers:
// not recording, not scanning, nothing to stop or disconnect. When the module cannot be opened, the
// Bluetooth radio is "unsupported" and every other device operation fails with kDevicesModuleMissing.

#include "bridges/bluetooth_central.h"
#include "bridges/camera_capture.h"
#include "bridges/media_audio_recorder.h"

#include <memory>

namespace korvane {

std::shared_ptr<AudioRecorder> makeSystemAudioRecorder();
std::shared_ptr<CameraCapture> makeSystemCameraCapture();
std::shared_ptr<BluetoothCentral> makeSystemBluetoothCentral();

}  // namespace korvane
