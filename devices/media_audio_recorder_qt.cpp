/*
 * Records the default microphone into a file with one Qt recorder, built on the first start and
 * kept for later ones. start and stop each request a state change and then use reach to wait for
 * the recorder to report it. The Qt objects belong to the application object and may vanish during
 * a wait, so the coroutines work on a QPointer copy of the recorder.
 */
#include "devices/media_audio_recorder_qt.h"

#include "bridges/media_device_wait.h"
#include "core/error.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoreApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

namespace korvane {

namespace {

constexpr std::chrono::seconds kRecorderLimit{10};

void requireMicrophone() {
  if (QMediaDevices::audioInputs().isEmpty()) throw AppException(kNoMicrophone);
}

// Waits until the recorder reaches `state`, failing with its error text.
QCoro::Task<> reach(QPointer<QMediaRecorder> recorder, QMediaRecorder::RecorderState state) {
  // A state already reached sends no further signal, so waiting for it would run into the time
  // limit.
  if (!recorder || recorder->recorderState() == state) co_return;
  auto wait = std::make_shared<DeviceWait>();
  QObject::connect(recorder, &QMediaRecorder::recorderStateChanged, wait->context(),
                   [raw = wait.get(), state](QMediaRecorder::RecorderState now) {
                     if (now == state) raw->succeed();
                   });
  QObject::connect(recorder, &QMediaRecorder::errorOccurred, wait->context(),
                   [raw = wait.get()](QMediaRecorder::Error, const QString& text) { raw->failWith(text); });
  co_await DeviceWait::settle(wait, kRecorderLimit);
}

}  // namespace

QtAudioRecorder::QtAudioRecorder() = default;

QtAudioRecorder::~QtAudioRecorder() { delete owner_.data(); }

// Testing recorder_ alone is enough: all four objects share one owner and go together, after which
// the next start builds them anew.
void QtAudioRecorder::makeRecorder() {
  if (recorder_) return;
  owner_ = new QObject(QCoreApplication::instance());
  session_ = new QMediaCaptureSession(owner_);
  input_ = new QAudioInput(QMediaDevices::defaultAudioInput(), owner_);
  recorder_ = new QMediaRecorder(owner_);
  session_->setAudioInput(input_);
  session_->setRecorder(recorder_);
}

// The user's own programs may use the microphone without a question; only its absence says no.
QCoro::Task<bool> QtAudioRecorder::hasPermission() {
  // Throws instead of answering false. As this is a coroutine, the caller meets the error when it
  // awaits the task.
  requireMicrophone();
  co_return true;
}

// A paused recorder counts as recording too.
QCoro::Task<bool> QtAudioRecorder::isRecording() {
  co_return recorder_ && recorder_->recorderState() != QMediaRecorder::StoppedState;
}

// Not a coroutine itself, so a missing microphone throws from the call and not from the await.
QCoro::Task<> QtAudioRecorder::start(QString path) {
  requireMicrophone();
  makeRecorder();
  // The input is kept between recordings, and the system default may have changed since the last
  // one.
  input_->setDevice(QMediaDevices::defaultAudioInput());
  return startOn(recorder_, std::move(path));
}

// Static and given the recorder, so nothing here reads the QtAudioRecorder after a wait.
QCoro::Task<> QtAudioRecorder::startOn(QPointer<QMediaRecorder> recorder, QString path) {
  QMediaFormat format(QMediaFormat::Mpeg4Audio);
  format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
  recorder->setMediaFormat(format);
  recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
  recorder->setQuality(QMediaRecorder::HighQuality);
  recorder->setAudioBitRate(kRecordingBitRate);
  recorder->setAudioSampleRate(kRecordingSampleRate);
  recorder->setAudioChannelCount(kRecordingChannels);
  recorder->setOutputLocation(QUrl::fromLocalFile(path));
  recorder->record();
  // An error raised inside record was signalled before reach connects its handlers, so it has to
  // be read here.
  if (recorder->error() != QMediaRecorder::NoError) throw std::runtime_error(recorder->errorString().toStdString());
  co_await reach(recorder, QMediaRecorder::RecordingState);
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop() {
  // A local copy, since this object may be destroyed during the wait below. The copy turns null if
  // the recorder goes with it, hence the second test.
  QPointer<QMediaRecorder> recorder = recorder_;
  if (!recorder) co_return std::nullopt;
  recorder->stop();
  co_await reach(recorder, QMediaRecorder::StoppedState);
  if (!recorder) co_return std::nullopt;
  // The file really written is asked for, as Qt may adjust the requested location, for example by
  // adding an extension.
  const QString path = recorder->actualLocation().toLocalFile();
  if (path.isEmpty()) co_return std::nullopt;
  co_return path;
}

}  // namespace korvane
