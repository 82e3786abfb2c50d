// The recorder's widgets: the "Recorded Workflow" dialog, the replay preview, and the toolbar.
#include "commands/message_dialogs.h"
#include "commands/recorded_workflow_outputs.h"
#include "commands/workflow_recorder_toolbar.h"
#include "core/tasks.h"
#include "renderer/target_registry.h"
#include "workflow_recorder_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace korvane {
namespace {

using test::RecorderFixture;

// Drives the real Qt dialogs and toolbar of the recorder. A test starts a recorder coroutine with
// start(), which leaves it suspended at its dialog, finds that dialog with openDialog(), clicks
// through button(), then waits for the returned flag to turn true. Toolbar tests instead compare
// the snapshots that toolbar() takes.
class RecorderWidgetsTest : public RecorderFixture {
 protected:
  RecorderWidgetsTest() {
    // The recorder gets the Qt dialogs here, before any test body runs, so prompts open as real
    // widgets under the view. The QPointer turns null if the view state is destroyed first.
    recorder->platform().dialogs = makeQtRecorderDialogs(QPointer<StudioViewState>(&view->state()));
    window.show();
  }

  // Polls while events run, for up to 5 seconds, because the dialog may only open on a later turn
  // of the event loop. Hidden dialogs with the same title are passed over. A timeout gives null,
  // so callers assert the result before using it.
  QDialog* openDialog(const char* title) {
    QDialog* found = nullptr;
    QTest::qWaitFor(
        [&] {
          for (QDialog* d : view->findChildren<QDialog*>())
            if (d->isVisible() && d->windowTitle() == title) found = d;
          return found != nullptr;
        },
        5000);
    return found;
  }
  // Matches the whole caption exactly and gives null when no button has it.
  static QPushButton* button(QDialog* dialog, const char* text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  // Starts a task and keeps a flag that says when it ended.
  std::shared_ptr<bool> start(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    // The lambda has no captures: the task and the flag are parameters, which are kept in the
    // coroutine frame. Captures would die with the temporary lambda while the coroutine is still
    // suspended.
    startDetached(
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
          co_await std::move(t);
          *flag = true;
        }(std::move(task), done),
        QStringLiteral("test task"));
    return done;
  }

  // The toolbar drawn by the view: caption and enabled state of each button, and the status text.
  struct Toolbar {
    std::vector<std::string> captions;
    std::vector<bool> enabled;
    std::string status;
  };
  Toolbar toolbar() {
    // Rebuilding first makes the snapshot show the current recorder state. The buttons are looked
    // up after it, never kept from an earlier rebuild.
    view->rebuildNow();
    Toolbar out;
    // This order fixes the indexes the tests use: 0 is record, 1 replay, 2 save, 3 load.
    for (const char* id : {kRecordButtonId, kReplayButtonId, kSaveRecordingButtonId, kLoadRecordingButtonId}) {
      auto* b = view->findChild<QToolButton*>(id);
      if (!b) {
        // ASSERT macros need a void function, so a missing button is reported here and skipped.
        // The vectors are then shorter and later indexes shift down by one.
        ADD_FAILURE() << "no button " << id;
        continue;
      }
      out.captions.push_back(b->toolTip().toStdString());
      out.enabled.push_back(b->isEnabled());
    }
    if (auto* status = view->findChild<QLabel*>("workflowRecorderStatus")) out.status = status->text().toStdString();
    return out;
  }
};

TEST_F(RecorderWidgetsTest, RecordedWorkflowDialogShowsThePromptCopiesAndClears) {
  recorder->startRecording();
  recorder->recordInteraction("click", Json{{"targetId", "sendButton"}});
  // The spy must exist before the copy button is clicked, as it only sees signals emitted after
  // its creation.
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  auto done = start(recorder->stopRecordingWithPrompt());
  QDialog* dialog = openDialog(kRecordedWorkflowTitle);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  auto* prompt = dialog->findChild<QPlainTextEdit*>("recordedWorkflowPrompt");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->toPlainText().toStdString(), recordingToPrompt(recorder->recordedSteps()));
  std::vector<std::string> order;
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) order.push_back(b->text().toStdString());
  // findChildren follows the object tree, so this checks the order of the child objects, not their
  // pixel positions.
  EXPECT_EQ(order, (std::vector<std::string>{"Clear", "Copy AI Prompt", "Close"}));

  button(dialog, kCopyAiPromptButton)->click();
  EXPECT_EQ(QApplication::clipboard()->text(), prompt->toPlainText());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), kPromptCopiedNotice);
  // Copying leaves the dialog open, so the coroutine is still waiting for Clear or Close.
  EXPECT_FALSE(*done);

  button(dialog, kClearRecordingButton)->click();
  QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
  // Clear removes the stored entry, whereas Close in the next test leaves it in place.
  EXPECT_FALSE(store.pluginData.contains(kRecorderEntry));
}

TEST_F(RecorderWidgetsTest, RecordedWorkflowDialogWithoutStepsSaysSo) {
  recorder->startRecording();
  auto done = start(recorder->stopRecordingWithPrompt());
  QDialog* dialog = openDialog(kRecordedWorkflowTitle);
  ASSERT_TRUE(dialog);
  auto* empty = dialog->findChild<QLabel*>("recordedWorkflowEmpty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text(), kNoRecordedSteps);
  EXPECT_FALSE(button(dialog, kCopyAiPromptButton)->isEnabled());
  button(dialog, kCloseButtonText)->click();
  QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
  EXPECT_TRUE(store.pluginData.contains(kRecorderEntry));
}

TEST_F(RecorderWidgetsTest, LoadReplayListsTheFilesNewestFirstAndATapChoosesOne) {
  QTemporaryDir dir;
  const QString older = dir.path() + "/older.json";
  const QString newer = dir.path() + "/newer.json";
  for (const QString& path : {older, newer}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"steps":[{"kind":"click","targetId":"x"}]})");
    if (path == older) file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
  }
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "chosen");
    // Seeded with "unset" so that the nullopt of a cancelled dialog differs from a result that was
    // never written.
    auto chosen = std::make_shared<std::optional<std::string>>(std::string("unset"));
    auto done = start([](std::shared_ptr<WorkflowRecorder> r, std::string d,
                         std::shared_ptr<std::optional<std::string>> out) -> QCoro::Task<> {
      *out = co_await r->pickRecordingFile(d);
    }(recorder, dir.path().toStdString(), chosen));
    QDialog* dialog = openDialog(kLoadReplayTitle);
    ASSERT_TRUE(dialog);
    auto* list = dialog->findChild<QListWidget*>("loadReplayFiles");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    // Only the text up to the line break is compared, since more text follows the file name in
    // each item.
    EXPECT_TRUE(list->item(0)->text().startsWith("newer.json\n"));
    EXPECT_TRUE(list->item(1)->text().startsWith("older.json\n"));
    if (cancel) {
      button(dialog, kCancelButton)->click();
    } else {
      // Emitting the signal directly avoids working out a mouse position. The second item is used,
      // so a dialog that always returned the first would fail.
      emit list->itemClicked(list->item(1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
    EXPECT_EQ(*chosen, cancel ? std::nullopt : std::optional<std::string>(older.toStdString()));
  }
}

TEST_F(RecorderWidgetsTest, ReplayPreviewListsEveryActionAndCanBeDeclined) {
  recorder->applyLoadedRecording(Json{{"steps", Json::array({Json{{"kind", "click"}, {"targetId", "b"}},
                                                             Json{{"kind", "command"}, {"command", "x.install"}}})}});
  auto done = start(recorder->replayRecording());
  QDialog* dialog = openDialog(kReplayPreviewTitle);
  ASSERT_TRUE(dialog);
  auto* lines = dialog->findChild<QPlainTextEdit*>("replayPreviewLines");
  ASSERT_TRUE(lines);
  // The click becomes "Press b", while the command is still listed but marked as skipped, with the
  // reason in brackets.
  EXPECT_EQ(lines->toPlainText().toStdString(),
            std::string("Press b\nSkipped: Run command x.install (") + kRefusedInReplay + ")");
  button(dialog, kCancelButton)->click();
  QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
  // Declining the preview must end the replay without running even the permitted click.
  EXPECT_TRUE(actions.empty());
}

TEST_F(RecorderWidgetsTest, ToolbarFollowsTheRecorderState) {
  view->setRoot(Json{{"type", "workflowRecorderControls"}});
  EXPECT_EQ(toolbar().status, kNoRecordingLoaded);
  EXPECT_EQ(toolbar().enabled, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(toolbar().captions, (std::vector<std::string>{"Record", "Play", "Save", "Load"}));
  EXPECT_TRUE(TargetRegistry::instance().contains(kRecordButtonId));

  view->findChild<QToolButton*>(kRecordButtonId)->click();
  EXPECT_TRUE(recorder->isRecording());
  recordClicks(3);
  // One snapshot serves the three checks below, so they all describe the same rebuild.
  Toolbar shown = toolbar();
  EXPECT_EQ(shown.captions[0], kStopRecordingCaption);
  EXPECT_EQ(shown.status, "Recording... 3 step(s)");
  // With three steps recorded, Play and Save are enabled even though recording is still running.
  EXPECT_EQ(shown.enabled, (std::vector<bool>{true, true, true, true}));

  QTemporaryDir dir;
  // The folder answer is queued before the click, so it is ready when saving asks for one.
  directories->answers.push_back(dir.path().toStdString());
  view->findChild<QToolButton*>(kSaveRecordingButtonId)->click();
  QTRY_VERIFY_WITH_TIMEOUT(entry().contains("filePath"), 5000);
  shown = toolbar();
  // Saving also ended the recording, so the first button offers Record again.
  EXPECT_EQ(shown.captions[0], kRecordCaption);
  EXPECT_EQ(shown.status, "3 step(s) ready");
  EXPECT_EQ(recorder->recordedSteps().size(), 3u);  // pressing toolbar buttons records nothing
}

TEST_F(RecorderWidgetsTest, PlayIsDisabledWhileAReplayRuns) {
  view->setRoot(Json{{"type", "workflowRecorderControls"}});
  recorder->startRecording();
  recordClicks(1);
  recorder->stopRecording();
  // Shared by the test and the running action: the replay cannot finish its step until complete()
  // is called below.
  auto gate = std::make_shared<SharedResult<>>();
  onAction = [gate](const Json&) -> QCoro::Task<> {
    // The outer lambda only reads its capture during the call. The inner coroutine takes the gate
    // as a parameter, so its frame keeps it alive while suspended.
    return [](std::shared_ptr<SharedResult<>> g) -> QCoro::Task<> { co_await SharedResult<>::wait(g); }(gate);
  };
  EXPECT_TRUE(toolbar().enabled[1]);
  view->findChild<QToolButton*>(kReplayButtonId)->click();
  // Once the action has arrived, the replay is known to be held at the gate, so the disabled state
  // can be checked without a race.
  QTRY_COMPARE_WITH_TIMEOUT(actions.size(), size_t(1), 5000);
  EXPECT_FALSE(toolbar().enabled[1]);
  gate->complete();
  QTRY_VERIFY_WITH_TIMEOUT(!view->state().replayInProgress, 5000);
  EXPECT_TRUE(toolbar().enabled[1]);
}

// A press of a button is saved and shown: the toolbar's count follows without another rebuild.
TEST_F(RecorderWidgetsTest, APressedButtonIsRecordedAndShownAtOnce) {
  view->setRoot(Json{{"type", "column"},
                     {"children", Json::array({Json{{"type", "workflowRecorderControls"}},
                                               Json{{"type", "button"}, {"id", "plainButton"}, {"text", "Press"}}})}});
  view->rebuildNow();
  recorder->startRecording();
  // Reads the label directly, since toolbar() would force a rebuild and hide a missing automatic
  // update. Waiting for 0 steps first ties the later 1 to the press.
  QTRY_COMPARE_WITH_TIMEOUT(view->findChild<QLabel*>("workflowRecorderStatus")->text(),
                            QString("Recording... 0 step(s)"), 5000);
  QWidget* frame = view->controlForTarget("plainButton");
  ASSERT_TRUE(frame);
  // The control for a target may be a frame around the button or the button itself, so both are
  // tried.
  auto* press = frame->findChild<QPushButton*>();
  if (!press) press = qobject_cast<QPushButton*>(frame);
  ASSERT_TRUE(press);
  // Lets pending events settle, so notifications left over from starting the recording are counted
  // in the baseline below.
  QTest::qWait(50);
  const int before = notifications;
  press->click();
  QTRY_VERIFY_WITH_TIMEOUT(notifications > before, 1000);
  QTRY_COMPARE_WITH_TIMEOUT(view->findChild<QLabel*>("workflowRecorderStatus")->text(),
                            QString("Recording... 1 step(s)"), 1000);
  EXPECT_EQ(recorder->recordedSteps()[0]["targetId"], "plainButton");
}

TEST_F(RecorderWidgetsTest, ThePluginListShowsTheToolbarBelowTheUploadButton) {
  view->state().accordionExpanded["pluginsAccordion"] = true;
  view->setRoot(
      Json{{"type", "pluginList"},
           {"children", Json::array({Json{{"type", "button"}, {"id", "uploadPluginButton"}, {"text", "Upload"}}})}});
  // Rebuilds on each poll until the record button is registered. The result is ignored because the
  // ASSERT_NE checks below report a timeout.
  QTest::qWaitFor(
      [&] {
        view->rebuildNow();
        return TargetRegistry::instance().contains(kRecordButtonId);
      },
      5000);
  auto ids = TargetRegistry::instance().ids();
  auto upload = std::find(ids.begin(), ids.end(), "uploadPluginButton");
  auto record = std::find(ids.begin(), ids.end(), kRecordButtonId);
  ASSERT_NE(upload, ids.end());
  ASSERT_NE(record, ids.end());
  // Both iterators come from the same local ids, so comparing them compares registration
  // positions, which stand in for "below" on screen.
  EXPECT_LT(upload, record);
}

}  // namespace
}  // namespace korvane
