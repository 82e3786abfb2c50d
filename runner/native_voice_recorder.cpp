/*
 * Runs `start` and `stop` as detached coroutines around a shared audio recorder. outputPath_ names
 * the file being recorded and is emptied before the recorder is asked to stop, so an overlapping
 * call does not take the same file; a stopped file passes to keptFile_. This object may be
 * destroyed during a wait, so the coroutines check a guarded pointer afterwards and delete the
 * file themselves when it is gone.
 */
#include "runner/native_voice_recorder.h"

#include "bridges/device_clients.h"
#include "bridges/platform_facilities.h"
#include "core/error.h"
#include "core/tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace korvane {

namespace {

// The text a channel error carries: the failure's own sentence, without the "Exception: " form.
QString failureMessage() {
  // Rethrows the exception being handled to sort it by type, so this must be called from within a
  // catch block; with no exception in flight, the bare throw ends the program.
  try {
    throw;
  } catch (const AppException& error) {
    return QString::fromStdString(error.sentence());
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

Json fileAnswer(const QString& path) {
  Json answer = Json::object();
  answer["ok"] = true;
  answer["path"] = path.toStdString();
  answer["mimeType"] = kNativeRecordingMimeType;
  answer["filename"] = QFileInfo(path).fileName().toStdString();
  return answer;
}

}  // namespace

NativeVoiceRecorder::NativeVoiceRecorder(QObject* parent)
    : NativeVoiceRecorder(makeSystemAudioRecorder(), privateTemporaryDirectory, parent) {}

NativeVoiceRecorder::NativeVoiceRecorder(std::shared_ptr<AudioRecorder> recorder, std::function<QString()> directory,
                                         QObject* parent)
    : QObject(parent), recorder_(std::move(recorder)), directory_(std::move(directory)) {}

NativeVoiceRecorder::~NativeVoiceRecorder() {
  if (!keptFile_.isEmpty()) QFile::remove(keptFile_);
  if (outputPath_) QFile::remove(*outputPath_);
}

void NativeVoiceRecorder::handle(const MethodCall& call, MethodReply reply) {
  if (call.method == u"start")
    startDetached(start(this, std::move(reply)), QStringLiteral("native voice recorder start"));
  else if (call.method == u"stop")
    startDetached(stop(this, std::move(reply)), QStringLiteral("native voice recorder stop"));
  else
    reply(MethodResult::notImplemented());
}

QCoro::Task<> NativeVoiceRecorder::start(QPointer<NativeVoiceRecorder> self, MethodReply reply) {
  // A share of its own keeps the audio recorder alive through the waits, even when this object is
  // destroyed meanwhile.
  std::shared_ptr<AudioRecorder> recorder = self->recorder_;
  bool granted = false;
  std::optional<QString> failure;
  try {
    granted = co_await recorder->hasPermission();
  } catch (...) {
    failure = failureMessage();
  }
  if (!self) co_return;
  if (failure) {
    reply(MethodResult::error(kRecordingStartFailedCode, *failure));
    co_return;
  }
  if (!granted) {
    reply(MethodResult::error(kMicrophoneDeniedCode, kMicrophoneDeniedMessage));
    co_return;
  }

  // A recording in progress is ended, and its file is nobody's any more.
  if (std::optional<QString> earlier = std::exchange(self->outputPath_, std::nullopt)) {
    try {
      co_await recorder->stop();
    } catch (...) {
    }
    // Deleted before the check on self: the path now lives only in this coroutine, so the
    // destructor would not find the file.
    QFile::remove(*earlier);
    if (!self) co_return;
  }

  // Stays empty when directory_ throws, which is why the failure branch tests it before removing a
  // file.
  QString path;
  try {
    path = QDir(self->directory_())
               .filePath(QStringLiteral("korvane-voice-%1.m4a").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    co_await recorder->start(path);
  } catch (...) {
    failure = failureMessage();
  }
  if (failure) {
    if (!path.isEmpty()) QFile::remove(path);
    if (self) reply(MethodResult::error(kRecordingStartFailedCode, *failure));
    co_return;
  }
  // outputPath_ was not yet set when the destructor ran, so the new file has to be removed here.
  if (!self) {
    QFile::remove(path);
    co_return;
  }
  // The last stopped recording goes only once the new one has begun; a start that fails leaves it
  // in place.
  if (!self->keptFile_.isEmpty()) QFile::remove(std::exchange(self->keptFile_, QString()));
  self->outputPath_ = path;
  reply(MethodResult::success(fileAnswer(path)));
}

QCoro::Task<> NativeVoiceRecorder::stop(QPointer<NativeVoiceRecorder> self, MethodReply reply) {
  std::optional<QString> path = std::exchange(self->outputPath_, std::nullopt);
  if (!path) {
    reply(MethodResult::error(kNotRecordingCode, kNotRecordingNativeMessage));
    co_return;
  }
  std::shared_ptr<AudioRecorder> recorder = self->recorder_;
  try {
    // The recorder may report another path than the one it was given. With no path, an empty one
    // or a failed stop, the requested path stands and its file is still read.
    if (std::optional<QString> recorded = co_await recorder->stop(); recorded && !recorded->isEmpty()) path = recorded;
  } catch (...) {
  }
  if (!self) {
    QFile::remove(*path);
    co_return;
  }
  // Recorded before the file is opened, so that one that cannot be read is still deleted later.
  self->keptFile_ = *path;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) {
    reply(MethodResult::error(kRecordingReadFailedCode, file.errorString()));
    co_return;
  }
  Json answer = fileAnswer(*path);
  answer["audioBase64"] = file.readAll().toBase64().toStdString();
  reply(MethodResult::success(std::move(answer)));
}

}  // namespace korvane
