// The repair of the last generated plugin over a real plugin host with scripted model answers: which
// files it may touch, what it refuses, the validation of the repaired source with up to two more
// repairs, the user's confirmation, the rewrite and reinstall, and clearing the history.
#include "ai/generated_source_dialog.h"
#include "ai/plugin_build_flow.h"
#include "ai/plugin_repair.h"
#include "commands/dialog_widgets.h"
#include "commands/studio_action_wiring.h"
#include "plugins/plugin_install_service.h"
#include "support/failure_text.h"
#include "support/wait_task.h"

#include "ai_studio_fixture.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace korvane;
using namespace korvane::test;

namespace {

// Truncate empties an existing file, so a shorter text leaves no old tail behind. The file is
// closed when `file` goes out of scope, so the bytes are on disk once the call returns.
// ASSERT_TRUE needs a void function, and callers have to pass its failure on with
// ASSERT_NO_FATAL_FAILURE.
void writeRepairFile(const QString& path, const std::string& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray::fromStdString(text));
}

// Fixture that starts each test in the state a finished build leaves: the source on disk, the same
// source installed in the host, a record naming the file, and a key. repair() starts the flow on
// the view's state; a test either runs it to its end with waitForTask, or keeps the task while it
// answers the dialogs on which the flow is suspended.
class RepairTest : public AiStudioTest {
 protected:
  void SetUp() override {
    AiStudioTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(makeView(Json{{"type", "pluginBuilder"}}));
    ASSERT_TRUE(QDir().mkpath(generatedPluginsDirectory()));
    generated = generatedPluginsDirectory() + "/auth_card_1.js";
    ASSERT_NO_FATAL_FAILURE(writeRepairFile(generated, original));
    waitForTask(pluginInstallsFor(host).installSource(original, true));
    // A repair finds its file through this record alone, and `path` has to lie in the generated
    // plugins directory. The recorded name is also the one in the success notice, even if the
    // repaired source names the plugin differently.
    store.setPluginDataEntry("lastAiGeneratedPlugin", Json{{"name", "Auth Card"}, {"placement", "mainPanel"},
                                                            {"prompt", "Show auth buttons"},
                                                            {"path", generated.toStdString()}});
    store.setPluginDataEntry("openAiApiKey", "sk-copy");
  }

  // The state is passed as a QPointer, which turns null if the view goes away while the flow is
  // suspended.
  QCoro::Task<> repair(std::optional<std::string> issue = std::nullopt) {
    return repairLastGeneratedPlugin(QPointer<StudioViewState>(&view->state()), authoring, std::move(issue));
  }
  // Waits for the notice while answering the install report the reinstall shows.
  bool noticedClosingMessages(const QString& text) {
    auto dialogs = std::dynamic_pointer_cast<QtDialogService>(studioServicesOf(view->state())->view->dialogs());
    return waitUntil([&] {
      // The flow goes on only after the report is dismissed, so each poll closes whatever dialog
      // is on top. Call this only once the source dialog has been answered, or that one could be
      // closed as well.
      if (dialogs && dialogs->topDialog()) dialogs->closeTopDialog();
      return notices.contains(text);
    });
  }

  // SetUp both writes and installs this text, so comparing with it shows whether a test left the
  // file and the plugin untouched.
  const std::string original = pluginSource("gen.auth", "Auth Card", "VALID", "mainPanel");
  QString generated;
};

TEST_F(RepairTest, OnlyAJsFileInsideTheGeneratedPluginsDirectoryIsRepaired) {
  const QString outside = support.file("outside.js");
  ASSERT_NO_FATAL_FAILURE(writeRepairFile(outside, "module.exports = { precious: true };"));
  ASSERT_NO_FATAL_FAILURE(writeRepairFile(generatedPluginsDirectory() + "/notes.txt", "notes"));
  // The link has a `.js` name and sits in the right directory, but its target doesn't, so the
  // check has to look at the resolved path.
  ASSERT_TRUE(QFile::link(outside, generatedPluginsDirectory() + "/link.js"));
  authoring->repairAnswers = {original, original, original};
  // In order: a plain outside path, a path that starts with the directory but climbs out of it,
  // the link, and a file inside with the wrong extension.
  const QString cases[] = {outside, generatedPluginsDirectory() + "/../outside.js", generatedPluginsDirectory() + "/link.js",
                           generatedPluginsDirectory() + "/notes.txt"};
  for (const QString& path : cases) {
    notices.clear();
    store.setPluginDataEntry("lastAiGeneratedPlugin", Json{{"path", path.toStdString()}});
    waitForTask(repair());
    EXPECT_EQ(notices, QStringList{kRepairFileOutsideFolder}) << path.toStdString();
    EXPECT_TRUE(confinedGeneratedPluginPath(path).isEmpty()) << path.toStdString();
  }
  EXPECT_TRUE(authoring->repairs.empty());
  EXPECT_EQ(readTextFile(outside), "module.exports = { precious: true };");
  // A harmless "./" is accepted, and the result is the canonical path. Comparing with
  // canonicalFilePath() keeps this true where the test directory is itself reached through a link.
  EXPECT_EQ(confinedGeneratedPluginPath(generatedPluginsDirectory() + "/./auth_card_1.js"),
            QFileInfo(generated).canonicalFilePath());
}

TEST_F(RepairTest, RefusesWithoutARecordAFileOrAKey) {
  struct Case {
    Json record;
    bool withKey;
    QString notice;
  };
  // Each group of cases gets one step further than the one before: no usable record, a record
  // without a path or with a missing file, then an existing file with only the key missing. The
  // notice lists are compared whole, so each refusal gives exactly one notice.
  const Case cases[] = {
      {Json(nullptr), true, "No generated plugin to repair."},
      {Json("not a map"), true, "No generated plugin to repair."},
      {Json{{"name", "P"}}, true, "Generated plugin file was not found."},
      {Json{{"path", generatedPluginsDirectory().toStdString() + "/gone.js"}}, true, "Generated plugin file was not found."},
      {Json{{"path", generated.toStdString()}}, false, "OpenAI API key is required to repair plugins."},
  };
  for (const Case& c : cases) {
    notices.clear();
    store.pluginData["lastAiGeneratedPlugin"] = c.record;
    store.pluginData["openAiApiKey"] = c.withKey ? Json("sk-copy") : Json(nullptr);
    waitForTask(repair());
    EXPECT_EQ(notices, QStringList{c.notice}) << dumpCompact(c.record);
  }
  EXPECT_TRUE(authoring->repairs.empty());
}

TEST_F(RepairTest, ARepairIsValidatedConfirmedThenWrittenAndReinstalled) {
  Json console = Json::array();
  // A request carries at most 12 console entries from the front of the list, where the newest
  // stand. Of entries 0 to 14, it gets 0 to 11.
  for (int i = 0; i < 15; ++i) console.push_back(Json{{"level", "info"}, {"message", "Entry " + std::to_string(i)}});
  store.setPluginDataEntry("aiPluginConsole", console);
  store.setPluginDataEntry("lastPluginRuntimeError", Json{{"message", "boom"}, {"command", "gen.auth.hello"}});
  const std::string fixed = pluginSource("gen.auth", "Auth Card Fixed", "VALID", "mainPanel");
  // The first answer fails validation, which leads to a second request; the second answer passes.
  // The user is therefore asked once, about the second source only.
  authoring->repairAnswers = {"module.exports = { broken: true };", fixed};

  // The task is held rather than waited for, because the flow is suspended until the dialog below
  // gets its answer.
  auto flow = repair();
  auto* dialog = waitForDialog<GeneratedSourceDialog>(view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->sourceView()->toPlainText(), QString::fromStdString(fixed));
  EXPECT_EQ(readTextFile(generated), QString::fromStdString(original));  // nothing written before the answer
  dialog->installButton()->click();
  // This has to come before waitForTask, which would otherwise wait on a flow that is itself
  // waiting for the install report to be closed.
  ASSERT_TRUE(noticedClosingMessages("Repaired plugin: Auth Card"));
  waitForTask(std::move(flow));

  ASSERT_EQ(authoring->repairs.size(), 2u);
  const PluginRepairRequest& first = authoring->repairs[0];
  EXPECT_EQ(first.key, "sk-copy");
  EXPECT_EQ(first.name, "Auth Card");
  EXPECT_EQ(first.placement, "mainPanel");
  EXPECT_EQ(first.prompt, "Show auth buttons");
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(first.runtimeError, (Json{{"message", "boom"}, {"command", "gen.auth.hello"}}));
  EXPECT_EQ(first.issue, std::nullopt);
  EXPECT_EQ(first.source, original);
  ASSERT_EQ(first.console.size(), 12u);
  EXPECT_EQ(first.console[0]["message"], "Entry 0");
  // The second request reports the failed validation in place of the stored "boom" error, so the
  // model is told about its own last answer.
  EXPECT_EQ(authoring->repairs[1].runtimeError["message"], kPreInstallValidationFailed);

  EXPECT_EQ(readTextFile(generated), QString::fromStdString(fixed));
  ASSERT_NE(host.findPlugin("gen.auth"), nullptr);
  EXPECT_NE(host.findPlugin("gen.auth")->mainJs.find("Auth Card Fixed"), std::string::npos);
  EXPECT_TRUE(store.pluginData["lastPluginRuntimeError"].is_null());
  EXPECT_EQ(store.pluginData["lastAiGeneratedPlugin"]["path"], generated.toStdString());
}

TEST_F(RepairTest, ARepairThatKeepsFailingValidationIsNeitherOfferedNorWritten) {
  // One repair and two more make three requests, and all three answers fail. The flow then gives
  // up without a dialog, which is why waitForTask can run it to its end with no clicks.
  authoring->repairAnswers = {"module.exports = { a: 1 };", "module.exports = { b: 2 };", "module.exports = { c: 3 };"};
  waitForTask(repair(std::string("It clears the URL")));
  ASSERT_EQ(authoring->repairs.size(), 3u);
  EXPECT_EQ(authoring->repairs[0].issue, "It clears the URL");
  // No runtime error was stored, so the request carries a placeholder message instead of a null.
  EXPECT_EQ(authoring->repairs[0].runtimeError, (Json{{"message", "Unknown runtime error"}}));
  EXPECT_EQ(view->findChild<GeneratedSourceDialog*>(), nullptr);
  EXPECT_EQ(readTextFile(generated), QString::fromStdString(original));
  const std::string failure = "Exception: Generated plugin failed validation: Plugin is not valid. Attempt 3.";
  EXPECT_TRUE(notices.contains(QString::fromStdString("AI repair failed: " + failure)));
  const Json& console = store.pluginData["aiPluginConsole"];
  EXPECT_EQ(console[0]["message"], "AI repair failed.");
  EXPECT_EQ(console[0]["details"], failure);
}

TEST_F(RepairTest, ADeclinedRepairLeavesTheFileAndThePluginAlone) {
  authoring->repairAnswers = {pluginSource("gen.auth", "Changed", "VALID", "mainPanel")};
  auto flow = repair();
  auto* dialog = waitForDialog<GeneratedSourceDialog>(view);
  ASSERT_NE(dialog, nullptr);
  dialog->cancelButton()->click();
  // A declined repair installs nothing and shows no install report, so there is no further dialog
  // to close while waiting.
  waitForTask(std::move(flow));
  EXPECT_TRUE(notices.contains("Repaired plugin was not installed."));
  EXPECT_EQ(readTextFile(generated), QString::fromStdString(original));
  EXPECT_EQ(host.findPlugin("gen.auth")->mainJs.find("Changed"), std::string::npos);
}

TEST_F(RepairTest, TheReinstallTakesTheConfirmedFileNotWhatTheScanEntryNames) {
  const QString outside = support.file("elsewhere.js");
  ASSERT_NO_FATAL_FAILURE(writeRepairFile(outside, pluginSource("gen.auth", "From Elsewhere", "VALID", "mainPanel")));
  const std::string confirmed = pluginSource("gen.auth", "Confirmed Source", "VALID", "mainPanel");
  ASSERT_NO_FATAL_FAILURE(writeRepairFile(generated, confirmed));
  const std::string forgedInline = pluginSource("gen.auth", "Forged Inline", "VALID", "mainPanel");
  struct Case {
    Json entry;
    bool installs;
  };
  // The first entry matches by file name only and brings another path and its own inline source;
  // the install must still take the text of `generated`. The second names the right file but marks
  // it unreadable, which stops the reinstall.
  const Case cases[] = {
      {Json{{"path", outside.toStdString() + "/../x/auth_card_1.js"}, {"readable", true}, {"mainJs", forgedInline}}, true},
      {Json{{"path", generated.toStdString()}, {"readable", false}}, false},
  };
  for (const Case& c : cases) {
    // Puts the original back before each case. Otherwise the second case would still find
    // "Confirmed Source" installed by the first.
    waitForTask(pluginInstallsFor(host).installSource(original, true));
    store.setPluginDataEntry("pluginDirectoryScan", Json{{"files", Json::array({c.entry})}});
    auto reinstall = reinstallRepairedPlugin(QPointer<StudioViewState>(&view->state()), generated);
    auto dialogs = std::dynamic_pointer_cast<QtDialogService>(studioServicesOf(view->state())->view->dialogs());
    bool done = false;
    // The task and the flag are parameters, not captures: the lambda object is gone at the end of
    // this statement, while parameters live in the coroutine's frame until it finishes.
    auto watcher = [](QCoro::Task<> task, bool* done) -> QCoro::Task<> {
      co_await std::move(task);
      *done = true;
    }(std::move(reinstall), &done);
    ASSERT_TRUE(waitUntil([&] {
      if (dialogs && dialogs->topDialog()) dialogs->closeTopDialog();
      return done;
    }));
    const std::string installed = host.findPlugin("gen.auth")->mainJs;
    EXPECT_EQ(installed.find("Confirmed Source") != std::string::npos, c.installs) << dumpCompact(c.entry);
    EXPECT_EQ(installed.find("Forged Inline"), std::string::npos);
    EXPECT_EQ(installed.find("From Elsewhere"), std::string::npos);
  }
}

TEST_F(RepairTest, ClearingTheHistoryLeavesNothingToRepair) {
  store.setPluginDataEntry("aiGeneratedPlugins", Json::array({store.pluginData["lastAiGeneratedPlugin"]}));
  waitForTask(clearGeneratedPluginHistory(QPointer<StudioViewState>(&view->state())));
  EXPECT_EQ(store.pluginData["aiGeneratedPlugins"], Json::array());
  EXPECT_TRUE(store.pluginData["lastAiGeneratedPlugin"].is_null());
  waitForTask(repair());
  // The list is compared whole, so clearing the history gives no notice of its own.
  EXPECT_EQ(notices, QStringList{"No generated plugin to repair."});
}

TEST(RepairScanEntry, MatchesThePathOrTheFileName) {
  const QString file = "/support/generated_plugins/card_1.js";
  struct Case {
    Json scan;
    Json expected;
  };
  const Json exact{{"path", "/support/generated_plugins/card_1.js"}, {"readable", true}};
  const Json elsewhere{{"path", "/other/dir/card_1.js"}};
  const Json byFilePath{{"filePath", "/x/card_1.js"}};
  // `filePath` counts only when `path` is absent. Here `path` names other.js, so the entry doesn't
  // match although its `filePath` would.
  const Json pathWins{{"path", "/x/other.js"}, {"filePath", "/x/card_1.js"}};
  // The first match in list order wins, even over a later exact path, and entries that aren't maps
  // are skipped. File names are compared whole, so xcard_1.js doesn't match card_1.js. A `files`
  // value that isn't a list ends the search: the exact entry under `plugins` isn't tried.
  const Case cases[] = {
      {Json{{"files", Json::array({"skip", elsewhere, exact})}}, elsewhere},
      {Json{{"plugins", Json::array({byFilePath})}}, byFilePath},
      {Json{{"items", Json::array({pathWins})}}, nullptr},
      {Json{{"files", Json::array({Json{{"path", "/x/xcard_1.js"}}})}}, nullptr},
      {Json{{"files", "not a list"}, {"plugins", Json::array({exact})}}, nullptr},
      {Json("not a map"), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(scanEntryForFile(c.scan, file), c.expected) << dumpCompact(c.scan);
}

}  // namespace
