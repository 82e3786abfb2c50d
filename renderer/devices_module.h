#pragma once
// The program's device support (camera, microphone, Bluetooth) lives in a module of its own
// (libkorvane_devices.so), opened the first time a device is used: the multimedia and Bluetooth
// libraries are not mapped at start. Each entry makes one device client; the caller owns it.
//
//   extern "C" korvane::CameraPreviewSource* korvaneCameraPreviewSource();
//   extern "C" korvane::AudioRecorder* korvaneAudioRecorder();
//   extern "C" korvane::CameraCapture* korvaneCameraCapture();
//   extern "C" korvane::BluetoothCentral* korvaneBluetoothCentral();

#include "core/program_module.h"

namespace korvane {

inline constexpr ProgramModule kDevicesModule{"libkorvane_devices.so", "KORVANE_DEVICES_MODULE"};
inline constexpr char kCameraPreviewSourceEntry[] = "korvaneCameraPreviewSource";
inline constexpr char kAudioRecorderEntry[] = "korvaneAudioRecorder";
inline constexpr char kCameraCaptureEntry[] = "korvaneCameraCapture";
inline constexpr char kBluetoothCentralEntry[] = "korvaneBluetoothCentral";
// What a device operation fails with when the module cannot be opened.
inline constexpr char kDevicesModuleMissing[] = "The device support could not be loaded.";

// Resolves `entry` in the module, opening it first; null (logged once) when that fails.
QFunctionPointer devicesModuleEntry(const char* entry);
// Whether the module has been opened in this process.
bool devicesModuleLoaded();

// Makes a device client through `entry`; null when the module cannot be opened or has no such entry
// (the reason is logged once).
template <typename Client>
Client* makeDeviceClient(const char* entry) {
  auto make = reinterpret_cast<Client* (*)()>(devicesModuleEntry(entry));
  return make ? make() : nullptr;
}

}  // namespace korvane
