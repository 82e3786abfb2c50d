// The module's entries: one device client each, owned by the caller (renderer/devices_module.h).
#include "devices/bluetooth_central_qt.h"
#include "devices/camera_capture_qt.h"
#include "devices/camera_preview_qt.h"
#include "devices/media_audio_recorder_qt.h"

// C linkage keeps the exported name unmangled, so it can be looked up by this exact name.
extern "C" Q_DECL_EXPORT korvane::CameraPreviewSource* korvaneCameraPreviewSource() {
  return new korvane::QtCameraPreviewSource;
}

// Creates no Qt Multimedia objects yet; the first start does.
extern "C" Q_DECL_EXPORT korvane::AudioRecorder* korvaneAudioRecorder() { return new korvane::QtAudioRecorder; }

// Holds no device itself: the streams and renderers it makes own theirs.
extern "C" Q_DECL_EXPORT korvane::CameraCapture* korvaneCameraCapture() { return new korvane::QtCameraCapture; }

extern "C" Q_DECL_EXPORT korvane::BluetoothCentral* korvaneBluetoothCentral() {
  return new korvane::QtBluetoothCentral;
}
