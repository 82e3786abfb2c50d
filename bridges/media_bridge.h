#pragma once
// The media bridge behind the microphone and camera actions: permission probes, starting and
// stopping an audio recording, and handing a stopped recording on to transcription. Each outcome is
// a result map written into the calling plugin's result slot with the voice fields beside it.
//
// Recordings are files in the bridge's private directory. A stopped recording's audio reaches the
// plugin in its result, but no saved copy of the plugin data holds it; the file is deleted when the
// next recording starts or the application quits.

#include "bridges/camera_capture.h"
#include "bridges/media_audio_recorder.h"
#include "commands/action_families.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

class PluginHost;
class StudioViewAccess;

inline constexpr const char* kVoicePluginId = "voice-workflow-recorder";
inline constexpr const char* kCameraPluginId = "camera-preview-plugin";
inline constexpr const char* kMicrophoneResultKey = "microphonePermission";
inline constexpr const char* kCameraResultKey = "cameraPermission";
inline constexpr const char* kRecordingResultKey = "audioRecording";
inline constexpr const char* kVoiceRecordingResultKey = "nativeVoiceRecording";

inline constexpr const char* kMicrophoneGranted = "Microphone permission granted.";
inline constexpr const char* kMicrophoneDenied = "Microphone permission denied.";
inline constexpr const char* kMicrophoneCheckFailed = "Microphone permission failed: ";
inline constexpr const char* kRecordingStarted = "Microphone recording...";
inline constexpr const char* kRecordingFailed = "Microphone recording failed.";
inline constexpr const char* kRecordingFailedWith = "Microphone recording failed: ";
inline constexpr const char* kRecordingStopped = "Microphone recording stopped.";
inline constexpr const char* kNoRecordingActive = "No microphone recording active.";
inline constexpr const char* kCouldNotStop = "Could not stop microphone recording: ";
inline constexpr const char* kNotRecordingMessage = "No microphone recording is active.";
inline constexpr const char* kRecordingUnreadable = "Could not read the recording ";  // + path + "."

// "audio/wav", "audio/flac", "audio/ogg", "audio/pcm", "audio/3gpp" by the file's ending, else "audio/mp4".
std::string audioMimeTypeForPath(const QString& path);

class MediaBridge {
 public:
  // `recordingDirectory` names the private folder recordings go to (asked at every start).
  MediaBridge(std::shared_ptr<AudioRecorder> recorder, std::shared_ptr<CameraCapture> camera,
              std::function<QString()> recordingDirectory);
  ~MediaBridge();
  MediaBridge(const MediaBridge&) = delete;
  MediaBridge& operator=(const MediaBridge&) = delete;

  static QCoro::Task<Json> microphonePermission(std::shared_ptr<MediaBridge> bridge);
  static QCoro::Task<Json> beginRecording(std::shared_ptr<MediaBridge> bridge);
  static QCoro::Task<Json> finishRecording(std::shared_ptr<MediaBridge> bridge);
  static QCoro::Task<Json> probeCameraAccess(std::shared_ptr<MediaBridge> bridge, bool audio);
  static QCoro::Task<> releaseCameraStream(std::shared_ptr<MediaBridge> bridge);

  // Deletes the files of the recording in progress and of the last one stopped (on quit).
  void discardRecordings();

  std::optional<QString> currentPath() const { return currentPath_; }
  bool holdsProbeStream() const { return probeStream_ != nullptr; }

 private:
  void deleteKeptRecording();

  std::shared_ptr<AudioRecorder> recorder_;
  std::shared_ptr<CameraCapture> camera_;
  std::function<QString()> recordingDirectory_;
  std::optional<QString> currentPath_;
  QString keptRecording_;  // the last stopped recording, until the next start
  std::shared_ptr<CaptureStream> probeStream_;
};

// Writes the result into the slot with voiceStatus (when given), nativeRecording, recordingPath,
// recordingError, the result under its key and updatedAt; saves and waits for the save, notifies
// and asks for a refresh. A failed save is thrown.
QCoro::Task<> storeMediaResult(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host, std::string pluginId,
                               Json result, std::string resultKey, std::optional<std::string> status);

// The media action family of one studio view. Transcription goes to `transcription` (the family the
// studio had before), so a studio without it answers as such.
class MediaActionRunner final : public MediaActions {
 public:
  MediaActionRunner(std::shared_ptr<MediaBridge> bridge, std::shared_ptr<StudioViewAccess> view,
                    QPointer<PluginHost> host, std::shared_ptr<MediaActions> transcription);

  QCoro::Task<> requestMicrophone(Json action) override;
  QCoro::Task<> requestCamera(Json action) override;
  QCoro::Task<> startAudioRecording(Json action) override;
  QCoro::Task<> stopAudioRecording(Json action) override;
  QCoro::Task<> startVoiceRecording(Json action) override;
  QCoro::Task<> stopVoiceAndTranscribe(Json action) override;
  QCoro::Task<> transcribeAudio(Json action) override;

 private:
  std::shared_ptr<MediaBridge> bridge_;
  std::shared_ptr<StudioViewAccess> view_;
  QPointer<PluginHost> host_;
  std::shared_ptr<MediaActions> transcription_;
};

}  // namespace korvane
