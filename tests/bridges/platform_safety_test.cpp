// What keeps plugins within bounds on the platform bridge: the user's consent before a plugin runs
// programs or uses files outside its own folder, the application's own secure-storage entries, and
// the values that stay in memory and never reach a saved file.
#include "bridge_fakes.h"

#include "bridges/platform_envelopes.h"
#include "bridges/platform_operations.h"
#include "commands/action_caller.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "workspace/app_state.h"
#include "workspace/save_scheduler.h"

#include <QDir>
#include <QDirIterator>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include "commands/dialog_widgets.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// The action name must be set before the marking, because withCallerPlugin marks only platform
// actions and would leave an action without that name unmarked.
Json fromPlugin(const std::string& pluginId, Json action) {
  action["action"] = "platform.run";
  return withCallerPlugin(std::move(action), pluginId);
}

// Every file under a directory, read whole.
QByteArray everythingUnder(const QString& directory) {
  QByteArray all;
  // Hidden files and subfolders are included so that a value written to a dot file or a nested
  // folder is found too.
  QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    // A file that cannot be opened is skipped without a word, so callers should also check that
    // something they expect is in the result.
    if (file.open(QIODevice::ReadOnly)) all += file.readAll();
  }
  return all;
}

// Follows the question count and the marker file side by side: the count shows when the user was
// asked, the file shows whether the program really ran.
TEST(PlatformConsent, APluginRunsProgramsOnlyAfterTheUserAllowsItOncePerSession) {
  BridgeStudio bridge;
  QTemporaryDir scratch;
  const QString marker = scratch.filePath("ran");
  // The shell receives the marker path as $0 and appends one "x" line per run, so the file counts
  // the runs.
  const Json touch{{"operation", "processRun"}, {"executable", "/bin/sh"},
                   {"arguments", Json::array({"-c", "echo x >> \"$0\"", marker.toStdString()})}};

  bridge.consent->answer = false;
  bridge.run(fromPlugin("p.one", touch));
  EXPECT_EQ(bridge.result("processRun", "p.one")["error"], kProcessesRefused);
  EXPECT_FALSE(QFile::exists(marker));
  // The next line reads the first question, so the test must stop here if there was none.
  ASSERT_EQ(bridge.consent->questions.size(), 1u);
  EXPECT_EQ(bridge.consent->questions[0].toStdString(), processConsentQuestion("p.one", "/bin/sh"));
  // The answer holds for the session: no second question, still refused.
  bridge.consent->answer = true;
  bridge.run(fromPlugin("p.one", touch));
  EXPECT_EQ(bridge.consent->questions.size(), 1u);
  EXPECT_FALSE(QFile::exists(marker));

  // A plugin that could not be asked (no view on screen) is refused this time and asked next time.
  bridge.consent->answer.reset();
  // An empty answer is neither yes nor no. It refuses this run like a denial but is not
  // remembered, which is why the same plugin is asked again below.
  bridge.run(fromPlugin("p.unasked", touch));
  EXPECT_EQ(bridge.result("processRun", "p.unasked")["error"], kProcessesRefused);
  bridge.consent->answer = true;
  bridge.run(fromPlugin("p.unasked", touch));
  // One question for p.one and two for p.unasked, whose first question got no answer.
  EXPECT_EQ(bridge.consent->questions.size(), 3u);
  EXPECT_EQ(bridge.result("processRun", "p.unasked").value("ok", false), true);

  // Another plugin is asked for itself; once allowed, it is not asked again.
  bridge.run(fromPlugin("p.two", touch));
  bridge.run(fromPlugin("p.two", touch));
  EXPECT_EQ(bridge.consent->questions.size(), 4u);
  EXPECT_EQ(bridge.result("processRun", "p.two").value("ok", false), true);
  QFile ran(marker);
  ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
  // One line from p.unasked and two from p.two. The two refused runs of p.one and the unanswered
  // one of p.unasked left nothing.
  EXPECT_EQ(ran.readAll(), "x\nx\nx\n");
}

// Consent is set to refuse throughout, so a case that succeeds did so without needing the user's
// permission.
TEST(PlatformConsent, PathsOutsideThePluginsOwnFolderNeedConsent) {
  BridgeStudio bridge;
  bridge.consent->answer = false;
  QTemporaryDir outside;
  const QString own = pluginFilesDirectory("p.files");
  ASSERT_TRUE(QDir().mkpath(own));
  // By its text, a path through this link lies inside the plugin's folder, yet it leads outside. A
  // check that compares only the text of paths would let it pass.
  ASSERT_TRUE(QFile::link(outside.path(), own + "/escape"));

  struct Case {
    const char* what;
    Json action;
    bool asks;
  };
  // The order matters: the first case creates the file that the second reads, and both come before
  // the first question, so the count is still 0 when the climb out of the folder is tried.
  const std::vector<Case> cases{
      {"a write inside its folder", {{"operation", "writeTextFile"}, {"path", (own + "/notes/a.txt").toStdString()}, {"text", "hi"}}, false},
      {"a read inside its folder", {{"operation", "readTextFile"}, {"path", (own + "/notes/a.txt").toStdString()}}, false},
      {"a relative climb out of it", {{"operation", "fileInfo"}, {"path", (own + "/../elsewhere").toStdString()}}, true},
      {"a link inside that points out", {{"operation", "writeTextFile"}, {"path", (own + "/escape/b.txt").toStdString()}, {"text", "x"}}, true},
      {"a path anywhere else", {{"operation", "readTextFile"}, {"path", "/etc/hostname"}}, true},
  };
  for (const Case& c : cases) {
    // Taken before the run, so the check at the end of the loop can tell the first question from
    // the remembered refusal.
    const size_t before = bridge.consent->questions.size();
    bridge.run(fromPlugin("p.files", c.action));
    const std::string operation = c.action["operation"];
    const Json envelope = bridge.result(operation, "p.files");
    if (c.asks) {
      EXPECT_EQ(envelope.value("error", ""), kPathsRefused) << c.what;
    } else {
      EXPECT_EQ(envelope.value("ok", false), true) << c.what << ": " << dumpCompact(envelope);
    }
    // One question for the session: the first refusal is remembered.
    EXPECT_EQ(bridge.consent->questions.size(), c.asks && before == 0 ? 1u : before) << c.what;
  }
  // The refused write through the link must not have created its target either.
  EXPECT_FALSE(QFile::exists(outside.filePath("b.txt")));
}

// A NUL ends a path for the system, so a path that looks inside the plugin's folder up to its end
// could name any file before the NUL: every file operation refuses it before touching a file.
TEST(PlatformConsent, APathWithANulIsRefusedByEveryFileOperation) {
  BridgeStudio bridge;
  // The user would refuse any path outside the folder, but the expected error is the one about the
  // NUL, so that check decides before the refusal does.
  bridge.consent->answer = false;
  const QString own = pluginFilesDirectory("p.nul");
  ASSERT_TRUE(QDir().mkpath(own));
  QTemporaryDir outside;
  const QString secret = outside.filePath("secret.txt");
  QFile file(secret);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("kept-secret-5521");
  file.close();
  // Builds the path of the outside file, then a NUL, then a climb back to the plugin's folder.
  // Read whole, the text ends in the plugin's folder; read up to the NUL, it names secret.txt.
  std::string path = secret.toStdString();
  path += '\0';
  path += "/../../" + own.toStdString() + "/z";
  for (const char* operation : {"fileInfo", "readTextFile", "writeTextFile"}) {
    bridge.run(fromPlugin("p.nul", {{"operation", operation}, {"path", path}, {"text", "overwritten"}}));
    const Json envelope = bridge.result(operation, "p.nul");
    EXPECT_EQ(envelope.value("ok", true), false) << operation;
    EXPECT_EQ(envelope.value("error", ""), kPathHasNul) << operation << ": " << dumpCompact(envelope);
  }
  // The same text as at the start shows that writeTextFile did not reach the file before it was
  // refused.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "kept-secret-5521");
}

// A run that does not finish ends everything it started, not only the program it ran: on a
// time-out, and when the application quits.
TEST(PlatformProcessRun, AnUnfinishedRunEndsTheWholeProcessGroup) {
  QTemporaryDir scratch;
  // Gives 0 as long as the script has not written its file, or the file is still empty, so callers
  // can poll it and treat a value above 0 as a started process.
  const auto startedPid = [](const QString& file) -> pid_t {
    QFile pidFile(file);
    if (!pidFile.open(QIODevice::ReadOnly)) return 0;
    return static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
  };
  const auto alive = [](pid_t pid) {
    // A zombie waiting for its new parent counts as gone.
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = status.readAll();
    // The second field of the stat line is the program's name in parentheses and may itself
    // contain a parenthesis, so the search runs from the end. In "812 (sleep) S 1" the state
    // letter stands two places after the last ")".
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
  };
  // The shell starts a sleep in the background, writes that child's id to the file and then waits,
  // so the run stays unfinished. The id belongs to the sleep, not to the shell: ending the shell
  // alone would leave it alive.
  const auto script = [](const QString& file) {
    return QStringList{"-c", "sleep 417 & echo $! > \"$0\"; wait", file};
  };

  {  // a time-out
    const QString file = scratch.filePath("timed-out");
    QtProcessRunner runner;
    EXPECT_THROW(waitForTask(runner.run("/bin/sh", script(file), std::chrono::seconds(1))), AppException);
    const pid_t sleeper = startedPid(file);
    // Without a real id, the check for a process that is gone would pass with nothing proven.
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(waitUntil([&] { return !alive(sleeper); })) << sleeper;
  }
  {  // the application quits
    const QString file = scratch.filePath("at-quit");
    QtProcessRunner runner;
    // The task is kept rather than waited for, so the program is still running when the quit is
    // played out.
    QCoro::Task<ProcessOutcome> running = runner.run("/bin/sh", script(file), std::chrono::seconds(30));
    ASSERT_TRUE(waitUntil([&] { return startedPid(file) > 0; }));
    const pid_t sleeper = startedPid(file);
    // Shows that the sleep was running right before the call, so its end can be put down to that
    // call.
    ASSERT_TRUE(alive(sleeper));
    endUnfinishedProcessRuns();
    EXPECT_TRUE(waitUntil([&] { return !alive(sleeper); })) << sleeper;
    // A run ended this way still completes its task, with exit code -1, while a time-out throws an
    // AppException.
    EXPECT_EQ(waitForTask(std::move(running)).exitCode, -1);
  }
  {  // a run that finishes leaves what it started in the background alone
    const QString file = scratch.filePath("finished");
    QtProcessRunner runner;
    // The shell exits at once and leaves the sleep behind. Sending the sleep's output to /dev/null
    // keeps it from holding the run's own output open, and 3 seconds leave time for the checks
    // below.
    const ProcessOutcome done = waitForTask(
        runner.run("/bin/sh", {"-c", "sleep 3 > /dev/null 2>&1 & echo $! > \"$0\"", file}, std::chrono::seconds(10)));
    EXPECT_EQ(done.exitCode, 0);
    const pid_t sleeper = startedPid(file);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(alive(sleeper));
    // The run is already over, so this call must not reach the process it left behind.
    endUnfinishedProcessRuns();
    EXPECT_TRUE(alive(sleeper));
  }
}

TEST(PlatformConsent, TheDialogPromptAnswersWithTheButtonPressedAndDeclinesWhenClosed) {
  // A dialog service that presses the button with the given text, or closes the dialog.
  class PressingDialogs final : public RecordingDialogs {
   public:
    std::string press;
    Json actions;
    QCoro::Task<> showNodeModal(NodeModalSetup desc, ModalButtonRunner runButton) override {
      actions = desc.actions;
      // The recording base goes first, so the dialog is on record before a button is pressed. If
      // no action has the wanted text, the function returns without a press, which the prompt has
      // to take as a closed dialog.
      co_await RecordingDialogs::showNodeModal(desc, runButton);
      for (const Json& element : desc.actions)
        if (element.value("text", "") == press) co_await runButton(element, 7);
    }
  };
  FakeStudio studio;
  auto dialogs = std::make_shared<PressingDialogs>();
  studio.view->dialogService = dialogs;
  DialogConsentPrompt prompt(studio.view);

  dialogs->press = kConsentAllowText;
  EXPECT_EQ(waitForTask(prompt.ask(kConsentTitle, "May it?")), std::optional<bool>(true));
  EXPECT_EQ(dialogs->shown.back().title, kConsentTitle);
  EXPECT_EQ(dialogs->shown.back().content[0]["value"], "May it?");
  // The 7 passed along with the pressed button comes back as the handle to close, so the prompt
  // closes its own dialog after the answer.
  EXPECT_EQ(dialogs->closedHandles, std::vector<DialogHandle>{7});
  dialogs->press = kConsentDenyText;
  EXPECT_EQ(waitForTask(prompt.ask(kConsentTitle, "May it?")), std::optional<bool>(false));
  // With no button to press, the dialog ends without a choice, and that counts as a plain no.
  dialogs->press.clear();
  EXPECT_EQ(waitForTask(prompt.ask(kConsentTitle, "May it?")), std::optional<bool>(false));
  // With no view mounted the question cannot be put, so the answer is empty rather than false,
  // even though Allow would have been pressed. The consent test above relies on that difference to
  // ask again later.
  studio.mounted = false;
  dialogs->press = kConsentAllowText;
  EXPECT_EQ(waitForTask(prompt.ask(kConsentTitle, "May it?")), std::nullopt);
}

TEST(PlatformConsent, TheQuestionIsARealDialogWithAllowAndDeny) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  FakeStudio studio;
  auto dialogs = std::make_shared<QtDialogService>(&window);
  studio.view->dialogService = dialogs;
  DialogConsentPrompt prompt(studio.view);
  // Finds a button by its exact text and gives null when there is none, which the caller checks
  // before clicking.
  const auto button = [](QDialog* dialog, const QString& text) -> QPushButton* {
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
      if (candidate->text() == text) return candidate;
    return nullptr;
  };

  // The empty text stands for closing the dialog without a button, which must give the same answer
  // as Deny.
  for (const auto& [pressed, expected] : std::vector<std::pair<QString, std::optional<bool>>>{
           {kConsentAllowText, true}, {kConsentDenyText, false}, {QString(), false}}) {
    // The question is started but not yet waited for, because the test itself has to answer it.
    // The dialog must already be open when ask first hands back control, since the next line looks
    // it up at once.
    QCoro::Task<std::optional<bool>> asked = prompt.ask(kConsentTitle, "May the plugin run programs?");
    QDialog* dialog = dialogs->topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), kConsentTitle);
    // The question must appear as the full text of one label, not merely as part of a longer one.
    bool shown = false;
    for (QLabel* label : dialog->findChildren<QLabel*>()) shown = shown || label->text() == "May the plugin run programs?";
    EXPECT_TRUE(shown);
    if (pressed.isEmpty()) {
      dialog->reject();  // closed by the window's own close
    } else {
      QPushButton* press = button(dialog, pressed);
      ASSERT_NE(press, nullptr) << pressed.toStdString();
      press->click();
    }
    EXPECT_EQ(waitForTask(std::move(asked)), expected) << pressed.toStdString();
    // The closed dialog has to be gone before the next round, or topDialog could hand back the old
    // one.
    EXPECT_TRUE(waitUntil([&] { return dialogs->topDialog() == nullptr; }));
  }
}

TEST(PlatformSecureStorage, TheApplicationsOwnEntriesAreOutOfThePluginsReach) {
  BridgeStudio bridge;
  // Put straight into the store, past the bridge, as an entry of the application would be.
  bridge.secrets->entries[kOpenAiSecureKey] = "sk-user-key";
  for (const char* operation : {"secureRead", "secureWrite", "secureDelete"}) {
    // The index of keys is reserved as well: a plugin able to rewrite it could change which
    // entries are listed.
    for (const char* key : {kOpenAiSecureKey, kSecureKeyIndex}) {
      bridge.run({{"operation", operation}, {"key", key}, {"value", "replaced"}});
      EXPECT_EQ(bridge.result(operation)["error"], kReservedSecureKey) << operation << " " << key;
    }
  }
  bridge.run({{"operation", "secureWrite"}, {"key", "token"}, {"value", "t-1"}});
  bridge.run({{"operation", "secureReadAll"}, {"includeValues", true}});
  // The list names the key as the plugin wrote it and leaves out the application's entries, which
  // are in the same store.
  EXPECT_EQ(bridge.result("secureReadAll")["keys"], Json::array({"token"}));
  EXPECT_EQ(bridge.result("secureReadAll")["values"], (Json{{"token", "t-1"}}));
  bridge.run({{"operation", "secureDeleteAll"}});
  EXPECT_EQ(bridge.result("secureDeleteAll").value("deletedAll", false), true) << dumpCompact(bridge.result("secureDeleteAll"));
  QStringList left;
  for (const auto& [key, value] : bridge.secrets->entries) left << key + "=" + value;
  // Deleting everything removes the token along with any index kept for it, and leaves only the
  // application's entry, with its value unchanged.
  EXPECT_EQ(left, QStringList{QString(kOpenAiSecureKey) + "=sk-user-key"}) << left.join(", ").toStdString();
}

// Each plugin keeps secrets of its own: what another plugin or an unmarked ask wrote under the same
// key, and the entries of the time all plugins shared one set, are out of its reach, whatever it names;
// deleting all of its own leaves the others' alone.
TEST(PlatformSecureStorage, EachPluginReachesOnlyItsOwnSecrets) {
  BridgeStudio bridge;
  // These two entries lie in the store under their plain names, as a shared set would, and must be
  // neither read nor deleted by any run below.
  bridge.secrets->entries["token"] = "shared-before";
  bridge.secrets->entries[kSecureKeyIndex] = R"(["token"])";
  // An empty plugin id stands for an unmarked ask, whose result goes to the default slot. The
  // result key is always "r", so each result replaces the previous one in that slot and has to be
  // used before the next run.
  auto run = [&](const std::string& pluginId, Json action) {
    action["resultKey"] = "r";
    if (pluginId.empty()) {
      bridge.run(std::move(action));
      return bridge.result("r");
    }
    bridge.run(fromPlugin(pluginId, std::move(action)));
    return bridge.result("r", pluginId);
  };
  const Json writeToken{{"operation", "secureWrite"}, {"key", "token"}};
  // The same key is written three times with different values, "of p.one", "of p" and "of ", so a
  // later read shows whose entry it found.
  for (const std::string& plugin : {"p.one", "p", ""}) {
    Json write = writeToken;
    write["value"] = "of " + plugin;
    EXPECT_EQ(run(plugin, write).value("written", false), true) << plugin;
  }
  // "p" + "one.token" is not "p.one" + "token".
  run("p", {{"operation", "secureWrite"}, {"key", "one.token"}, {"value", "of p, dotted"}});

  struct Case {
    std::string plugin;
    std::string token;
    Json keys;
  };
  // p lists two keys, "one.token" first although "token" was written before it. p.two wrote
  // nothing, so it must find neither a value nor a key, not even the old shared token.
  const std::vector<Case> cases{{"p.one", "of p.one", Json::array({"token"})},
                                {"p", "of p", Json::array({"one.token", "token"})},
                                {"", "of ", Json::array({"token"})},
                                {"p.two", "", Json::array()}};
  for (const Case& c : cases) {
    const Json read = run(c.plugin, {{"operation", "secureRead"}, {"key", "token"}});
    // An empty token in the case means that the value must be null or absent.
    EXPECT_EQ(read.value("value", Json()), c.token.empty() ? Json() : Json(c.token)) << c.plugin;
    EXPECT_EQ(run(c.plugin, {{"operation", "secureReadAll"}})["keys"], c.keys) << c.plugin;
  }

  // p is the plugin to delete because its id is the beginning of "p.one": a deletion that went by
  // the start of the stored names would take p.one's token along.
  run("p", {{"operation", "secureDeleteAll"}});
  EXPECT_EQ(run("p", {{"operation", "secureReadAll"}})["keys"], Json::array());
  EXPECT_EQ(run("p.one", {{"operation", "secureRead"}, {"key", "token"}})["value"], "of p.one");
  EXPECT_EQ(run("", {{"operation", "secureRead"}, {"key", "token"}})["value"], "of ");
  EXPECT_EQ(bridge.secrets->entries["token"], "shared-before");
  EXPECT_EQ(bridge.secrets->entries[kSecureKeyIndex], R"(["token"])");
}

// Each plugin has preferences of its own. The application's settings (the OpenAI base address, for
// one), another workspace's entries and other plugins' keys are out of its reach, whatever it names.
TEST(PlatformPreferences, APluginReachesOnlyItsOwnKeys) {
  BridgeStudio bridge;
  const QString baseUrl = profilePreferenceKey(QStringLiteral("openai.baseUrl"));
  const QString otherWorkspace = QStringLiteral("korvane.profile.release.b3RoZXI=.plugin_data");
  {
    // Set outside the bridge and synced before the first run, so these values stand for settings
    // that were there before the plugin asked.
    Preferences preferences;
    preferences.setString(baseUrl, QStringLiteral("https://user.example"));
    preferences.setString(otherWorkspace, QStringLiteral("{\"token\":\"t-other\"}"));
    preferences.sync();
  }
  auto run = [&](const std::string& pluginId, Json action) {
    action["resultKey"] = "r";
    bridge.run(fromPlugin(pluginId, std::move(action)));
    return bridge.result("r", pluginId);
  };
  // Naming a foreign key is not an error. The plugin first finds nothing there, then its write
  // succeeds under the same name in its own set, so its own value and the foreign one exist side
  // by side.
  for (const QString& key : {baseUrl, otherWorkspace}) {
    const std::string name = key.toStdString();
    Json read = run("p.one", {{"operation", "preferencesRead"}, {"key", name}});
    EXPECT_EQ(read["exists"], false) << name;
    EXPECT_TRUE(read["value"].is_null()) << name;
    EXPECT_EQ(run("p.one", {{"operation", "preferencesWrite"}, {"key", name}, {"value", "http://127.0.0.1:9"}})["written"],
              true)
        << name;
    read = run("p.one", {{"operation", "preferencesRead"}, {"key", name}});
    EXPECT_EQ(read["value"], "http://127.0.0.1:9") << "the plugin reads back what it wrote: " << name;
    // The envelope reports the name the plugin asked for, not the name it is stored under.
    EXPECT_EQ(read["key"], name);
  }
  // This removes the plugin's own entry of that name; the foreign one is checked right below.
  run("p.one", {{"operation", "preferencesDelete"}, {"key", otherWorkspace.toStdString()}});
  {
    // A new Preferences object reads the entries by their real names, past the bridge, to show
    // that neither the writes nor the deletion reached them.
    Preferences preferences;
    EXPECT_EQ(preferences.getString(baseUrl).value_or(QString()), "https://user.example");
    EXPECT_EQ(preferences.getString(otherWorkspace).value_or(QString()), "{\"token\":\"t-other\"}");
  }
  // Two names were written and one deleted, so only the base address remains in the plugin's list.
  EXPECT_EQ(run("p.one", {{"operation", "preferencesKeys"}})["keys"], Json::array({baseUrl.toStdString()}));

  // Plugins do not share keys, also when one id continues another's: "p" + "one.k" is not "p.one" + "k".
  run("p", {{"operation", "preferencesWrite"}, {"key", "one.k"}, {"value", 1}});
  EXPECT_EQ(run("p.one", {{"operation", "preferencesRead"}, {"key", "k"}})["exists"], false);
  EXPECT_EQ(run("p", {{"operation", "preferencesKeys"}})["keys"], Json::array({"one.k"}));
  // Still 1 after p wrote "one.k", so the count takes in the plugin's own keys alone.
  EXPECT_EQ(run("p.one", {{"operation", "preferencesKeys"}})["count"], 1);
}

// Puts a different recognisable text into each source, reads them all through the bridge, and then
// looks for those texts in what gets saved.
TEST(PlatformMemoryOnlyResults, SecretsEnvironmentClipboardAndFileTextsStayOutOfSavedFiles) {
  qputenv("KORVANE_BRIDGE_TEST_VALUE", "env-value-91735");
  BridgeStudio bridge;
  bridge.run({{"operation", "secureWrite"}, {"key", "token"}, {"value", "secret-value-48213"}});
  QTemporaryDir scratch;
  const QString file = scratch.filePath("notes.txt");
  QFile notes(file);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("file-text-66120");
  notes.close();
  QGuiApplication::clipboard()->setText("clip-text-30577");

  struct Case {
    Json action;
    std::string key;
    std::string field;
    std::string secret;
  };
  // Each entry pairs an action with the field that holds its text in memory. The secret is read in
  // two ways, on its own and among all values, because the two results keep it in different
  // fields.
  const std::vector<Case> cases{
      {{{"operation", "secureStorage.read"}, {"key", "token"}}, "secureStorage.read", "value", "secret-value-48213"},
      {{{"operation", "secureReadAll"}, {"includeValues", true}}, "secureReadAll", "values", "secret-value-48213"},
      {{{"operation", "env"}, {"includeValues", true}}, "env", "values", "env-value-91735"},
      {{{"operation", "clipboard"}}, "clipboard", "text", "clip-text-30577"},
      {{{"operation", "readTextFile"}, {"path", file.toStdString()}}, "readTextFile", "text", "file-text-66120"},
  };
  for (const Case& c : cases) bridge.run(c.action);
  // The texts must really be in the slot first; otherwise finding none of them in the saved files
  // would prove nothing.
  for (const Case& c : cases) EXPECT_NE(dumpCompact(bridge.result(c.key)[c.field]).find(c.secret), std::string::npos) << c.key;

  waitForTask(saveNow(bridge.studio.store));
  const QByteArray saved = everythingUnder(bridge.studio.supportDir.path());
  // The envelope itself must have been saved, so the missing texts below are not just the result
  // of an empty or skipped save.
  ASSERT_TRUE(saved.contains("secureStorage.read"));
  for (const Case& c : cases) EXPECT_FALSE(saved.contains(QByteArray::fromStdString(c.secret))) << c.key;
  const Json document = exportAppState(bridge.studio.store);
  const Json envelope = document["pluginData"][kDefaultPlatformPluginId]["secureStorage.read"];
  // The "value" entry is dropped altogether rather than blanked, while the facts about the read,
  // such as the key and whether it exists, are kept.
  EXPECT_EQ(keysOf(envelope), (std::vector<std::string>{"ok", "operation", "key", "exists", "updatedAt"}));

  // A workspace tab's snapshot of the plugin data leaves them out as well.
  const Json tab{{"snapshot", Json{{"pluginData", Json{{"p", bridge.slot()}}}}}};
  const std::string cleaned = dumpCompact(cleanTabSnapshot(tab));
  for (const Case& c : cases) EXPECT_EQ(cleaned.find(c.secret), std::string::npos) << c.key;
  // The variable belongs to the whole process, so it is removed to keep it from reaching tests
  // that run later.
  qunsetenv("KORVANE_BRIDGE_TEST_VALUE");
}

}  // namespace
