#pragma once
// The subsystems that carry out one family of actions each (files and forms, collections, platform,
// Bluetooth, MCP, media), as small interfaces. Until a subsystem is built, the studio is given the
// stand-in of unavailable_actions.h, which answers "<feature> is not available yet.".

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <string>

namespace korvane {

class StudioViewState;

// Saving files, plugin forms, the plugin data editor and the plugin directory scan.
class FileActions {
 public:
  virtual ~FileActions() = default;
  virtual QCoro::Task<> saveFile(Json action) = 0;  // "saveTextFile" and its aliases
  virtual QCoro::Task<> showForm(Json action) = 0;
  virtual QCoro::Task<> editPluginData(Json action) = 0;
  virtual QCoro::Task<> scanDirectoryPicker(Json action) = 0;
};

// Actions named "collection.*" and the dialogs of the buttons that create a collection or save the
// active request into one.
class CollectionActions {
 public:
  virtual ~CollectionActions() = default;
  virtual QCoro::Task<> runCollectionAction(Json action) = 0;
  virtual QCoro::Task<> promptNewCollection(QPointer<StudioViewState> view) = 0;
  virtual QCoro::Task<> promptSaveToCollection(QPointer<StudioViewState> view) = 0;
};

// "platform.run" and its aliases (system, device, network, clipboard, secure storage).
class PlatformActions {
 public:
  virtual ~PlatformActions() = default;
  virtual QCoro::Task<> runPlatformAction(Json action) = 0;
};

// "bluetooth.run" and its aliases.
class BluetoothActions {
 public:
  virtual ~BluetoothActions() = default;
  virtual QCoro::Task<> runBluetoothAction(Json action) = 0;
};

// "mcp.run".
class McpActions {
 public:
  virtual ~McpActions() = default;
  virtual QCoro::Task<> runMcpAction(Json action) = 0;
};

// Microphone and camera access, audio recording, the native voice recorder and transcription.
class MediaActions {
 public:
  virtual ~MediaActions() = default;
  virtual QCoro::Task<> requestMicrophone(Json action) = 0;
  virtual QCoro::Task<> requestCamera(Json action) = 0;
  virtual QCoro::Task<> startAudioRecording(Json action) = 0;
  virtual QCoro::Task<> stopAudioRecording(Json action) = 0;
  virtual QCoro::Task<> startVoiceRecording(Json action) = 0;       // "nativeVoice.startRecording"
  virtual QCoro::Task<> stopVoiceAndTranscribe(Json action) = 0;    // "nativeVoice.stopAndTranscribe"
  virtual QCoro::Task<> transcribeAudio(Json action) = 0;           // "openai.transcribeAudio"
};

struct ActionFamilies {
  std::shared_ptr<FileActions> files;
  std::shared_ptr<CollectionActions> collections;
  std::shared_ptr<PlatformActions> platform;
  std::shared_ptr<BluetoothActions> bluetooth;
  std::shared_ptr<McpActions> mcp;
  std::shared_ptr<MediaActions> media;
};

// The entry points of the families by the dispatchers' names for them.
enum class ActionEntry {
  saveFile,                  // "saveTextFile" and its aliases
  showForm,                  // "showForm"
  editPluginData,            // "editPluginData"
  scanDirectoryPicker,       // "scanDirectoryPicker"
  collectionAction,          // names beginning "collection."
  platform,                  // "platform.run" and its aliases
  bluetooth,                 // "bluetooth.run" and its aliases
  mcp,                       // "mcp.run"
  requestMicrophone,         // "media.requestMicrophone", "microphone.request"
  requestCamera,             // "media.requestCamera", "camera.request"
  startAudioRecording,       // "media.startAudioRecording", "microphone.startRecording"
  stopAudioRecording,        // "media.stopAudioRecording", "microphone.stopRecording"
  nativeVoiceStart,          // "nativeVoice.startRecording"
  nativeVoiceStopAndTranscribe,  // "nativeVoice.stopAndTranscribe"
  transcribeAudio,           // "openai.transcribeAudio"
};

// Runs one entry point on its family.
QCoro::Task<> runActionEntry(const ActionFamilies& families, ActionEntry entry, Json action);

}  // namespace korvane
