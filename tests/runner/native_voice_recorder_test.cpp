// The host's voice-recorder channel with a fake recorder: its answers and errors, and the files it
// leaves behind (none once they are no longer needed).
#include "runner/native_voice_recorder.h"

#include "bridges/device_fakes.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// A recorder host with a fake device and a folder of its own. The folder is declared first and so
// outlives the host, which deletes its recording when it is destroyed. The folder callback
// captures this, so a Channel must stay where it was built.
struct Channel {
  QTemporaryDir folder;
  std::shared_ptr<FakeAudioRecorder> recorder = std::make_shared<FakeAudioRecorder>();
  std::unique_ptr<NativeVoiceRecorder> host =
      std::make_unique<NativeVoiceRecorder>(recorder, [this] { return folder.path(); });

  // The answer may come during handle or later from the event loop, so the call waits for it. With
  // no answer in time the check fails and a "no answer" error is returned, which keeps the caller
  // from reading an empty optional.
  MethodResult call(const char* method) {
    std::optional<MethodResult> answer;
    host->handle(MethodCall{method, nullptr}, [&](const MethodResult& result) { answer = result; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); })) << method;
    return answer.value_or(MethodResult::error("no answer", ""));
  }
  // Lists plain files only; a directory of the same name would not count.
  QStringList files() const { return QDir(folder.path()).entryList(QDir::Files); }
};

TEST(NativeVoiceRecorder, AnswersEachMethodByItsContract) {
  struct Case {
    const char* what;
    std::function<void(Channel&)> arrange;
    const char* method;
    MethodResult::Kind kind;
    QString code;
    QString message;
  };
  // The microphone can fail at three points. A refusal has its own code, while an error in asking
  // for permission or in starting shares the start-failed code and passes on the recorder's
  // message. Method names are matched by exact case, so "Start" is not implemented.
  const std::vector<Case> cases{
      {"stop without a start", [](Channel&) {}, "stop", MethodResult::Kind::Error, kNotRecordingCode,
       kNotRecordingNativeMessage},
      {"start with the microphone refused", [](Channel& c) { c.recorder->permission = false; }, "start",
       MethodResult::Kind::Error, kMicrophoneDeniedCode, kMicrophoneDeniedMessage},
      {"start without a microphone", [](Channel& c) { c.recorder->failures["hasPermission"] = "no microphone"; },
       "start", MethodResult::Kind::Error, kRecordingStartFailedCode, "no microphone"},
      {"a recorder that cannot start", [](Channel& c) { c.recorder->failures["start"] = "device busy"; }, "start",
       MethodResult::Kind::Error, kRecordingStartFailedCode, "device busy"},
      {"another letter case", [](Channel&) {}, "Start", MethodResult::Kind::NotImplemented, "", ""},
      {"an unknown method", [](Channel&) {}, "pause", MethodResult::Kind::NotImplemented, "", ""},
  };
  for (const Case& c : cases) {
    // A new channel for each case, so a failure set for one cannot leak into the next.
    Channel channel;
    c.arrange(channel);
    const MethodResult answer = channel.call(c.method);
    EXPECT_EQ(answer.kind, c.kind) << c.what;
    EXPECT_EQ(answer.code, c.code) << c.what;
    EXPECT_EQ(answer.message, c.message) << c.what;
    EXPECT_TRUE(answer.details.is_null()) << c.what;
    // After an error neither a file nor an output path may remain.
    EXPECT_TRUE(channel.files().isEmpty()) << c.what;
    EXPECT_FALSE(channel.host->outputPath().has_value()) << c.what;
  }
}

TEST(NativeVoiceRecorder, StartAndStopReturnTheRecordedFile) {
  Channel channel;
  const MethodResult started = channel.call("start");
  ASSERT_EQ(started.kind, MethodResult::Kind::Success);
  const QString path = QString::fromStdString(started.value["path"].get<std::string>());
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(channel.folder.path()).absolutePath());
  // The name is an upper-case UUID, in groups of 8, 4, 4, 4 and 12 hex digits, between a fixed
  // prefix and ".m4a".
  EXPECT_TRUE(QRegularExpression("^korvane-voice-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$")
                  .match(QFileInfo(path).fileName())
                  .hasMatch());
  // Compares the whole object, so an added or missing field fails too.
  EXPECT_EQ(started.value, Json({{"ok", true}, {"path", path.toStdString()}, {"mimeType", "audio/mp4"},
                                 {"filename", QFileInfo(path).fileName().toStdString()}}));

  const MethodResult stopped = channel.call("stop");
  ASSERT_EQ(stopped.kind, MethodResult::Kind::Success);
  EXPECT_EQ(stopped.value["path"], path.toStdString());
  EXPECT_EQ(stopped.value["audioBase64"], channel.recorder->audio.toBase64().toStdString());
  // The first stop ended the recording, so a second one is told that nothing is being recorded.
  EXPECT_EQ(channel.call("stop").code, kNotRecordingCode);
}

TEST(NativeVoiceRecorder, RecordingsAreDeletedOnceNoLongerNeeded) {
  Channel channel;
  channel.call("start");
  channel.call("start");  // the first recording ends and its file goes
  ASSERT_EQ(channel.recorder->started.size(), 2u);
  // The one stop comes from the second start, which ends the running recording before it begins
  // its own.
  EXPECT_EQ(channel.recorder->stops, 1);
  EXPECT_EQ(channel.files(), QStringList{QFileInfo(channel.recorder->started[1]).fileName()});
  const MethodResult stopped = channel.call("stop");
  EXPECT_EQ(stopped.value["path"], channel.recorder->started[1].toStdString());  // the second file

  // Stopping left the second file in place; it is this next start that removes it, so only the
  // third remains.
  channel.call("start");  // the stopped recording is no longer needed
  EXPECT_EQ(channel.files(), QStringList{QFileInfo(channel.recorder->started[2]).fileName()});
  // Destroying the host during a recording deletes that file as well.
  channel.host.reset();  // the window closes
  EXPECT_TRUE(channel.files().isEmpty());
}

TEST(NativeVoiceRecorder, AReadFailureIsAnsweredAfterTheRecordingEnded) {
  Channel channel;
  channel.call("start");
  QFile::remove(channel.recorder->started[0]);
  channel.recorder->reportsPath = true;
  // A directory takes the recording's name, so the path exists but cannot be read as a file.
  QDir(channel.folder.path()).mkdir(QFileInfo(channel.recorder->started[0]).fileName());  // unreadable as a file
  const MethodResult stopped = channel.call("stop");
  EXPECT_EQ(stopped.code, kRecordingReadFailedCode);
  EXPECT_FALSE(stopped.message.isEmpty());
  // The host forgets the path although reading failed, so the failed recording does not linger as
  // its current one.
  EXPECT_FALSE(channel.host->outputPath().has_value());
}

TEST(NativeVoiceRecorder, ACallWhoseHostIsGoneGetsNoAnswer) {
  Channel channel;
  // Holds the permission answer back for 50 ms, so that the host can be destroyed while the call
  // is still waiting.
  channel.recorder->permissionDelay = std::chrono::milliseconds(50);
  bool answered = false;
  channel.host->handle(MethodCall{"start", nullptr}, [&](const MethodResult&) { answered = true; });
  channel.host.reset();  // the window closes while the user is asked
  // Expected to run out, so its result is ignored. At 300 ms it lasts six times the permission
  // delay, which gives a late answer time to arrive.
  waitUntil([&] { return answered; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(answered);
  // Nor may the late permission start a recording that no host would end.
  EXPECT_TRUE(channel.recorder->started.empty());
}

}  // namespace
