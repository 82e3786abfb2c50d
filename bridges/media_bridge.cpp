/*
 * Turns microphone, camera and recording actions into device calls and writes each outcome as a
 * JSON map into a plugin's slot. The runner packs the slot's owner and key into a handler, a free
 * coroutine calls the bridge and picks the status text, and a last step merges the map into the
 * slot. Device failures end up as maps with an error text. Between actions the bridge remembers
 * the current path, the last stopped file and the open camera stream, so a stop builds on what the
 * start left behind.
 */
#include "bridges/media_bridge.h"

#include "bridges/platform_fields.h"
#include "bridges/platform_run_action.h"
#include "commands/studio_view_access.h"
#include "core/clock.h"
#include "core/error.h"
#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane {

namespace {

constexpr const char* kRecordingMimeType = "audio/mp4";

// Adds the time of the outcome. The maps for "not_recording" and "missing_recording_path" are
// returned without it.
Json stamped(Json map) {
  map["updatedAt"] = isoLocal(now());
  return map;
}

// A denial is an ordinary outcome, not an exception; ok mirrors the grant, so callers test that
// one field.
Json permissionMap(bool granted) {
  return stamped({{"ok", granted}, {"kind", "microphone"}, {"permission", granted ? "granted" : "denied"}});
}

// Without a known path, path and filename become null while recording stays true, as when the
// recorder is already running but the bridge has noted no path.
Json startedMap(const std::optional<QString>& path) {
  Json map = Json::object();
  map["ok"] = true;
  map["recording"] = true;
  map["path"] = path ? Json(path->toStdString()) : Json(nullptr);
  map["mimeType"] = kRecordingMimeType;
  map["filename"] = path ? Json(QFileInfo(*path).fileName().toStdString()) : Json(nullptr);
  return stamped(std::move(map));
}

Json recordingFailedMap(const std::string& error) {
  return stamped({{"ok", false}, {"recording", false}, {"error", error}});
}

Json microphoneFailedMap(const std::string& error) {
  return stamped({{"ok", false}, {"kind", "microphone"}, {"error", error}});
}

Json cameraFailedMap(const std::string& error) {
  return stamped({{"ok", false}, {"kind", "camera"}, {"permission", "denied_or_unavailable"}, {"error", error}});
}

Json notRecordingMap() {
  return {{"ok", false}, {"recording", false}, {"error", "not_recording"}, {"message", kNotRecordingMessage}};
}

Json missingPathMap() { return {{"ok", false}, {"recording", false}, {"error", "missing_recording_path"}}; }

Json trackMap(const CaptureTrack& track) {
  return {{"id", track.id}, {"kind", track.kind}, {"label", track.label}, {"enabled", track.enabled}};
}

QByteArray readRecording(const QString& path) {
  QFile file(path);
  // Thrown so that an unreadable file reaches the plugin as an error and does not pass for an
  // empty recording.
  if (!file.open(QIODevice::ReadOnly)) throw AppException(kRecordingUnreadable + path.toStdString() + ".");
  return file.readAll();
}

// Carries what an action still needs after the runner's method has returned. Coroutines take it by
// value, so the shared objects live until the action ends, while the host is only watched and may
// become null.
struct Handler {
  std::shared_ptr<MediaBridge> bridge;
  std::shared_ptr<StudioViewAccess> view;
  QPointer<PluginHost> host;
  std::shared_ptr<MediaActions> transcription;
  std::string pluginId;
  std::string resultKey;

  // Copies the view, owner and key instead of moving them, so a handler can store again after a
  // first attempt has failed.
  QCoro::Task<> store(Json result, std::optional<std::string> status) const {
    return storeMediaResult(view, host, pluginId, std::move(result), resultKey, std::move(status));
  }
};

Handler handlerFor(std::shared_ptr<MediaBridge> bridge,
                   std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host,
                   std::shared_ptr<MediaActions> transcription, const Json& action, const char* defaultPluginId,
                   const char* defaultResultKey) {
  return Handler{std::move(bridge),
                 std::move(view),
                 host,
                 std::move(transcription),
                 resultSlotOwner(action, host.data(), defaultPluginId),
                 fieldText(action, "resultKey", defaultResultKey)};
}

QCoro::Task<> requestMicrophoneAccess(Handler handler) {
  std::string failure;
  try {
    Json map = co_await MediaBridge::microphonePermission(handler.bridge);
    // Read first, because the map is moved away in the call that needs the answer.
    const bool granted = boolOf(map, "ok").value_or(false);
    // Inside the try on purpose: a failed save is answered with one more store of the failure map,
    // and only if that throws too does the caller see an exception.
    co_await handler.store(std::move(map), granted ? kMicrophoneGranted : kMicrophoneDenied);
    co_return;
  } catch (...) {
    failure = currentErrorText();
  }
  co_await handler.store(microphoneFailedMap(failure),
                         kMicrophoneCheckFailed + failure);
}

// The probe only proves access: the stream is released whatever happens, before a failure to store
// the outcome goes on to the caller.
QCoro::Task<> requestCameraAccess(Handler handler, bool audio) {
  std::string failure;
  std::exception_ptr storeFailure;
  try {
    Json map = co_await MediaBridge::probeCameraAccess(handler.bridge, audio);
    co_await handler.store(std::move(map), std::nullopt);
  } catch (...) {
    failure = currentErrorText();
  }
  if (!failure.empty()) {
    try {
      co_await handler.store(cameraFailedMap(failure), std::nullopt);
    } catch (...) {
      storeFailure = std::current_exception();
    }
  }
  // When opening the camera failed, no stream is held and this returns at once.
  co_await MediaBridge::releaseCameraStream(handler.bridge);
  if (storeFailure) std::rethrow_exception(storeFailure);
}

QCoro::Task<> startMicrophoneRecording(Handler handler) {
  std::string failure;
  try {
    Json map = co_await MediaBridge::beginRecording(handler.bridge);
    std::string status = kRecordingStarted;
    // The map of a denied microphone has no message, so it shows the general failure text.
    if (!boolOf(map, "ok").value_or(false)) status = has(map, "message") ? textForm(map["message"]) : kRecordingFailed;
    co_await handler.store(std::move(map), status);
    co_return;
  } catch (...) {
    failure = currentErrorText();
  }
  co_await handler.store(recordingFailedMap(failure), kRecordingFailedWith + failure);
}

QCoro::Task<> stopMicrophoneRecording(Handler handler, Json action) {
  std::string failure;
  try {
    Json map = co_await MediaBridge::finishRecording(handler.bridge);
    const bool stopped = boolOf(map, "ok").value_or(false);
    std::string status = kRecordingStopped;
    // The "not_recording" map brings its own message; a missing path has none and falls back to
    // the fixed text.
    if (!stopped) status = has(map, "message") ? textForm(map["message"]) : kNoRecordingActive;
    Json transcribe = action;
    // Audio is in the map only after the file was read, so a stop without a recording asks for no
    // transcription.
    const bool wantsTranscription = fieldFlag(action, "transcribe") && has(map, "audioBase64");
    if (wantsTranscription) {
      transcribe["pluginId"] = handler.pluginId;
      // Copied now, since the map is moved into the slot before transcription begins.
      transcribe["audioBase64"] = map["audioBase64"];
      transcribe["mimeType"] = map["mimeType"];
      transcribe["filename"] = map["filename"];
    }
    co_await handler.store(std::move(map), status);
    if (wantsTranscription && handler.transcription) co_await handler.transcription->transcribeAudio(transcribe);
    co_return;
  } catch (...) {
    failure = currentErrorText();
  }
  co_await handler.store(recordingFailedMap(failure), kCouldNotStop + failure);
}

}  // namespace

// Compares the lower-cased ending, so "a.WAV" gives "audio/wav"; an unknown or absent ending gets
// the type of the bridge's own recordings.
std::string audioMimeTypeForPath(const QString& path) {
  const QString lower = path.toLower();
  if (lower.endsWith(u".wav")) return "audio/wav";
  if (lower.endsWith(u".flac")) return "audio/flac";
  if (lower.endsWith(u".opus")) return "audio/ogg";
  if (lower.endsWith(u".pcm")) return "audio/pcm";
  if (lower.endsWith(u".3gp")) return "audio/3gpp";
  return kRecordingMimeType;
}

MediaBridge::MediaBridge(std::shared_ptr<AudioRecorder> recorder, std::shared_ptr<CameraCapture> camera,
                         std::function<QString()> recordingDirectory)
    : recorder_(std::move(recorder)), camera_(std::move(camera)), recordingDirectory_(std::move(recordingDirectory)) {}

MediaBridge::~MediaBridge() { discardRecordings(); }

void MediaBridge::deleteKeptRecording() {
  if (!keptRecording_.isEmpty()) QFile::remove(keptRecording_);
  // Cleared even if the removal failed, so the same file is not tried again.
  keptRecording_.clear();
}

void MediaBridge::discardRecordings() {
  deleteKeptRecording();
  if (currentPath_) QFile::remove(*currentPath_);
}

// Static with a shared pointer by value, so the coroutine keeps the bridge alive while it waits.
// The other coroutines of the bridge do the same.
QCoro::Task<Json> MediaBridge::microphonePermission(std::shared_ptr<MediaBridge> bridge) {
  co_return permissionMap(co_await bridge->recorder_->hasPermission());
}

QCoro::Task<Json> MediaBridge::beginRecording(std::shared_ptr<MediaBridge> bridge) {
  Json permission = co_await microphonePermission(bridge);
  if (!boolOf(permission, "ok").value_or(false)) {
    permission["recording"] = false;
    permission["error"] = "microphone_denied";
    co_return permission;
  }
  // A second start does not begin another recording; it reports the one already running.
  if (co_await bridge->recorder_->isRecording()) co_return startedMap(bridge->currentPath_);
  // The time in the name keeps the new file apart from the kept one, which still exists while the
  // recorder starts.
  const QString path =
      QDir(bridge->recordingDirectory_()).filePath(QStringLiteral("korvane-voice-%1.m4a").arg(nowMicros()));
  // If this throws, the kept recording and the current path stay as they were.
  co_await bridge->recorder_->start(path);
  // The recording before this one is no longer anyone's current recording.
  bridge->deleteKeptRecording();
  bridge->currentPath_ = path;
  co_return startedMap(path);
}

QCoro::Task<Json> MediaBridge::finishRecording(std::shared_ptr<MediaBridge> bridge) {
  if (!co_await bridge->recorder_->isRecording())
    co_return notRecordingMap();
  std::optional<QString> path = co_await bridge->recorder_->stop();
  // The recorder's own answer comes first and the path noted at the start fills in for it; with
  // neither, the outcome is "missing_recording_path".
  if (!path || path->isEmpty()) path = bridge->currentPath_;
  // Reset before the file is read, so a failed read does not leave a path that looks like a
  // running recording.
  bridge->currentPath_.reset();
  if (!path || path->isEmpty()) co_return missingPathMap();
  // Also noted before the read: even an unreadable file is then removed at the next start or on
  // quit.
  bridge->keptRecording_ = *path;
  const QByteArray audio = readRecording(*path);
  Json map = Json::object();
  map["ok"] = true;
  map["recording"] = false;
  map["path"] = path->toStdString();
  map["mimeType"] = audioMimeTypeForPath(*path);
  map["filename"] = QFileInfo(*path).fileName().toStdString();
  // Base64 turns three bytes into four characters: 3000 bytes of audio become 4000 characters
  // here, while bytes still says 3000.
  map["audioBase64"] = audio.toBase64().toStdString();
  map["bytes"] = audio.size();
  co_return stamped(std::move(map));
}

QCoro::Task<Json> MediaBridge::probeCameraAccess(std::shared_ptr<MediaBridge> bridge, bool audio) {
  // Closes a stream left by an earlier probe; otherwise the assignment below would drop it without
  // stopping its tracks.
  co_await releaseCameraStream(bridge);
  CaptureConstraints constraints;
  constraints.audio = audio;
  constraints.facingMode = "user";
  std::shared_ptr<CaptureStream> stream = co_await bridge->camera_->openStream(constraints);
  // Kept before the map is built, so the caller's release finds the stream even if a later step
  // throws.
  bridge->probeStream_ = stream;
  Json tracks = Json::array();
  for (const CaptureTrack& track : stream->tracks()) tracks.push_back(trackMap(track));
  Json map = Json::object();
  map["ok"] = true;
  map["kind"] = audio ? "camera+microphone" : "camera";
  map["permission"] = "granted";
  map["streamId"] = stream->id();
  map["audioTracks"] = stream->audioTracks().size();
  map["videoTracks"] = stream->videoTracks().size();
  map["tracks"] = std::move(tracks);
  co_return stamped(std::move(map));
}

QCoro::Task<> MediaBridge::releaseCameraStream(std::shared_ptr<MediaBridge> bridge) {
  // Emptied before the first wait: a second release that comes in meanwhile finds null and does
  // not stop the same tracks again.
  std::shared_ptr<CaptureStream> stream = std::exchange(bridge->probeStream_, nullptr);
  if (!stream) co_return;
  for (const CaptureTrack& track : stream->tracks()) co_await stream->stopTrack(track.id);
  co_await stream->dispose();
}

QCoro::Task<> storeMediaResult(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host, std::string pluginId,
                               Json result, std::string resultKey, std::optional<std::string> status) {
  QPointer<WorkspaceStore> store = view->store();
  // With the workspace gone there is no slot to write, and the result is dropped without an error.
  if (!store) co_return;
  // Starts from the saved slot, so keys not set below survive: a microphone answer has no
  // recording field and leaves nativeRecording alone.
  Json slot = store->readPluginDataMap(pluginId);
  if (status) slot["voiceStatus"] = *status;
  // Only a real boolean true counts; the text "true" is stored as false.
  if (const Json* recording = find(result, "recording")) slot["nativeRecording"] = recording->is_boolean() && recording->get<bool>();
  if (const Json* path = find(result, "path")) slot["recordingPath"] = *path;
  if (const Json* error = find(result, "error")) slot["recordingError"] = *error;
  // Moved last, because the lookups above point into the result.
  slot[resultKey] = std::move(result);
  co_await saveResultSlot(std::move(view), std::move(host), store, std::move(pluginId), std::move(slot));
}

MediaActionRunner::MediaActionRunner(std::shared_ptr<MediaBridge> bridge, std::shared_ptr<StudioViewAccess> view,
                                     QPointer<PluginHost> host, std::shared_ptr<MediaActions> transcription)
    : bridge_(std::move(bridge)), view_(std::move(view)), host_(std::move(host)), transcription_(std::move(transcription)) {}

QCoro::Task<> MediaActionRunner::requestMicrophone(Json action) {
  // Not a coroutine itself: the handler is built during the call, and the task it returns needs
  // nothing more from the runner.
  return requestMicrophoneAccess(
      handlerFor(bridge_, view_, host_, transcription_, action, kVoicePluginId, kMicrophoneResultKey));
}

QCoro::Task<> MediaActionRunner::requestCamera(Json action) {
  // Either field asks for sound, so {"microphone": true} alone also opens the audio track.
  const bool audio = fieldFlag(action, "audio") || fieldFlag(action, "microphone");
  return requestCameraAccess(
      handlerFor(bridge_, view_, host_, transcription_, action, kCameraPluginId, kCameraResultKey), audio);
}

QCoro::Task<> MediaActionRunner::startAudioRecording(Json action) {
  return startMicrophoneRecording(
      handlerFor(bridge_, view_, host_, transcription_, action, kVoicePluginId, kRecordingResultKey));
}

QCoro::Task<> MediaActionRunner::stopAudioRecording(Json action) {
  // Built in a statement of its own because it reads the action that the next line moves; within
  // one call the order of the arguments is not fixed.
  Handler handler = handlerFor(bridge_, view_, host_, transcription_, action, kVoicePluginId, kRecordingResultKey);
  return stopMicrophoneRecording(std::move(handler), std::move(action));
}

QCoro::Task<> MediaActionRunner::startVoiceRecording(Json action) {
  // An action that is not a map gives way to an empty one, so that fields can be set on it.
  if (!action.is_object()) action = Json::object();
  // A key named by the action is kept; only the default differs from a plain recording.
  action["resultKey"] = fieldText(action, "resultKey", kVoiceRecordingResultKey);
  return startAudioRecording(std::move(action));
}

QCoro::Task<> MediaActionRunner::stopVoiceAndTranscribe(Json action) {
  if (!action.is_object()) action = Json::object();
  action["resultKey"] = fieldText(action, "resultKey", kVoiceRecordingResultKey);
  const Json* transcribe = find(action, "transcribe");
  // Only a missing or null field becomes true. An explicit false stays, so a caller can stop
  // without transcribing.
  if (!transcribe || transcribe->is_null()) action["transcribe"] = true;
  return stopAudioRecording(std::move(action));
}

QCoro::Task<> MediaActionRunner::transcribeAudio(Json action) {
  if (transcription_) return transcription_->transcribeAudio(std::move(action));
  // Without a transcription family the caller gets a task that is already finished, and nothing is
  // stored; the lambda is there to make that empty coroutine.
  return []() -> QCoro::Task<> { co_return; }();
}

}  // namespace korvane
