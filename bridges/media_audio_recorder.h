#pragma once
// The audio recorder of the media bridge and the native voice-recorder channel: one recording at a
// time into an MPEG-4 AAC file (128 kbit/s, 44.1 kHz, mono). The Qt implementation is in
// devices/media_audio_recorder_qt.h, reached through device_clients.h; the tests use a fake.
// Failures are thrown with the recorder's texts.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

inline constexpr const char* kNoMicrophone = "No microphone is available.";

class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;
  // Whether the microphone may be used (asking the user where the system asks).
  virtual QCoro::Task<bool> hasPermission() = 0;
  virtual QCoro::Task<bool> isRecording() = 0;
  virtual QCoro::Task<> start(QString path) = 0;
  // The file recorded, or nothing when the recorder cannot say.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

inline constexpr int kRecordingBitRate = 128000;
inline constexpr int kRecordingSampleRate = 44100;
inline constexpr int kRecordingChannels = 1;

}  // namespace korvane
