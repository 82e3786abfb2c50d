#pragma once
// A main studio view on a real store, without a plugin host, whose workflow recorder talks to fakes:
// the directory picker and dialogs of fake_recorder_platform.h, an action runner that records the
// replayed actions, and a busy probe.

#include "commands/workflow_recorder.h"
#include "core/shared_result.h"
#include "renderer/studio_view.h"
#include "support/fake_recorder_platform.h"
#include "renderer/studio_view_state.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace/workspace_store.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>

namespace korvane::test {

class RecorderFixture : public ::testing::Test {
 protected:
  RecorderFixture() {
    window.resize(900, 700);
    view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
    view->setGeometry(0, 0, 900, 700);
    recorder = workflowRecorderOf(view->state());
    RecorderPlatform& platform = recorder->platform();
    platform.directories = directories;
    platform.dialogs = dialogs;
    platform.runAction = [this](Json action) { return run(std::move(action)); };
    platform.busy = [this] { return busy ? busy() : false; };
    platform.settlePoll = std::chrono::milliseconds(1);
    store.addListener([this] { ++notifications; });
  }

  QCoro::Task<> run(Json action) {
    actions.push_back(action);
    if (onAction) co_await onAction(action);
  }

  // Records `count` steps through the recorder while it records.
  void recordClicks(int count) {
    for (int i = 1; i <= count; ++i)
      recorder->recordInteraction("click", Json{{"targetId", "b" + std::to_string(i)}, {"value", std::to_string(i)}});
  }

  Json entry() const { return store.pluginData.value(kRecorderEntry, Json()); }
  std::vector<std::string> noticesOf(const QSignalSpy& spy) const {
    std::vector<std::string> out;
    for (const auto& args : spy) out.push_back(args.at(0).toString().toStdString());
    return out;
  }

  TempSupportDir support;
  WorkspaceStore store;
  QWidget window;
  StudioView* view = nullptr;
  std::shared_ptr<WorkflowRecorder> recorder;
  std::shared_ptr<QueuedDirectoryPicker> directories = std::make_shared<QueuedDirectoryPicker>();
  std::shared_ptr<ScriptedRecorderDialogs> dialogs = std::make_shared<ScriptedRecorderDialogs>();
  std::vector<Json> actions;
  std::function<QCoro::Task<>(const Json&)> onAction;
  std::function<bool()> busy;
  int notifications = 0;
};

}  // namespace korvane::test
