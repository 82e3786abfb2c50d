// The assistant end to end: the builder's widgets, the real key store operations (on an in-memory
// secure store), the real prompts, answer checks and validation in a scratch plugin host, against a
// fake OpenAI server; the generated plugin is confirmed, installed and shown, and repaired.
#include "ai/build_instructions.h"
#include "ai/generated_source_dialog.h"
#include "ai/openai_key.h"
#include "ai/plugin_build_flow.h"
#include "ai/plugin_builder_card.h"
#include "ai/plugin_builder_panel.h"
#include "ai/plugin_builder_text.h"
#include "ai/plugin_repair.h"
#include "bridges/platform_facilities.h"
#include "commands/dialog_widgets.h"
#include "commands/studio_action_wiring.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_install_service.h"
#include "renderer/accordion_state.h"
#include "support/failure_text.h"
#include "support/fake_openai_server.h"
#include "support/memory_secure_store.h"
#include "support/wait_task.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_load.h"

#include "ai_studio_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <map>

using namespace korvane;
using namespace korvane::test;

namespace {

// The user document of a Responses request the server received.
Json userDocument(const FakeOpenAiServer& server, int index) {
  const Json request = server.requestJson(index);
  const Json* input = find(request, "input");
  if (!input || !input->is_array() || input->size() < 2) return Json();
  return parseJson(textOf((*input)[1], "content")).value_or(Json());
}

class AssistantEndToEndTest : public AiStudioTest {
 protected:
  void SetUp() override {
    AiStudioTest::SetUp();
    setPluginAuthoring(realPluginAuthoring());
    setOpenAiKeyStore(keys);
    store.pluginData = Json::object();
    ASSERT_NO_FATAL_FAILURE(makeView(Json{{"type", "pluginList"}, {"id", "plugins"}}));
    setAccordionExpanded(view->state(), "pluginsAccordion", true);
    setAccordionExpanded(view->state(), "installedPluginsAccordion", true);
    view->state().aiBuilderOpen = true;
    view->rebuildNow();
    card = widget<PluginBuilderCard>("pluginBuilderCard");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->panel(), nullptr);
  }
  void TearDown() override {
    setOpenAiKeyStore(nullptr);
    AiStudioTest::TearDown();
  }

  // Types the description and key into the builder and presses "Build and Load Plugin".
  void pressBuild(const QString& description) {
    PluginBuilderPanel* panel = card->panel();
    panel->nameField()->clear();
    QTest::keyClicks(panel->nameField(), "Auth Card");
    panel->placementField()->clear();
    QTest::keyClicks(panel->placementField(), "main");
    QTest::keyClicks(panel->descriptionField(), description);
    QTest::keyClicks(panel->apiKeyField(), "sk-e2e");
    panel->buildButton()->click();
  }
  bool noticedClosingMessages(const QString& text) {
    auto dialogs = std::dynamic_pointer_cast<QtDialogService>(studioServicesOf(view->state())->view->dialogs());
    return waitUntil([&] {
      if (dialogs && dialogs->topDialog()) dialogs->closeTopDialog();
      return notices.contains(text);
    }, 20000);
  }

  std::shared_ptr<MemorySecureStore> keys = std::make_shared<MemorySecureStore>();
  FakeOpenAiServer server;
  PluginBuilderCard* card = nullptr;
};

TEST_F(AssistantEndToEndTest, AConfirmedPluginIsInstalledShownAndRepaired) {
  const std::string source = pluginSource("gen.e2e", "End To End Card", "first", "mainPanel");
  server.enqueueOutputText(source);
  ASSERT_NO_FATAL_FAILURE(pressBuild("Show a card with a title"));
  auto* dialog = waitForDialog<GeneratedSourceDialog>(view, 20000);
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->sourceView()->toPlainText().indexOf("End To End Card"), -1);
  dialog->installButton()->click();
  ASSERT_TRUE(noticedClosingMessages("Generated plugin loaded: Auth Card"));

  // One build request, with the key; the key went into the secure store.
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer sk-e2e");
  EXPECT_EQ(userDocument(server, 0)["placementId"], "mainPanel");
  EXPECT_EQ(keys->entries[QString::fromLatin1(kOpenAiKeyName)], "sk-e2e");

  // Installed, recorded, summarised on the card, and its own card drawn by the studio.
  ASSERT_NE(host.findPlugin("gen.e2e"), nullptr);
  const Json record = store.pluginData["lastAiGeneratedPlugin"];
  const QString path = QString::fromStdString(textOf(record, "path"));
  EXPECT_TRUE(path.startsWith(generatedPluginsDirectory() + "/auth_card_"));
  ASSERT_TRUE(waitUntil([&] { return card->summary() != nullptr; }));
  EXPECT_EQ(card->repairButton()->text(), "Repair runtime error with AI");
  StudioView appView(&store, &host, StudioViewRole::main, &window);
  appView.resize(1380, 900);
  appView.setRoot(host.appDefinition().value("layout", Json::object()));
  appView.rebuildNow();
  EXPECT_TRUE(waitUntil([&] {
    for (QLabel* label : appView.findChildren<QLabel*>())
      if (label->text() == "End To End Card") return true;
    return false;
  }));

  // A record pointing outside the generated plugins is refused without a request.
  const QString outside = support.file("outside.js");
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("module.exports = { keep: true };");
  }
  store.setPluginDataEntry("lastAiGeneratedPlugin", Json{{"path", outside.toStdString()}});
  view->rebuildNow();
  ASSERT_TRUE(waitUntil([&] { return card->repairButton() != nullptr; }));
  card->repairButton()->click();
  ASSERT_TRUE(noticed(kRepairFileOutsideFolder));
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(readTextFile(outside), "module.exports = { keep: true };");

  // The real record repairs: the answer is validated, shown, confirmed, written and reinstalled.
  store.setPluginDataEntry("lastAiGeneratedPlugin", Json{{"path", path.toStdString()}});
  store.setPluginDataEntry("lastPluginRuntimeError", Json{{"message", "boom"}});
  const std::string repaired = pluginSource("gen.e2e", "Repaired Card", "second", "mainPanel");
  server.enqueueOutputText(repaired);
  view->rebuildNow();
  ASSERT_TRUE(waitUntil([&] { return card->repairButton() != nullptr; }));
  card->repairButton()->click();
  dialog = waitForDialog<GeneratedSourceDialog>(view, 20000);
  ASSERT_NE(dialog, nullptr);
  dialog->installButton()->click();
  ASSERT_TRUE(noticedClosingMessages("Repaired plugin: Auth Card"));
  ASSERT_EQ(server.requestCount(), 2);
  const Json repairDocument = userDocument(server, 1);
  EXPECT_EQ(repairDocument["task"], "Repair this plugin. Return the full corrected file, not a patch.");
  EXPECT_TRUE(repairDocument["userReportedIssue"].is_null());
  EXPECT_NE(readTextFile(path).indexOf("Repaired Card"), -1);
  EXPECT_NE(host.findPlugin("gen.e2e")->mainJs.find("Repaired Card"), std::string::npos);
  EXPECT_TRUE(store.pluginData["lastPluginRuntimeError"].is_null());
}

// A generated card whose button's command throws `failure` (or, without one, only refreshes).
std::string cardWithButton(const std::string& title, const std::string& failure) {
  const std::string body = failure.empty() ? "return { __action: \"refresh\" };" : "throw new Error(\"" + failure + "\");";
  return "module.exports = {\n  manifest: { id: \"gen.boom\", name: \"" + title + "\", version: \"1.0.0\" },\n" +
         "  transformApp(app, api) {\n    api.ui.append(app, \"mainPanel\", { type: \"card\", id: \"genBoomCard\", children: [\n" +
         "      { type: \"text\", value: \"" + title + "\" },\n" +
         "      { type: \"button\", id: \"genBoomButton\", text: \"Run " + title + "\", command: \"gen.boom.run\" }] });\n" +
         "    return app;\n  },\n  commands: { \"gen.boom.run\": function (ctx) { " + body + " } }\n};\n";
}

// A built plugin fails when its button is pressed, is repaired from its card with that failure, and
// after a restart (a fresh store and plugin host on the same support directory) the history, the
// console and the repaired plugin are back, while the key lives only in the keyring.
TEST_F(AssistantEndToEndTest, ARuntimeFailureIsRepairedAndEverythingButTheKeySurvivesARestart) {
  server.enqueueOutputText(cardWithButton("Boom Card", "boom at runtime"));
  ASSERT_NO_FATAL_FAILURE(pressBuild("Show a card with a button"));
  auto* dialog = waitForDialog<GeneratedSourceDialog>(view, 20000);
  ASSERT_NE(dialog, nullptr);
  dialog->installButton()->click();
  ASSERT_TRUE(noticedClosingMessages("Generated plugin loaded: Auth Card"));

  // The plugin's own button fails at runtime; the failure is recorded for the repair.
  {
    StudioView appView(&store, &host, StudioViewRole::main, &window);
    appView.resize(1380, 900);
    appView.setRoot(host.appDefinition().value("layout", Json::object()));
    appView.rebuildNow();
    // A drawn button is a push button holding a label with its text.
    QAbstractButton* run = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (QLabel* label : appView.findChildren<QLabel*>())
        if (label->text() == "Run Boom Card") run = qobject_cast<QPushButton*>(label->parentWidget());
      return run != nullptr;
    }));
    run->click();
    ASSERT_TRUE(waitUntil([&] {
      return textOf(store.readPluginDataMap("lastPluginRuntimeError"), "message").find("boom at runtime") != std::string::npos;
    }));
  }

  // Repaired from the card: the model sees the real failure, the fixed plugin replaces the broken one.
  server.enqueueOutputText(cardWithButton("Fixed Card", ""));
  view->rebuildNow();
  ASSERT_TRUE(waitUntil([&] { return card->repairButton() != nullptr; }));
  card->repairButton()->click();
  dialog = waitForDialog<GeneratedSourceDialog>(view, 20000);
  ASSERT_NE(dialog, nullptr);
  dialog->installButton()->click();
  ASSERT_TRUE(noticedClosingMessages("Repaired plugin: Auth Card"));
  ASSERT_EQ(server.requestCount(), 2);
  EXPECT_NE(textOf(userDocument(server, 1)["runtimeError"], "message").find("boom at runtime"), std::string::npos);
  EXPECT_TRUE(store.pluginData["lastPluginRuntimeError"].is_null());
  ASSERT_NE(host.findPlugin("gen.boom"), nullptr);
  EXPECT_NE(host.findPlugin("gen.boom")->mainJs.find("Fixed Card"), std::string::npos);
  const Json history = store.pluginData["aiGeneratedPlugins"];
  const Json console = store.pluginData["aiPluginConsole"];
  waitForTask(saveNow(store));

  // Restart.
  WorkspaceStore fresh;
  waitForTask(loadWorkspaceState(fresh));
  EXPECT_EQ(fresh.pluginData["aiGeneratedPlugins"], history);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(fresh.pluginData["lastAiGeneratedPlugin"], history[0]);
  EXPECT_EQ(fresh.pluginData["aiPluginConsole"], console);
  EXPECT_FALSE(fresh.pluginData.contains("openAiApiKey"));
  EXPECT_TRUE(fresh.pluginData["lastPluginRuntimeError"].is_null());
  PluginHost freshHost(fresh);
  waitForTask(freshHost.loadPlugins());
  ASSERT_NE(freshHost.findPlugin("gen.boom"), nullptr);
  EXPECT_NE(freshHost.findPlugin("gen.boom")->mainJs.find("Fixed Card"), std::string::npos);
  freshHost.disposePluginHost();

  // The key: in the keyring, resolved from it, and in no file of the support directory.
  EXPECT_EQ(waitForTask(resolveOpenAiKey(&fresh)), "sk-e2e");
  for (QDirIterator files(support.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << files.filePath().toStdString();
    EXPECT_EQ(file.readAll().indexOf("sk-e2e"), -1) << files.filePath().toStdString();
  }
}

TEST_F(AssistantEndToEndTest, AFirstStartKeepsTheDefaultInstructionsInTheUserFile) {
  const QString file = support.file("ai_plugin_build_instructions.md");
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(file) && store.pluginData.contains("aiPluginBuildInstructionsPath"); }));
  EXPECT_EQ(readTextFile(file).toStdString(), defaultBuildInstructions());
  EXPECT_EQ(QFileInfo(QString::fromStdString(textOf(store.pluginData, "aiPluginBuildInstructionsPath"))).canonicalFilePath(),
            QFileInfo(file).canonicalFilePath());
  EXPECT_EQ(card->panel()->instructionsSummary()->fullText(),
            "Current AI pre-request text: " + summarizeBuildInstructions(QString::fromStdString(defaultBuildInstructions())));
}

TEST_F(AssistantEndToEndTest, AnAnswerThatNeverValidatesGetsTwoRepairRequestsAndNothingInstalls) {
  for (int i = 0; i < 3; ++i) server.enqueueOutputText("module.exports = { nothing: " + std::to_string(i) + " };");
  ASSERT_NO_FATAL_FAILURE(pressBuild("Show a card"));
  ASSERT_TRUE(waitUntil([&] {
    for (const QString& notice : notices)
      if (notice.startsWith("AI plugin build failed: Exception: Generated plugin failed validation: ")) return true;
    return false;
  }, 30000));
  ASSERT_EQ(server.requestCount(), 3);
  EXPECT_EQ(userDocument(server, 0)["task"], "Create one complete executable JavaScript plugin for this runtime.");
  for (int i : {1, 2}) {
    const Json repair = userDocument(server, i);
    EXPECT_EQ(repair["task"], "Repair this plugin. Return the full corrected file, not a patch.");
    EXPECT_EQ(repair["runtimeError"]["message"], "Generated plugin failed pre-install validation.");
    EXPECT_EQ(repair["userReportedIssue"], "Repair the plugin so it satisfies the inferred validation contract exactly.");
  }
  std::vector<std::string> levels;
  for (const Json& entry : store.pluginData["aiPluginConsole"]) levels.push_back(textOf(entry, "level"));
  EXPECT_EQ(levels, (std::vector<std::string>{"error", "error", "warning", "warning"}));
  EXPECT_EQ(view->findChild<GeneratedSourceDialog*>(), nullptr);
  EXPECT_TRUE(host.installedPlugins().empty());
  EXPECT_TRUE(QDir(generatedPluginsDirectory()).entryList(QStringList{"*.js"}, QDir::Files).isEmpty());
}

}  // namespace

// The answer models usually give: a sentence, the module in a fence, then more prose. The module is
// cut at its closing fence, validates as it is, and installs with one request and no repair.
TEST_F(AssistantEndToEndTest, AnAnswerWithProseAroundItsFenceInstallsWithoutARepair) {
  const std::string module = pluginSource("gen.prose", "Prose Card", "first", "mainPanel");
  server.enqueueOutputText("Here is the plugin you asked for.\n\n```javascript\n" + module +
                           "```\n\nIt adds a card with a title to the main panel. Let me know if you want changes.");
  ASSERT_NO_FATAL_FAILURE(pressBuild("Show a card with a title"));
  auto* dialog = waitForDialog<GeneratedSourceDialog>(view, 20000);
  ASSERT_NE(dialog, nullptr);
  const QString shown = dialog->sourceView()->toPlainText();
  EXPECT_EQ(shown.indexOf("```"), -1) << shown.toStdString();
  EXPECT_EQ(shown.indexOf("Let me know"), -1) << shown.toStdString();
  dialog->installButton()->click();
  ASSERT_TRUE(noticedClosingMessages("Generated plugin loaded: Auth Card"));
  EXPECT_EQ(server.requestCount(), 1) << "no repair was asked for";
  EXPECT_NE(host.findPlugin("gen.prose"), nullptr);
}

// A generated transform that never returns is tried on a scratch worker: while it loops, the user's
// worker answers at once, and its time-out restarts nothing of the user's.
TEST_F(AssistantEndToEndTest, GeneratedCodeNeverRunsOnTheUsersWorkerBeforeItIsConfirmed) {
  CommandWorker& users = CommandWorker::shared();
  const CommandWorkerLimits limits = users.limits();
  CommandWorkerLimits shorter = limits;
  shorter.script = std::chrono::milliseconds(2000);
  users.setLimits(shorter);
  struct Restore {
    CommandWorker& worker;
    CommandWorkerLimits limits;
    ~Restore() { worker.setLimits(limits); }
  } restore{users, limits};
  ASSERT_EQ(waitForTask(evaluateScript(QStringLiteral("'up'"))), QStringLiteral("up"));
  const int generations = users.generationsStarted();
  const qint64 requestsBefore = users.nextRequestId();

  std::string looping = pluginSource("gen.loop", "Loop Card", "first", "mainPanel");
  looping.replace(looping.find("return app;"), 11, "while (true) {}");
  server.enqueueOutputText(looping);
  ASSERT_NO_FATAL_FAILURE(pressBuild("Show a card with a title"));
  ASSERT_TRUE(server.waitForRequests(1, 10000));
  // The generated code is on its way to the scratch worker or looping there by now.
  waitUntil([] { return false; }, 500);
  const qint64 userRequest = users.nextRequestId();
  EXPECT_EQ(userRequest, requestsBefore) << "the generated code ran on the user's worker";
  QElapsedTimer stopwatch;
  stopwatch.start();
  EXPECT_EQ(waitForTask(evaluateScript(QStringLiteral("6 * 7"))), QStringLiteral("42"));
  EXPECT_LT(stopwatch.elapsed(), 1000) << "the user's script waited behind the generated one";

  // The user reads the code and declines it; nothing of it ever reached the user's worker.
  auto* dialog = waitForDialog<GeneratedSourceDialog>(view, 20000);
  ASSERT_NE(dialog, nullptr);
  dialog->cancelButton()->click();
  ASSERT_TRUE(noticedClosingMessages(QString::fromUtf8(kBuildNotConfirmedNotice)));
  EXPECT_EQ(users.generationsStarted(), generations) << "the user's worker was restarted";
  EXPECT_EQ(users.nextRequestId(), userRequest + 1) << "only the user's own script ran there";
  EXPECT_EQ(host.findPlugin("gen.loop"), nullptr);
}
