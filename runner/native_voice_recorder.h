#pragma once
// Serves the method channel "korvane/native_voice_recorder": `start` begins a microphone recording
// into a new file of the private temporary folder, `stop` ends it and answers with the whole file as
// base64. Any other method (method names are case-sensitive) is not implemented.
//
// A recording's file is kept until the next `start` or until the recorder goes away with its window;
// a `start` while recording ends the earlier recording and deletes its file.

#include "core/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AudioRecorder;

constexpr char kNativeVoiceRecorderChannel[] = "korvane/native_voice_recorder";

inline constexpr const char* kMicrophoneDeniedCode = "microphone_denied";
inline constexpr const char* kMicrophoneDeniedMessage = "Microphone permission was denied.";
inline constexpr const char* kRecordingStartFailedCode = "recording_start_failed";
inline constexpr const char* kNotRecordingCode = "not_recording";
inline constexpr const char* kNotRecordingNativeMessage = "No native voice recording is active.";
inline constexpr const char* kRecordingReadFailedCode = "recording_read_failed";
inline constexpr const char* kNativeRecordingMimeType = "audio/mp4";

class NativeVoiceRecorder : public QObject {
  Q_OBJECT
 public:
  // Records with the devices module's recorder into the bridges' private temporary folder.
  explicit NativeVoiceRecorder(QObject* parent = nullptr);
  NativeVoiceRecorder(std::shared_ptr<AudioRecorder> recorder, std::function<QString()> directory,
                      QObject* parent = nullptr);
  ~NativeVoiceRecorder() override;

  void handle(const MethodCall& call, MethodReply reply);

  std::optional<QString> outputPath() const { return outputPath_; }

 private:
  static QCoro::Task<> start(QPointer<NativeVoiceRecorder> self, MethodReply reply);
  static QCoro::Task<> stop(QPointer<NativeVoiceRecorder> self, MethodReply reply);

  std::shared_ptr<AudioRecorder> recorder_;
  std::function<QString()> directory_;
  std::optional<QString> outputPath_;  // the file being recorded
  QString keptFile_;                   // the last stopped recording
};

}  // namespace korvane
