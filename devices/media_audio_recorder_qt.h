#pragma once
// The audio recorder on Qt Multimedia: the default microphone into an MPEG-4 AAC file. Without a
// microphone, asking for permission fails with kNoMicrophone. Qt Multimedia offers no gain, echo or
// noise controls, so the recording is the microphone as the system delivers it.

#include "bridges/media_audio_recorder.h"

#include <QPointer>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;
class QObject;

namespace korvane {

class QtAudioRecorder final : public AudioRecorder {
 public:
  QtAudioRecorder();
  ~QtAudioRecorder() override;

  QCoro::Task<bool> hasPermission() override;
  QCoro::Task<bool> isRecording() override;
  QCoro::Task<> start(QString path) override;
  QCoro::Task<std::optional<QString>> stop() override;

 private:
  static QCoro::Task<> startOn(QPointer<QMediaRecorder> recorder, QString path);
  void makeRecorder();

  // Owned by the application object, so nothing of Qt Multimedia outlives it.
  QPointer<QObject> owner_;
  QPointer<QMediaCaptureSession> session_;
  QPointer<QAudioInput> input_;
  QPointer<QMediaRecorder> recorder_;
};

}  // namespace korvane
