// End to end: a workflow recorded on the built-in request composer (typing a URL, pressing Send
// twice), saved to a file, loaded into a freshly started studio and replayed, sends the same request
// to the local server again, once per recorded press.
#include "commands/plugin_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "commands/workflow_recorder.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"
#include "support/fake_recorder_platform.h"
#include "support/local_http_server.h"
#include "support/wait_task.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

// Plays a URL and two presses of Send into a recorder, then replays them in a second studio
// against a local server that counts requests; a second test drives the recorder through plugin
// actions. Both take the recorder from the studio's state and swap its directory picker and
// dialogs for fakes, so saving, loading and previewing need nobody to answer. The test queues a
// directory before each save or load, and the dialogs keep what they were asked to show. In the
// replay test the server, the temporary directory and the fakes outlive the first studio, and the
// file in that directory carries the steps across.
std::shared_ptr<WorkflowRecorder> recorderWithFakes(test::ComposerStudio& studio,
                                                    const std::shared_ptr<test::QueuedDirectoryPicker>& directories,
                                                    const std::shared_ptr<test::ScriptedRecorderDialogs>& dialogs) {
  std::shared_ptr<WorkflowRecorder> recorder = workflowRecorderOf(studio.view->state());
  recorder->platform().directories = directories;
  recorder->platform().dialogs = dialogs;
  return recorder;
}

// A fatal assertion only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to end the test as well. The wait is needed because click() on a disabled button does nothing,
// and the press would be lost without a message here.
void pressSend(test::ComposerStudio& studio) {
  QWidget* send = studio.view->controlForTarget("sendButton");
  ASSERT_NE(send, nullptr);
  auto* button = send->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
  button->click();
}

TEST(WorkflowRecordingEndToEnd, RecordedSendsReplayInAFreshStudio) {
  test::LocalHttpServer server;
  server.route("/recorded", test::HttpRoute{200, {}, {}, "recorded"});
  const QString typed = server.url("/recorded");
  QTemporaryDir files;
  auto directories = std::make_shared<test::QueuedDirectoryPicker>();
  auto dialogs = std::make_shared<test::ScriptedRecorderDialogs>();

  {
    test::ComposerStudio studio;
    ASSERT_NO_FATAL_FAILURE(studio.start());
    auto recorder = recorderWithFakes(studio, directories, dialogs);
    recorder->startRecording();

    auto* url = qobject_cast<QLineEdit*>(studio.view->controlForTarget("urlInput"));
    ASSERT_NE(url, nullptr);
    QApplication::setActiveWindow(&studio.window);
    url->setFocus();
    // With the old text selected, the first typed character replaces it, so the field ends up
    // holding exactly the typed URL.
    url->selectAll();
    QTest::keyClicks(url, typed);
    // The URL must have reached the active request before the first press, or that press could
    // send an older one and the count for this route would not rise.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return studio.store.activeRequest && studio.store.activeRequest->url == typed.toStdString(); }, 10000));

    ASSERT_NO_FATAL_FAILURE(pressSend(studio));
    // The server can count a request while the store is still loading its answer. Waiting for both
    // keeps the two presses apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/recorded") == 1 && !studio.store.loading; }, 15000));
    ASSERT_NO_FATAL_FAILURE(pressSend(studio));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/recorded") == 2 && !studio.store.loading; }, 15000));

    recorder->stopRecording();
    const Json steps = recorder->recordedSteps();
    std::vector<std::string> kinds;
    for (const Json& step : steps) kinds.push_back(textOf(step, "kind") + " " + textOf(step, "targetId"));
    // The flush before each send writes the URL again unchanged: no extra steps.
    EXPECT_EQ(kinds, (std::vector<std::string>{"setValue urlInput", "click sendButton", "click sendButton"}));
    // The many key presses are expected as a single setValue step that holds the final text.
    EXPECT_EQ(steps[0]["value"], typed.toStdString());

    directories->answers.push_back(files.path().toStdString());
    test::waitForTask(recorder->saveRecordingToDirectory());
    ASSERT_TRUE(recorder->recorderState().contains("filePath"));
  }
  ASSERT_EQ(QDir(files.path()).entryList({"*.json"}, QDir::Files).size(), 1);

  // A restart: a new support directory, store, host and view; the recording comes from the file.
  test::ComposerStudio restarted;
  ASSERT_NO_FATAL_FAILURE(restarted.start());
  auto recorder = recorderWithFakes(restarted, directories, dialogs);
  // The load asks for a directory of its own, so the same path is queued a second time.
  directories->answers.push_back(files.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  ASSERT_EQ(recorder->recordedSteps().size(), 3u);

  test::waitForTask(recorder->replayRecording());
  ASSERT_EQ(dialogs->previews.size(), 1u);
  EXPECT_EQ(dialogs->previews[0].actions,
            (QStringList{"ui.setValue urlInput = " + typed, "Press core.request.sendButton",
                         "Press core.request.sendButton"}));
  // The server has counted since the first studio: 2 recorded presses plus 2 replayed ones make 4.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/recorded") == 4; }, 15000))
      << server.requestCount("/recorded");
  ASSERT_TRUE(restarted.store.activeRequest);
  EXPECT_EQ(restarted.store.activeRequest->url, typed.toStdString());
  EXPECT_FALSE(restarted.view->state().replayInProgress);
  // The fourth request is counted before its answer is necessarily taken in, so loading is waited
  // out before teardown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !restarted.store.loading; }, 10000));
}

// The plugin actions reach the studio's recorder: workflow.createRecording starts a recording like
// workflow.startRecording, and workflow.stopRecording stops it and shows the "Recorded Workflow"
// dialog with the prompt.
TEST(WorkflowRecordingEndToEnd, PluginActionsStartAndStopTheStudiosRecorder) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  auto directories = std::make_shared<test::QueuedDirectoryPicker>();
  auto dialogs = std::make_shared<test::ScriptedRecorderDialogs>();
  auto recorder = recorderWithFakes(studio, directories, dialogs);
  StudioServicesPtr services = studioServicesOf(studio.view->state());
  ASSERT_TRUE(services);

  test::waitForTask(dispatchPluginAction(services, Json{{"__action", "workflow.createRecording"}}));
  ASSERT_TRUE(recorder->isRecording());
  // The step is handed straight to the recorder, so no request is sent. It gives the dialog below
  // a step to report and the prompt a line to contain.
  recorder->recordInteraction("click", Json{{"targetId", "sendButton"}});
  test::waitForTask(dispatchPluginAction(services, Json{{"__action", "workflow.stopRecording"}}));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(recorder->recorderState().contains("stoppedAt"));
  ASSERT_EQ(dialogs->workflows.size(), 1u);
  EXPECT_TRUE(dialogs->workflows[0].hasSteps);
  EXPECT_NE(dialogs->workflows[0].prompt.find("Click #sendButton"), std::string::npos);

  // Starting again after a stop begins with an empty list, so the earlier click must be gone.
  test::waitForTask(dispatchPluginAction(services, Json{{"__action", "workflow.startRecording"}}));
  EXPECT_TRUE(recorder->isRecording());
  EXPECT_TRUE(recorder->recordedSteps().empty());
}

}  // namespace
}  // namespace korvane
