// The media actions against a fake recorder and camera: permission probes, starting and stopping a
// recording, the voice fields of the slot, transcription hand-over, and where recordings live.
#include "device_fakes.h"

#include "bridges/media_bridge.h"
#include "commands/action_caller.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "workspace/save_scheduler.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

using Keys = std::vector<std::string>;

// Records what reached transcription.
class RecordingTranscription final : public MediaActions {
 public:
  // Holds the actions in order of arrival; the size tells how often transcription was asked for,
  // and an element shows what the runner added to the caller's own fields.
  std::vector<Json> asked;
  // Left empty, the hand-over succeeds; otherwise this text is thrown and should surface in the
  // slot's status and error.
  std::string failure;
  // The recording and permission actions do nothing here, because the tests call them on the
  // runner and use this object only as the receiver of finished audio.
  QCoro::Task<> requestMicrophone(Json) override { co_return; }
  QCoro::Task<> requestCamera(Json) override { co_return; }
  QCoro::Task<> startAudioRecording(Json) override { co_return; }
  QCoro::Task<> stopAudioRecording(Json) override { co_return; }
  QCoro::Task<> startVoiceRecording(Json) override { co_return; }
  QCoro::Task<> stopVoiceAndTranscribe(Json) override { co_return; }
  // The action is stored before the throw, so a hand-over that fails still counts as asked.
  QCoro::Task<> transcribeAudio(Json action) override {
    asked.push_back(action);
    if (!failure.empty()) throw std::runtime_error(failure);
    co_return;
  }
};

// One complete set-up per test. Members are destroyed in reverse order, so the runner and the
// bridge go first, while the temporary directory and the studio they refer to still exist; keep
// that order when adding members.
struct MediaStudio {
  FakeStudio studio;
  QTemporaryDir recordings;
  std::shared_ptr<FakeAudioRecorder> recorder = std::make_shared<FakeAudioRecorder>();
  std::shared_ptr<FakeCameraCapture> camera = std::make_shared<FakeCameraCapture>();
  std::shared_ptr<RecordingTranscription> transcription = std::make_shared<RecordingTranscription>();
  // The bridge gets the directory as a callable that captures `this`, so a MediaStudio has to stay
  // where it was built.
  std::shared_ptr<MediaBridge> bridge =
      std::make_shared<MediaBridge>(recorder, camera, [this] { return recordings.path(); });
  // The null plugin host leaves the runner with just the bridge, the view and the fake
  // transcription to work with.
  std::shared_ptr<MediaActionRunner> runner =
      std::make_shared<MediaActionRunner>(bridge, studio.view, QPointer<PluginHost>(), transcription);

  // Returns a snapshot taken from the store, so it has to be called again after every action whose
  // effect is to be seen.
  Json slot(const std::string& pluginId = kVoicePluginId) const { return studio.store.readPluginDataMap(pluginId); }
  QStringList files() const { return QDir(recordings.path()).entryList(QDir::Files); }
};

// Runs each outcome of a start or stop in a fresh studio, so a refused permission or an injected
// failure cannot carry over into the next case.
TEST(MediaActions, RecordingOutcomesSetTheVoiceFields) {
  struct Case {
    const char* what;
    std::function<void(MediaStudio&)> arrange;
    // Returns the unfinished task; waitForTask then drives it while the studio that owns the
    // runner is still in scope.
    std::function<QCoro::Task<>(MediaActionRunner&)> act;
    std::string status;
    Json nativeRecording;
    Json recordingError;  // null: absent
  };
  auto start = [](MediaActionRunner& r) { return r.startAudioRecording(Json::object()); };
  auto stop = [](MediaActionRunner& r) { return r.stopAudioRecording(Json::object()); };
  // A refusal gives the plain status and a fixed code, while a thrown error appears twice: after
  // the prefix in voiceStatus and bare in recordingError, as with "device busy". Only the
  // successful start sets nativeRecording to true.
  const std::vector<Case> cases{
      {"stop with nothing recording", [](MediaStudio&) {}, stop, kNotRecordingMessage, false, "not_recording"},
      {"start with the microphone refused", [](MediaStudio& m) { m.recorder->permission = false; }, start,
       kRecordingFailed, false, "microphone_denied"},
      {"start", [](MediaStudio&) {}, start, kRecordingStarted, true, nullptr},
      {"a recorder that cannot start", [](MediaStudio& m) { m.recorder->failures["start"] = "device busy"; }, start,
       std::string(kRecordingFailedWith) + "device busy", false, "device busy"},
      {"a permission check that fails", [](MediaStudio& m) { m.recorder->failures["hasPermission"] = "no microphone"; },
       start, std::string(kRecordingFailedWith) + "no microphone", false, "no microphone"},
  };
  for (const Case& c : cases) {
    MediaStudio media;
    // Seeds a path from an earlier recording, so that the cases that end without a recording can
    // prove they leave it alone.
    media.studio.store.pluginData[kVoicePluginId] = Json{{"recordingPath", "/earlier.m4a"}};
    c.arrange(media);
    waitForTask(c.act(*media.runner));
    const Json slot = media.slot();
    EXPECT_EQ(slot.value("voiceStatus", ""), c.status) << c.what;
    EXPECT_EQ(slot["nativeRecording"], c.nativeRecording) << c.what;
    // The null default lets one comparison serve both the cases with an error text and the one
    // where the key must not be there.
    EXPECT_EQ(slot.value("recordingError", Json()), c.recordingError) << c.what;
    if (c.nativeRecording == false) EXPECT_EQ(slot["recordingPath"], "/earlier.m4a") << c.what;
    EXPECT_TRUE(slot[kRecordingResultKey].is_object()) << c.what;
  }
}

// Follows one file through start, repeated start and stop, comparing the path at each stage with
// the one the first start reported.
TEST(MediaActions, ARecordingRoundTripReturnsTheWholeFile) {
  MediaStudio media;
  waitForTask(media.runner->startAudioRecording(Json::object()));
  const Json started = media.slot()[kRecordingResultKey];
  // Both sides are vectors, so the order of the fields is checked along with their presence.
  EXPECT_EQ(keysOf(started), (Keys{"ok", "recording", "path", "mimeType", "filename", "updatedAt"}));
  const QString path = QString::fromStdString(started["path"].get<std::string>());
  // Both sides are made absolute, so only the folder itself is compared and not the way it was
  // spelled.
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(media.recordings.path()).absolutePath());
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith("korvane-voice-"));
  EXPECT_EQ(started["filename"], QFileInfo(path).fileName().toStdString());

  waitForTask(media.runner->startAudioRecording(Json::object()));  // already recording: same file
  // The count stays at one because the repeated start is answered without reaching the recorder,
  // which would otherwise begin a second file and lose the first.
  EXPECT_EQ(media.recorder->started.size(), 1u);
  EXPECT_EQ(media.slot()[kRecordingResultKey]["path"], started["path"]);
  EXPECT_EQ(media.slot()["voiceStatus"], kRecordingStarted);

  waitForTask(media.runner->stopAudioRecording(Json::object()));
  const Json stopped = media.slot()[kRecordingResultKey];
  EXPECT_EQ(keysOf(stopped),
            (Keys{"ok", "recording", "path", "mimeType", "filename", "audioBase64", "bytes", "updatedAt"}));
  EXPECT_EQ(stopped["audioBase64"], media.recorder->audio.toBase64().toStdString());
  // Counts the raw audio, not its base64 text, which is longer: three bytes become four
  // characters.
  EXPECT_EQ(stopped["bytes"], media.recorder->audio.size());
  EXPECT_EQ(stopped["mimeType"], "audio/mp4");
  EXPECT_EQ(media.slot()["voiceStatus"], kRecordingStopped);
  EXPECT_EQ(media.slot()["nativeRecording"], false);
  // The slot goes on naming the finished file although the bridge itself has no current path any
  // more.
  EXPECT_EQ(media.slot()["recordingPath"], started["path"]);
  EXPECT_FALSE(media.bridge->currentPath().has_value());
}

// With a recorder that reports no path on stopping, the bridge's memory of the start decides: the
// first half has it, the second does not.
TEST(MediaActions, AStopWithoutAnyPathReportsTheMissingFile) {
  MediaStudio media;
  media.recorder->reportsPath = false;
  waitForTask(media.runner->startAudioRecording(Json::object()));
  waitForTask(media.runner->stopAudioRecording(Json::object()));  // falls back to the bridge's own path
  EXPECT_EQ(media.slot()[kRecordingResultKey]["ok"], true);

  MediaStudio lost;
  lost.recorder->reportsPath = false;
  waitForTask(lost.runner->startAudioRecording(Json::object()));
  // A bridge that never started this recording has no path of its own.
  auto other = std::make_shared<MediaBridge>(lost.recorder, lost.camera, [&] { return lost.recordings.path(); });
  // The second runner shares the recorder and the store with the first, so only the bridge's
  // knowledge differs. No transcription is supplied, as this stop does not ask for one.
  MediaActionRunner runner(other, lost.studio.view, QPointer<PluginHost>(), nullptr);
  waitForTask(runner.stopAudioRecording(Json::object()));
  // The status differs from that of a stop with nothing recording, since here the recorder was
  // started and only the location of its file is unknown.
  EXPECT_EQ(lost.slot()["recordingError"], "missing_recording_path");
  EXPECT_EQ(lost.slot()["voiceStatus"], kNoRecordingActive);
}

// The ending is matched without regard to case, as TAKE.WAV shows. A bare "wav" has no dot, so it
// counts as a name without an ending and falls back to audio/mp4.
TEST(MediaActions, MimeTypesFollowTheFileEnding) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c : std::vector<Case>{{"a.m4a", "audio/mp4"},
                                        {"/x/TAKE.WAV", "audio/wav"},
                                        {"a.flac", "audio/flac"},
                                        {"a.opus", "audio/ogg"},
                                        {"a.pcm", "audio/pcm"},
                                        {"a.3gp", "audio/3gpp"},
                                        {"wav", "audio/mp4"}})
    EXPECT_EQ(audioMimeTypeForPath(c.path), c.type) << c.path;
}

// A refusal is a valid answer and keeps the `permission` field; only a check that throws replaces
// it with `error`.
TEST(MediaActions, MicrophonePermissionIsStoredWithItsStatus) {
  struct Case {
    bool granted;
    std::string failure;
    std::string status;
    Keys keys;
  };
  for (const Case& c : std::vector<Case>{
           {true, "", kMicrophoneGranted, {"ok", "kind", "permission", "updatedAt"}},
           {false, "", kMicrophoneDenied, {"ok", "kind", "permission", "updatedAt"}},
           {true, "no microphone", std::string(kMicrophoneCheckFailed) + "no microphone", {"ok", "kind", "error", "updatedAt"}},
       }) {
    MediaStudio media;
    media.recorder->permission = c.granted;
    // Failures are keyed by the name of the recorder method that is to throw, so this one strikes
    // before the permission value can be returned.
    if (!c.failure.empty()) media.recorder->failures["hasPermission"] = c.failure;
    waitForTask(media.runner->requestMicrophone(Json::object()));
    const Json result = media.slot()[kMicrophoneResultKey];
    EXPECT_EQ(media.slot()["voiceStatus"], c.status);
    EXPECT_EQ(keysOf(result), c.keys) << c.status;
    // In the third row the permission is granted but the check fails, so true and false give an
    // expected `ok` of false.
    EXPECT_EQ(result["ok"], c.granted && c.failure.empty()) << c.status;
  }
}

// Covers a granted probe and then a failing one on the same studio; both write to the camera
// plugin's slot.
TEST(MediaActions, TheCameraProbeReportsTracksAndAlwaysReleasesItsStream) {
  MediaStudio media;
  waitForTask(media.runner->requestCamera({{"microphone", true}}));
  const Json granted = media.slot(kCameraPluginId)[kCameraResultKey];
  EXPECT_EQ(keysOf(granted), (Keys{"ok", "kind", "permission", "streamId", "audioTracks", "videoTracks", "tracks",
                                   "updatedAt"}));
  EXPECT_EQ(granted["kind"], "camera+microphone");
  EXPECT_EQ(granted["audioTracks"], 1);
  // The microphone track comes first, so index 1 is the camera. The blank at the end of the label
  // shows that device names are passed on untrimmed.
  EXPECT_EQ(granted["tracks"][1], Json({{"id", "cam-1"}, {"kind", "video"}, {"label", "Front Camera "}, {"enabled", true}}));
  // The action names no facing mode, so this is the default the bridge fills in.
  EXPECT_EQ(media.camera->requests.at(0).facingMode, "user");
  // The order matters: both tracks are stopped before the stream that holds them is disposed of.
  EXPECT_EQ(media.camera->log, (std::vector<std::string>{"stop mic-1", "stop cam-1", "dispose stream-1"}));
  EXPECT_FALSE(media.bridge->holdsProbeStream());
  EXPECT_FALSE(media.slot(kCameraPluginId).contains("voiceStatus"));

  media.camera->failure = "No camera is available.";
  waitForTask(media.runner->requestCamera({{"audio", true}}));
  const Json failed = media.slot(kCameraPluginId)[kCameraResultKey];
  // The time stamp cannot be predicted, so it is copied from the result; every other field is
  // still compared, and an extra one would fail the test.
  EXPECT_EQ(failed, Json({{"ok", false}, {"kind", "camera"}, {"permission", "denied_or_unavailable"},
                          {"error", "No camera is available."}, {"updatedAt", failed["updatedAt"]}}));
  EXPECT_EQ(media.slot(kCameraPluginId)["recordingError"], "No camera is available.");
  EXPECT_FALSE(media.slot(kCameraPluginId).contains("voiceStatus"));
}

// Checks when a stop hands its audio on, what the handed-over action contains, and what a failing
// transcription leaves in the slot.
TEST(MediaActions, VoiceActionsUseTheirOwnKeyAndTranscribeUnlessToldNot) {
  MediaStudio media;
  waitForTask(media.runner->startVoiceRecording(Json::object()));
  EXPECT_EQ(media.slot()[kVoiceRecordingResultKey]["recording"], true);
  waitForTask(media.runner->stopVoiceAndTranscribe({{"language", "en"}}));
  ASSERT_EQ(media.transcription->asked.size(), 1u);
  const Json asked = media.transcription->asked[0];
  // The caller's own fields survive next to the audio, type and plugin that the runner adds.
  EXPECT_EQ(asked["language"], "en");
  EXPECT_EQ(asked["pluginId"], kVoicePluginId);
  EXPECT_EQ(asked["audioBase64"], media.recorder->audio.toBase64().toStdString());
  EXPECT_EQ(asked["mimeType"], "audio/mp4");
  // Names the voice key rather than the plain recording key, so the transcription is told the same
  // place that the voice start wrote to.
  EXPECT_EQ(asked["resultKey"], kVoiceRecordingResultKey);

  waitForTask(media.runner->startVoiceRecording(Json::object()));
  // Leaving `transcribe` out of a voice stop meant yes above; only the explicit false keeps the
  // count at one here.
  waitForTask(media.runner->stopVoiceAndTranscribe({{"transcribe", false}}));
  EXPECT_EQ(media.transcription->asked.size(), 1u);
  waitForTask(media.runner->stopAudioRecording({{"transcribe", true}}));  // a failed stop does not transcribe
  EXPECT_EQ(media.transcription->asked.size(), 1u);

  waitForTask(media.runner->startAudioRecording(Json::object()));
  media.transcription->failure = "quota exceeded";
  waitForTask(media.runner->stopAudioRecording({{"transcribe", true}}));
  EXPECT_EQ(media.slot()["voiceStatus"], std::string(kCouldNotStop) + "quota exceeded");
  // The recording itself had stopped properly, yet the failed hand-over replaces its result: the
  // path and the audio are gone and only the error remains.
  EXPECT_EQ(media.slot()[kRecordingResultKey],
            Json({{"ok", false}, {"recording", false}, {"error", "quota exceeded"},
                  {"updatedAt", media.slot()[kRecordingResultKey]["updatedAt"]}}));
}

// The same stop result is looked for in three places: the live slot has the audio, while the state
// file and the preference mirror must lack it.
TEST(MediaActions, RecordedAudioStaysOutOfTheSavedStateAndItsMirror) {
  MediaStudio media;
  waitForTask(media.runner->startAudioRecording(Json::object()));
  waitForTask(media.runner->stopAudioRecording(Json::object()));
  const std::string audio = media.recorder->audio.toBase64().toStdString();
  EXPECT_EQ(media.slot()[kRecordingResultKey]["audioBase64"], audio);  // the plugin still reads it

  // The test never saves by itself, so it relies on the actions having written the file by the
  // time their tasks finish.
  QFile file(appStateFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  // Proves that this recording's slot was saved at all; without it, an empty file would pass the
  // two checks for absence.
  EXPECT_TRUE(saved.contains("Microphone recording stopped."));
  EXPECT_FALSE(saved.contains("audioBase64"));
  // Looks for the audio text as well as its key, so a copy stored under another name would be
  // noticed too.
  EXPECT_FALSE(saved.contains(QByteArray::fromStdString(audio)));
  const std::optional<QString> mirror = Preferences().getString(profilePreferenceKey(kPluginDataPreference));
  ASSERT_TRUE(mirror.has_value());
  EXPECT_TRUE(mirror->contains("recordingPath"));
  EXPECT_FALSE(mirror->contains("audioBase64"));
}

// Follows three files to the three moments of deletion: the next start, the discarding on quit,
// and the end of the bridge.
TEST(MediaActions, RecordingsAreDeletedOnceNoLongerNeeded) {
  MediaStudio media;
  waitForTask(media.runner->startAudioRecording(Json::object()));
  waitForTask(media.runner->stopAudioRecording(Json::object()));
  const QString first = media.recorder->started.at(0);
  EXPECT_TRUE(QFile::exists(first));  // the slot's recordingPath still names it

  waitForTask(media.runner->startAudioRecording(Json::object()));
  const QString second = media.recorder->started.at(1);
  // The new start moves the slot on to the second file, so nothing needs the first one any longer.
  EXPECT_FALSE(QFile::exists(first));
  EXPECT_TRUE(QFile::exists(second));

  media.bridge->discardRecordings();  // quitting
  EXPECT_TRUE(media.files().isEmpty()) << media.files().join(", ").toStdString();

  // Ends the recording whose file was just discarded. Without this stop the next start would count
  // as a repeated one and no third file would exist.
  waitForTask(media.runner->stopAudioRecording(Json::object()));
  waitForTask(media.runner->startAudioRecording(Json::object()));
  const QString third = media.recorder->started.at(2);
  // The runner was given the same shared pointer, so both handles are dropped before the file is
  // expected to be gone.
  media.bridge.reset();
  media.runner.reset();
  EXPECT_FALSE(QFile::exists(third));
}

}  // namespace

namespace {

// The slot that is written depends on the calling plugin added by withCallerPlugin, not on what
// the action claims about itself.
TEST(MediaActions, ACommandsAnswerWritesIntoItsOwnPluginsSlot) {
  MediaStudio media;
  // A plain text among the plugin data, which a write to that name as if it were a slot would
  // replace.
  media.studio.store.pluginData["openAiApiKey"] = "sk-secret";
  // Claims the foreign name in both fields, so the test fails if either of them is believed over
  // the real caller.
  const Json forged{{"__action", "media.requestMicrophone"}, {"pluginId", "openAiApiKey"}, {kCallerPluginKey, "openAiApiKey"}};
  waitForTask(media.runner->requestMicrophone(withCallerPlugin(forged, "voice-notes")));
  EXPECT_EQ(media.slot("voice-notes")["voiceStatus"], kMicrophoneGranted);
  waitForTask(media.runner->requestMicrophone({{"pluginId", "openAiApiKey"}}));  // no such plugin: the default slot
  EXPECT_EQ(media.slot()["voiceStatus"], kMicrophoneGranted);
  EXPECT_EQ(media.studio.store.pluginData["openAiApiKey"], "sk-secret");
}

}  // namespace
