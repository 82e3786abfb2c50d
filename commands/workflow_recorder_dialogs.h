#pragma once
// The dialogs of the workflow recorder: "Recorded Workflow" (the AI prompt of a stopped recording),
// "Load Replay" (which recording file of a directory to load) and the preview that asks before a
// loaded recording is replayed. Model code shows them through RecorderDialogs; the Qt implementation
// opens them window-modal over a studio view, tests answer them with a fake.

#include "core/directory_picker.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class StudioViewState;

inline constexpr const char* kRecordedWorkflowTitle = "Recorded Workflow";
inline constexpr const char* kNoRecordedSteps = "No recorded steps yet.";
inline constexpr const char* kClearRecordingButton = "Clear";
inline constexpr const char* kCopyAiPromptButton = "Copy AI Prompt";
inline constexpr const char* kPromptCopiedNotice = "Recorded workflow prompt copied";
inline constexpr const char* kLoadReplayTitle = "Load Replay";
inline constexpr const char* kCancelButton = "Cancel";
inline constexpr const char* kReplayPreviewTitle = "Replay Recording";
inline constexpr const char* kReplayPreviewQuestion = "Replaying this recording carries out these actions:";
inline constexpr const char* kReplayPreviewButton = "Replay";

struct RecordedWorkflowSetup {
  std::string prompt;
  bool hasSteps = false;
  std::function<void()> clear;  // runs before the dialog closes on "Clear"
  // "Copy AI Prompt": the prompt goes on the clipboard, then this runs (the dialog stays open).
  std::function<void()> copied;
};

struct RecordingFileEntry {
  std::string path;
  QDateTime modified;
};

struct ReplayPreview {
  QStringList actions;  // one line per action the replay carries out
  QStringList skipped;  // one line per action it refuses to carry out
};

class RecorderDialogs {
 public:
  virtual ~RecorderDialogs() = default;
  // Completes when the dialog is closed.
  virtual QCoro::Task<> showRecordedWorkflow(RecordedWorkflowSetup setup) = 0;
  // One row per file in the given order; the chosen file's path, nothing on Cancel or dismissal.
  virtual QCoro::Task<std::optional<std::string>> chooseRecordingFile(std::vector<RecordingFileEntry> files) = 0;
  // True when the user agrees to the replay.
  virtual QCoro::Task<bool> confirmReplay(ReplayPreview preview) = 0;
};

// The dialogs over a studio view's widget, and the native directory picker.
std::shared_ptr<RecorderDialogs> makeQtRecorderDialogs(QPointer<StudioViewState> view);
std::shared_ptr<DirectoryPicker> makeQtDirectoryPicker(QPointer<StudioViewState> view);

}  // namespace korvane
