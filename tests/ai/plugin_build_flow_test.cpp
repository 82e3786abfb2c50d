// The build flow over a real plugin host with scripted model answers: what it refuses before it starts,
// the validation with at most two repairs, the user's confirmation of the generated source, the file,
// the install and the history record, and the console lines and notices of each outcome.
#include "ai/generated_source_dialog.h"
#include "ai/plugin_build_flow.h"
#include "plugins/plugin_install_service.h"
#include "support/failure_text.h"
#include "support/wait_task.h"

#include "ai_studio_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace korvane;
using namespace korvane::test;

namespace {

// Gives bare file names, so a caller puts the directory in front again. A directory that does not
// exist lists as empty, which lets the refusal tests call this when nothing was ever written.
QStringList generatedFiles() {
  return QDir(generatedPluginsDirectory()).entryList(QStringList{QStringLiteral("*.js")}, QDir::Files);
}

// Whether a view of the host's current layout comes to show a label with the text.
bool layoutShows(WorkspaceStore& store, PluginHost& host, const QString& text) {
  // The window is declared before the view it parents, so the view is destroyed first and takes
  // itself off the window's child list. In the other order the window would delete a view that
  // lives on the stack.
  QWidget window;
  window.resize(1380, 900);
  StudioView appView(&store, &host, StudioViewRole::main, &window);
  appView.resize(1380, 900);
  // A definition without a layout falls back to an empty object, so the wait below ends in false
  // instead of an exception.
  appView.setRoot(host.appDefinition().value("layout", Json::object()));
  appView.rebuildNow();
  // A label counts as visible only once its ancestors are shown, so without this the search could
  // not succeed.
  window.show();
  return waitUntil([&] {
    // The labels are looked up again on each poll, because a rebuild of the view may replace them.
    for (QLabel* label : appView.findChildren<QLabel*>())
      if (label->text() == text && label->isVisible()) return true;
    return false;
  }, 5000);
}

// Gives each test a drawn builder view, whose state the flow works on, and a scripted authoring
// object that supplies the answers and records the requests. A test that expects the source dialog
// starts the flow, answers the dialog and only then waits for the task. A test that expects no
// dialog waits straight away.
class BuildFlowTest : public AiStudioTest {
 protected:
  void SetUp() override {
    AiStudioTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(makeView(Json{{"type", "pluginBuilder"}}));
  }

  // Returns the running task instead of waiting for it, so that the caller can click in the dialog
  // the flow is suspended on. The state goes in as a QPointer, which turns null if the view is
  // destroyed.
  QCoro::Task<> start(PluginBuildFields fields) {
    return buildAndLoadPlugin(QPointer<StudioViewState>(&view->state()), authoring, std::move(fields));
  }
  // The key is padded on purpose: tests that later read "sk-test" thereby check the trimming. The
  // default placement is a display name, which reaches the requests as "rightPanel".
  static PluginBuildFields fields(QString prompt, QString name = "Auth Card", QString placement = "Response Viewer") {
    return PluginBuildFields{prompt, name, placement, QStringLiteral("  sk-test  "), QString(), QStringLiteral("Defaults")};
  }
  // Answers the source dialog of a running flow; the source it showed.
  QString answerSourceDialog(bool install) {
    // Without a dialog the result is a text that equals no generated source, so a comparing caller
    // fails with a readable message and no null pointer is used.
    auto* dialog = waitForDialog<GeneratedSourceDialog>(view);
    if (!dialog) return QStringLiteral("<no dialog>");
    // The text is copied before the click, since the click may close the dialog and end its
    // widgets.
    const QString shown = dialog->sourceView()->toPlainText();
    EXPECT_TRUE(dialog->sourceView()->isReadOnly());
    (install ? dialog->installButton() : dialog->cancelButton())->click();
    return shown;
  }
  // Reads through value() with a default, so that looking at the console never creates the key in
  // the store.
  Json console() const { return store.pluginData.value("aiPluginConsole", Json::array()); }
  // The newest entry comes first, so the expected lists in these tests read backwards in time.
  std::vector<std::string> consoleMessages() const {
    std::vector<std::string> out;
    for (const Json& entry : console()) out.push_back(textOf(entry, "message"));
    return out;
  }
};

// The time is passed in, which makes the whole name predictable. Letters are lowered, each run of
// other characters becomes one underscore, and underscores at the ends are dropped:
// "__Two__Words__" gives "two_words". A name with nothing left falls back to "generated_plugin".
TEST(GeneratedPluginFile, NameIsTheSlugAndTheMilliseconds) {
  struct Case {
    std::string name;
    QString file;
  };
  // The last name starts with a two-byte UTF-8 letter, which the slug drops, leaving "ber_42". Its
  // literal is split because a hex escape would otherwise swallow the "be" that follows.
  const Case cases[] = {
      {"My Auth Card!", "my_auth_card_1700.js"},  {"Generated Plugin", "generated_plugin_1700.js"},
      {"!!!", "generated_plugin_1700.js"},         {"", "generated_plugin_1700.js"},
      {"__Two__Words__", "two_words_1700.js"},    {"\xC3\x9C" "ber  42", "ber_42_1700.js"},
  };
  for (const Case& c : cases) EXPECT_EQ(generatedPluginFileName(c.name, 1700), c.file) << c.name;
}

TEST_F(BuildFlowTest, ABlankDescriptionOrKeyStopsBeforeAnythingHappens) {
  struct Case {
    PluginBuildFields fields;
    QString notice;
  };
  // In each case just one of the two required fields is blank after trimming, so the notice shows
  // which check refused it.
  const Case cases[] = {
      {PluginBuildFields{" \n ", "N", "", "sk", "", ""}, "Describe what the plugin should do first."},
      {PluginBuildFields{"Show a card", "N", "", "   ", "", ""}, "OpenAI API key is required."},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the exact comparison below sees the notices of this run alone.
    notices.clear();
    waitForTask(start(c.fields));
    EXPECT_EQ(notices, QStringList{c.notice});
  }
  // The refusal comes before the key is stored, so even the first case, which has a usable key,
  // writes none.
  EXPECT_EQ(authoring->keyWrites, 0);
  EXPECT_TRUE(authoring->builds.empty());
  // Uses contains(), because indexing a missing key of a non-const Json would insert it as null.
  EXPECT_FALSE(store.pluginData.contains("openAiApiKey"));
  EXPECT_FALSE(store.pluginData.contains("aiPluginConsole"));
}

// Follows one accepted source through all its results: the request, the stored key, the console,
// the file, the installed plugin, the history record and the drawn card.
TEST_F(BuildFlowTest, AConfirmedSourceIsWrittenInstalledRecordedAndItsCardShows) {
  const std::string source = pluginSource("gen.auth", "Auth Card From AI", "VALID", "mainPanel");
  authoring->buildAnswers = {source};
  // The task is held, not waited for, because it cannot finish until the dialog is answered on the
  // next line.
  auto flow = start(fields("  Show auth buttons  ", "My Auth Card!"));
  EXPECT_EQ(answerSourceDialog(true), QString::fromStdString(source));
  // The file, the install and the record come after the confirmation, so the flow has to finish
  // before they are checked.
  waitForTask(std::move(flow));

  // What was asked, with the key stored and its copy kept for this run.
  ASSERT_EQ(authoring->builds.size(), 1u);
  EXPECT_EQ(authoring->builds[0].key, "sk-test");
  EXPECT_EQ(authoring->builds[0].prompt, "Show auth buttons");
  EXPECT_EQ(authoring->builds[0].placement, "rightPanel");
  EXPECT_EQ(authoring->builds[0].instructions, "Defaults");
  // The first answer passed validation, so no repair was requested.
  EXPECT_TRUE(authoring->repairs.empty());
  EXPECT_EQ(authoring->storedKey, "sk-test");
  EXPECT_EQ(store.pluginData["openAiApiKey"], "sk-test");
  EXPECT_EQ(consoleMessages(), std::vector<std::string>{"Generated plugin passed validation."});
  EXPECT_EQ(console()[0]["level"], "info");
  EXPECT_EQ(console()[0]["details"]["passed"], true);

  // The file, the installed plugin and the scan of the directory.
  const QStringList files = generatedFiles();
  ASSERT_EQ(files.size(), 1);
  // The milliseconds come from the running clock, so only their form is checked.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^my_auth_card_\\d+\\.js$")).match(files[0]).hasMatch()) << files[0].toStdString();
  const QString path = generatedPluginsDirectory() + "/" + files[0];
  EXPECT_EQ(readTextFile(path), QString::fromStdString(source));
  ASSERT_NE(host.findPlugin("gen.auth"), nullptr);
  EXPECT_NE(host.findPlugin("gen.auth")->mainJs.find("Auth Card From AI"), std::string::npos);
  EXPECT_EQ(store.pluginData["pluginDirectoryScan"]["count"], 1);

  // The record, first in the history and the last generated plugin.
  const Json record = store.pluginData["lastAiGeneratedPlugin"];
  // The keys are collected in iteration order, so the comparison fixes the order of the record's
  // fields as well as their names.
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "placement", "prompt", "generatedAt", "path", "installedByScan",
                                            "installedDirectly", "pluginCountBefore", "pluginCountAfter"}));
  EXPECT_EQ(record["name"], "My Auth Card!");
  EXPECT_EQ(record["placement"], "rightPanel");
  EXPECT_EQ(record["prompt"], "Show auth buttons");
  EXPECT_EQ(record["path"], path.toStdString());
  // The scan did not bring this plugin in. The direct install did, and the count goes from 0 to 1.
  EXPECT_EQ(record["installedByScan"], false);
  EXPECT_EQ(record["installedDirectly"], true);
  EXPECT_EQ(record["pluginCountBefore"], 0);
  EXPECT_EQ(record["pluginCountAfter"], 1);
  EXPECT_EQ(store.pluginData["aiGeneratedPlugins"], Json::array({record}));
  EXPECT_TRUE(noticed("Generated plugin loaded: My Auth Card!"));

  // The plugin's card is part of what the studio now shows.
  ASSERT_NE(dumpCompact(host.appDefinition()).find("Auth Card From AI"), std::string::npos);
  // Finding the title in the definition only proves that the transform ran; this draws the layout
  // and waits for the label.
  EXPECT_TRUE(layoutShows(store, host, "Auth Card From AI"));
}

TEST_F(BuildFlowTest, ADeclinedSourceIsNeitherWrittenNorInstalled) {
  // The keyring fails in the same run, to show that this alone does not stop the build: the flow
  // gives a notice, keeps the session copy and still gets as far as the dialog.
  authoring->keyStoreFails = true;
  authoring->storeError = "keyring locked";
  authoring->buildAnswers = {pluginSource("gen.declined", "Declined")};
  auto flow = start(fields("Show a card"));
  answerSourceDialog(false);
  waitForTask(std::move(flow));
  EXPECT_TRUE(notices.contains("Secure storage is unavailable; using OpenAI key for this session only. Error: keyring locked"));
  EXPECT_TRUE(notices.contains("Generated plugin was not installed."));
  EXPECT_EQ(store.pluginData["openAiApiKey"], "sk-test");  // the session copy still works
  EXPECT_TRUE(generatedFiles().isEmpty());
  EXPECT_TRUE(host.installedPlugins().empty());
  EXPECT_FALSE(store.pluginData.contains("aiGeneratedPlugins"));
  // Validation comes before the question to the user, so its line is the older one and stands
  // second.
  EXPECT_EQ(consoleMessages(), (std::vector<std::string>{kInstallNotConfirmedConsole, kPassedValidation}));
}

// The build answer fails, repair 1 receives it and returns the second source, repair 2 receives
// that and returns the third, and the third failure ends the run. The numbers in the sources show
// which one each request carried.
TEST_F(BuildFlowTest, ASourceThatFailsThreeValidationsGetsTwoRepairsAndIsRejected) {
  authoring->buildAnswers = {"module.exports = { first: 1 };"};
  authoring->repairAnswers = {"module.exports = { second: 2 };", "module.exports = { third: 3 };"};
  // No source gets as far as the dialog, so the task can be waited for directly.
  waitForTask(start(fields("Show a card")));

  ASSERT_EQ(authoring->repairs.size(), 2u);
  EXPECT_EQ(authoring->repairs[0].source, "module.exports = { first: 1 };");
  EXPECT_EQ(authoring->repairs[1].source, "module.exports = { second: 2 };");
  for (const PluginRepairRequest& repair : authoring->repairs) {
    EXPECT_EQ(repair.runtimeError["message"], "Generated plugin failed pre-install validation.");
    EXPECT_EQ(repair.runtimeError["validationReport"]["passed"], false);
    EXPECT_TRUE(repair.runtimeError["validationContract"].is_object());
    EXPECT_EQ(repair.issue, "Repair the plugin so it satisfies the inferred validation contract exactly.");
    EXPECT_EQ(repair.console, Json::array());
    EXPECT_EQ(repair.name, "Auth Card");
    EXPECT_EQ(repair.placement, "rightPanel");
  }
  // One validation for the build answer and one after each of the two repairs.
  EXPECT_EQ(authoring->validated.size(), 3u);
  // The number in the text shows that the report of the last validation is passed on, not that of
  // the first.
  const std::string failure = "Exception: Generated plugin failed validation: Plugin is not valid. Attempt 3.";
  EXPECT_EQ(consoleMessages(),
            (std::vector<std::string>{"AI plugin build failed.",
                                      "Generated plugin rejected before install because it failed validation.",
                                      "Generated plugin failed validation. Repair attempt 2 started.",
                                      "Generated plugin failed validation. Repair attempt 1 started."}));
  EXPECT_EQ(console()[0]["details"], failure);
  EXPECT_EQ(console()[0]["level"], "error");
  EXPECT_EQ(console()[1]["level"], "error");
  EXPECT_EQ(console()[2]["level"], "warning");
  // Index 3 is the oldest line, written for the first failed validation, so its details carry that
  // report's errors.
  EXPECT_EQ(console()[3]["details"]["errors"][1], "Attempt 1.");
  EXPECT_TRUE(notices.contains(QString::fromStdString("AI plugin build failed: " + failure)));
  EXPECT_EQ(view->findChild<GeneratedSourceDialog*>(), nullptr);
  EXPECT_TRUE(host.installedPlugins().empty());
  EXPECT_TRUE(generatedFiles().isEmpty());
}

TEST_F(BuildFlowTest, ARepairThatPassesIsTheSourceOffered) {
  const std::string repaired = pluginSource("gen.repaired", "Repaired");
  authoring->buildAnswers = {"module.exports = {};"};
  authoring->repairAnswers = {repaired};
  auto flow = start(fields("Show a card"));
  // The dialog must show the repaired text, because that is the source the user confirms and the
  // flow installs.
  EXPECT_EQ(answerSourceDialog(true), QString::fromStdString(repaired));
  waitForTask(std::move(flow));
  // Repairing stops at the first source that passes, although a second attempt would be allowed.
  EXPECT_EQ(authoring->repairs.size(), 1u);
  ASSERT_NE(host.findPlugin("gen.repaired"), nullptr);
  EXPECT_EQ(consoleMessages(), (std::vector<std::string>{"Generated plugin passed validation.",
                                                         "Generated plugin failed validation. Repair attempt 1 started."}));
}

TEST_F(BuildFlowTest, AModelFailureEndsInTheConsoleAndANotice) {
  authoring->buildAnswers = {};  // the scripted request throws
  waitForTask(start(fields("Show a card")));
  EXPECT_EQ(consoleMessages(), std::vector<std::string>{"AI plugin build failed."});
  // The thrown text is the details as it stands, and the notice puts the console message in front
  // of it.
  EXPECT_EQ(console()[0]["details"], "no scripted build answer");
  EXPECT_TRUE(notices.contains("AI plugin build failed: no scripted build answer"));
}

// Both sources declare the same plugin id, so the second build replaces the first plugin while the
// history gains a record. The names "  " and "!!!" test the two fallbacks: a blank name is
// recorded as "Generated Plugin", and "!!!" has an empty slug.
TEST_F(BuildFlowTest, TwoBuildsLeaveTwoRecordsAndAReplacedPluginDoesNotCount) {
  authoring->buildAnswers = {pluginSource("gen.same", "First"), pluginSource("gen.same", "Second")};
  auto first = start(fields("Show a card", "  "));
  answerSourceDialog(true);
  // The first build has to end before the second starts, or the counts and the order of the
  // records would not be fixed.
  waitForTask(std::move(first));
  auto second = start(fields("Show another card", "!!!"));
  answerSourceDialog(true);
  waitForTask(std::move(second));

  const Json history = store.pluginData["aiGeneratedPlugins"];
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0]["prompt"], "Show another card");
  EXPECT_EQ(history[1]["prompt"], "Show a card");
  EXPECT_EQ(history[1]["name"], "Generated Plugin");
  // The count is 1 before and after, and an install that adds no plugin is recorded as not
  // installed directly.
  EXPECT_EQ(history[0]["installedDirectly"], false);
  EXPECT_EQ(history[0]["pluginCountBefore"], 1);
  EXPECT_EQ(history[0]["pluginCountAfter"], 1);
  EXPECT_EQ(store.pluginData["lastAiGeneratedPlugin"], history[0]);
  for (const Json& record : history)
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/generated_plugin_\\d+\\.js$"))
                    .match(QString::fromStdString(textOf(record, "path")))
                    .hasMatch());
  ASSERT_EQ(host.installedPlugins().size(), 1u);
  EXPECT_NE(host.findPlugin("gen.same")->mainJs.find("Second"), std::string::npos);
}

}  // namespace
