/*
 * Stands in for the user in recorder tests. A test sets the answers beforehand, runs the recorder,
 * and then reads what the dialogs were given. The calls finish without suspending, so no event
 * loop is needed to complete them.
 */
#pragma once
// Fakes of the workflow recorder's platform: a directory picker with queued answers, and dialogs that
// record what they show and answer as told.

#include "commands/workflow_recorder_dialogs.h"
#include "core/directory_picker.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

class QueuedDirectoryPicker final : public DirectoryPicker {
 public:
  std::deque<std::optional<std::string>> answers;
  QCoro::Task<std::optional<std::string>> pickDirectory() override {
    std::optional<std::string> answer;
    // An empty queue gives no directory, the same result as a queued empty answer.
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
};

class ScriptedRecorderDialogs final : public RecorderDialogs {
 public:
  std::vector<RecordedWorkflowSetup> workflows;
  std::vector<std::vector<RecordingFileEntry>> fileChoices;
  std::vector<ReplayPreview> previews;
  // Unset means that no file is chosen. The value is not used up, so repeated questions get the
  // same answer until the test changes it.
  std::optional<std::string> chosenFile;
  bool agree = true;

  QCoro::Task<> showRecordedWorkflow(RecordedWorkflowSetup setup) override {
    workflows.push_back(std::move(setup));
    co_return;
  }
  QCoro::Task<std::optional<std::string>> chooseRecordingFile(std::vector<RecordingFileEntry> files) override {
    fileChoices.push_back(std::move(files));
    co_return chosenFile;
  }
  QCoro::Task<bool> confirmReplay(ReplayPreview preview) override {
    previews.push_back(std::move(preview));
    co_return agree;
  }
};

}  // namespace korvane::test
