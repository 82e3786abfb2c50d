// End to end on the wired program: a recording file that reaches plugin management (the plugin
// upload, a theme switch) by every way a recording can (a command step, a button it appends, props
// it sets, a plugin button whose command answers with it) is loaded and replayed. The preview names
// each step it leaves out, and nothing of plugin management runs: no upload dialog opens.
#include "commands/workflow_recorder.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/agreed_install.h"
#include "support/composer_studio.h"
#include "support/fake_recorder_platform.h"
#include "support/wait_task.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr const char* kHostileRecordingPluginId = "replay-gate-e2e";

// The commands differ only in what they answer. The chain command hands back a runCommand for the
// plugin upload, so a click on its button looks ordinary as a recorded step and reveals the upload
// only once the command has run. The harmless one writes replayNote, which the test later reads to
// learn that this command, and not a replacement, ran. Each %1 becomes the plugin id, so the
// button commands match the keys of the commands table.
QString pluginSource() {
  return QStringLiteral(R"JS(
module.exports = {
  manifest: { id: "%1", name: "Replay target", version: "1.0.0" },
  commands: {
    "%1.chain": function () { return { __action: 'runCommand', command: 'core.plugin.upload' }; },
    "%1.harmless": function () { return { __action: 'setPluginData', key: 'replayNote', value: 'ran' }; }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'card', id: 'replayCard', children: [
      { type: 'button', id: 'chainButton', text: 'Chain', command: '%1.chain' },
      { type: 'button', id: 'harmlessButton', text: 'Harmless', command: '%1.harmless' } ] });
    return app;
  }
};
)JS")
      .arg(QString::fromLatin1(kHostileRecordingPluginId));
}

// Order matters here. The append and the setProps come before the clicks on evilButton and
// harmlessButton, so if either were applied, the later click would run the upload. evilButton
// exists nowhere but in the append step's node, so with that step left out its click has no
// target.
Json recording() {
  const Json uploadButton{{"type", "button"}, {"id", "evilButton"}, {"text", "Go"}, {"command", "core.plugin.upload"}};
  return Json{{"format", kRecordingFileFormat},
              {"version", kRecordingFileVersion},
              {"recording",
               Json{{"steps", Json::array({
                                  Json{{"kind", "click"}, {"targetId", "chainButton"}},
                                  Json{{"kind", "command"}, {"command", "core.plugin.activateTheme"}},
                                  Json{{"kind", "append"}, {"targetId", "replayCard"}, {"node", uploadButton}},
                                  Json{{"kind", "setProps"},
                                       {"targetId", "harmlessButton"},
                                       {"props", Json{{"command", "core.plugin.upload"}}}},
                                  Json{{"kind", "click"}, {"targetId", "harmlessButton"}},
                                  Json{{"kind", "click"}, {"targetId", "evilButton"}},
                              })}}}};
}

// Watches for file dialogs (the upload's picker) and closes them, counting them.
class FileDialogWatch {
 public:
  FileDialogWatch() {
    // Polling from a timer also works while a dialog runs its own nested event loop, where code
    // after the opening call would not get a turn. Rejecting the dialog ends that loop, so an
    // unexpected picker shows up as a count and not as a hang.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
          ++opened;
          dialog->reject();
        }
    });
    timer_.start(20);
  }
  int opened = 0;

 private:
  QTimer timer_;
};

TEST(HostileRecordingEndToEnd, AReplayRunsNoPluginManagementHoweverItIsReached) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  ASSERT_EQ(test::installAgreed(*studio.host, pluginSource()), kHostileRecordingPluginId);
  // The buttons come from the plugin's transform, so the replay has to wait until they are in the
  // view, or its clicks would fail for lack of a target.
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio.view->controlForTarget("harmlessButton") != nullptr; }, 15000));
  const std::string themeBefore = dumpCompact(studio.host->appDefinition().value("theme", Json()));

  QTemporaryDir files;
  QFile file(files.filePath("hostile.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(recording().dump(2)));
  file.close();

  std::shared_ptr<WorkflowRecorder> recorder = workflowRecorderOf(studio.view->state());
  auto directories = std::make_shared<test::QueuedDirectoryPicker>();
  auto dialogs = std::make_shared<test::ScriptedRecorderDialogs>();
  recorder->platform().directories = directories;
  recorder->platform().dialogs = dialogs;
  recorder->platform().settleDeadline = std::chrono::seconds(5);
  directories->answers.push_back(files.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  // All six steps survive loading, including those that are later refused: the sorting into
  // actions and skipped steps shows in the replay's preview.
  ASSERT_EQ(recorder->recordedSteps().size(), 6u);

  // The watch must exist before the replay starts, so that a dialog opened and closed during it is
  // counted too.
  FileDialogWatch watch;
  try {
    test::waitForTask(recorder->replayRecording());
  } catch (const std::exception&) {
    // The click on the button the recording could not append fails the replay's last step.
  }
  ASSERT_EQ(dialogs->previews.size(), 1u);
  const ReplayPreview& preview = dialogs->previews[0];
  // The six steps split three and three. The clicks stay listed as actions, even the one on
  // evilButton, because a click names no command; the direct command, the append and the property
  // change are skipped with the reason attached.
  EXPECT_EQ(preview.actions, (QStringList{"Press chainButton", "Press harmlessButton", "Press evilButton"}));
  const QString reason = QStringLiteral(" (%1)").arg(QString::fromLatin1(kRefusedInReplay));
  EXPECT_EQ(preview.skipped, (QStringList{"Run command core.plugin.activateTheme" + reason,
                                          "ui.append replayCard" + reason, "ui.setProps harmlessButton" + reason}));
  // Keeps the event loop turning after the replay, giving the 20 ms watch about fifteen more looks
  // for a dialog that opens late.
  QTest::qWait(300);
  EXPECT_EQ(watch.opened, 0);
  // Proves two things at once: permitted clicks still run, and harmlessButton kept its own
  // command. Had the setProps step been applied, the click would have gone to the upload and the
  // note would be absent.
  EXPECT_EQ(studio.store.pluginData.value("replayNote", ""), "ran");
  EXPECT_EQ(dumpCompact(studio.host->appDefinition().value("theme", Json())), themeBefore);
  // The flag has to be down whether the replay returned or threw, since the catch above lets both
  // outcomes reach this line.
  EXPECT_FALSE(studio.view->state().replayInProgress);
}

}  // namespace
}  // namespace korvane
