#pragma once
// The workflow recorder of one studio view: captures what happens to UI targets while recording is on
// into the runtime-only plugin data entry `runtimeInteractionRecorder` (shared by every view of the
// store), stops a recording into its replayable form, saves and loads recordings as files, and replays
// them. The entry is never changed in place: every write installs a copy of the plugin data map in
// which the entry is replaced whole, and reads hand out copies.

#include "commands/studio_targets.h"
#include "commands/workflow_recorder_dialogs.h"
#include "core/directory_picker.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

class StudioViewState;
class WorkspaceStore;

inline constexpr const char* kRecorderEntry = "runtimeInteractionRecorder";
inline constexpr const char* kReplayActiveEntry = "runtimeInteractionRecorderReplayActive";
inline constexpr std::size_t kMaxRecordedSteps = 250;

inline constexpr const char* kRecordingFileFormat = "korvane.workflowRecording";
inline constexpr int kRecordingFileVersion = 1;
inline constexpr const char* kNoRecordingObject = "Replay file does not contain a recording object.";
inline constexpr const char* kReplaySavedNotice = "Replay saved: ";
// "<prefix><path>: <reason>", shown for 4 seconds.
inline constexpr const char* kReplaySaveFailedNotice = "Replay could not be saved to ";
inline constexpr const char* kReplayLoadFailedNotice = "Replay could not be loaded from ";
inline constexpr const char* kNotValidJson = "The file is not valid JSON.";
inline constexpr const char* kCannotCreateDirectory = "The directory could not be created.";
inline constexpr const char* kCannotReadFile = "The file could not be read.";
// What a recording file may hold: a recording never has more steps than the recorder keeps, and its
// values are UI nodes and texts, not deep structures; larger or deeper files are refused unread.
inline constexpr qint64 kMaxRecordingFileBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxRecordingNesting = 256;
inline constexpr const char* kRecordingFileTooLarge = "The file is larger than 16 MB.";
inline constexpr const char* kRecordingNestsTooDeeply = "The recording nests its values more than 256 levels deep.";
inline constexpr const char* kRecordingHasTooManySteps = "The recording holds more than 250 steps.";
// A replayed step after which the commands and sends it started did not settle in time.
inline constexpr const char* kReplayStepTimedOut = "A replayed step did not finish in time.";
// Why a replay leaves an action out (in the preview, after the action's line).
inline constexpr const char* kRefusedInReplay =
    "plugins, platform, process and secure-storage actions are not replayed";
inline constexpr const char* kReplaySkippedNotice = "Replay skipped actions a recording may not run: ";

// What the recorder needs of the platform and of the rest of the studio; each has a default for a
// studio view (makeRecorderPlatform) and tests hand in fakes.
struct RecorderPlatform {
  std::shared_ptr<DirectoryPicker> directories;
  std::shared_ptr<RecorderDialogs> dialogs;
  // Carries out one replayed action (the runtime action dispatcher), within the replay's gate.
  std::function<QCoro::Task<>(Json action)> runAction;
  // True while the view's command queue or a send still has work from the last replayed action.
  std::function<bool()> busy;
  // Whether an action reaches, through the targets it triggers or the nodes it inserts, an action a
  // replay refuses (the targets' own actions and commands are looked at).
  std::function<bool(const Json& action)> reachesRefusedAction;
  std::chrono::milliseconds settleDeadline{60000};
  std::chrono::milliseconds settlePoll{10};
};

// Why a replay refuses an action (install, delete, platform, process or secure-storage work), or
// nothing when it may run.
std::optional<std::string> replayRefusal(const Json& action);
// One line for an action in the replay preview; a value longer than kReplayPreviewValueLimit
// characters is cut there and marked with "...".
inline constexpr int kReplayPreviewValueLimit = 120;
std::string describeReplayAction(const Json& action);

// "<slug of the name>-<yyyyMMddHHmmss of now in UTC>.json"; an empty slug becomes "recording".
std::string recordingFileName(const std::string& name);

class WorkflowRecorder : public std::enable_shared_from_this<WorkflowRecorder> {
 public:
  WorkflowRecorder(StudioViewState& view, RecorderPlatform platform);

  RecorderPlatform& platform() { return platform_; }

  // ---- state and steps ----
  bool isRecording() const;
  Json recorderState() const;
  Json recordedSteps() const;
  void setRecorderState(Json state);
  void clearRecording();
  void startRecording();
  // kind and the named values targetId, source (or node for kinds that do not insert one), bind (or
  // bindPath), property, value, props, node, command, payload, notify.
  void recordInteraction(const std::string& kind, const Json& values);
  void notifyStoreIfMounted();
  // A write to a bind path, recorded as a setValue step when it changes what the path holds.
  void recordBindWrite(const std::string& bindPath, const std::string& value);
  bool replayRunning() const;

  // ---- outputs ----
  void stopRecording();
  QCoro::Task<> stopRecordingWithPrompt();

  // ---- files and replay ----
  // The saved recording map, or null when there are no steps.
  Json snapshotRecordingForSave() const;
  QCoro::Task<> saveRecordingToDirectory();
  QCoro::Task<> loadRecordingFromDirectory();
  QCoro::Task<std::optional<std::string>> pickRecordingFile(std::string directory);
  void applyLoadedRecording(const Json& recording);
  QCoro::Task<> replayRecording();

 private:
  WorkspaceStore* store() const;
  bool mounted() const;
  void notice(const QString& text) const;
  void installEntries(Json recorder, std::optional<bool> replayActive);
  static QCoro::Task<> waitUntilSettled(std::weak_ptr<WorkflowRecorder> self);
  static QCoro::Task<> runReplay(std::shared_ptr<WorkflowRecorder> self);

  QPointer<StudioViewState> view_;
  RecorderPlatform platform_;
};

// The recorder of a studio view, made at first use with makeRecorderPlatform.
std::shared_ptr<WorkflowRecorder> workflowRecorderOf(StudioViewState& view);
RecorderPlatform makeRecorderPlatform(StudioViewState& view);
// The recorder half of StudioTargets over the view's recorder (its trigger half does nothing: the
// studio's targets trigger through their own trigger).
std::shared_ptr<StudioTargets> recorderTargetsOf(StudioViewState& view);

}  // namespace korvane
