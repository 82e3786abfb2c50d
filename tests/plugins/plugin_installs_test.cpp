// Installing, updating, deleting and toggling plugins, and the plugin directory scan, with real plugin
// sources run in the real engine and real files in a private directory.
#include "core/error.h"
#include "core/support_directory.h"
#include "plugins/plugin_directory_scan.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "plugins/plugin_source.h"
#include "plugins/plugin_timers.h"
#include "workspace/workspace_store.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvane;

namespace {

// The directory macro must expand to a string literal, because the preprocessor joins it with
// "/plugins/" into one literal at compile time.
QString fixture(const char* name) { return QStringLiteral(KORVANE_FIXTURES_DIR "/plugins/") + QString::fromUtf8(name); }

// A file that cannot be opened reads as "<missing>" instead of ending the test, so a failed
// comparison with real content shows the cause in its output.
std::string readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper; the
// test goes on with the failure recorded. The QFile destructor flushes and closes the file, so its
// bytes are there for the service once this returns.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// Builds a one-line plugin whose single command is the id plus ".run", so source("alpha")
// registers "alpha.run". The extra text is pasted straight after the commands object and so has to
// start with a comma. Nothing is escaped: a quote in the id or name would break the JavaScript.
std::string source(const std::string& id, const std::string& name = "P", const std::string& extra = "") {
  return "module.exports = { manifest: { id: \"" + id + "\", name: \"" + name + "\" }, commands: { \"" + id +
         ".run\": function () { return null; } }" + extra + " };";
}

// Answers with whatever the test last put into files, without suspending. An empty list stands for
// a picker the user cancelled.
class FakePicker : public PluginFilePicker {
 public:
  QStringList files;
  QCoro::Task<QStringList> pickPluginFiles() override { co_return files; }
};

// Declines until a test sets answer. Each question is recorded as "title: message" before the
// answer is given, so tests can check both the exact wording and how often the user was asked.
class FakeConsent : public PluginInstallConsent {
 public:
  bool answer = false;
  QStringList asked;
  QCoro::Task<bool> confirmInstall(QString title, QString message) override {
    asked << title + QStringLiteral(": ") + message;
    co_return answer;
  }
};

// The members are built in the order they are declared and destroyed in reverse, and that order
// matters: the temporary support directory has to be there before the store and host and outlive
// them, the host takes the store by reference, and the service is looked up from the finished
// host. The constructor body runs last, when picker and consent exist.
class PluginInstallsTest : public ::testing::Test {
 protected:
  PluginInstallsTest() {
    installs.setFilePicker(picker);
    installs.setConsent(consent);
  }

  // Keeps the host's own order, so comparisons with it check the position of each plugin as well
  // as its presence.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& p : host.installedPlugins()) out.push_back(p->manifest.id);
    return out;
  }

  // Runs the task to its end and turns the result into a string: "ok", or the text of the
  // AppException. Another exception type is not caught here and fails the test.
  std::string failureOf(QCoro::Task<> task) {
    try {
      test::waitForTask(std::move(task));
      return "ok";
    } catch (const AppException& e) {
      return e.textForm();
    }
  }

  // Goes through installSource, which puts no question to the consent object, so tests can prepare
  // plugins while FakeConsent still declines.
  void install(const std::string& text) { test::waitForTask(installs.installSource(text)); }

  test::TempSupportDir support;
  QTemporaryDir files;
  WorkspaceStore store;
  PluginHost host{store};
  PluginInstallService& installs = pluginInstallsFor(host);
  std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
  std::shared_ptr<FakeConsent> consent = std::make_shared<FakeConsent>();
};

// ---- files that are not plugins ----

TEST_F(PluginInstallsTest, UploadedFilesThatAreNotPluginsAreRefusedAndChangeNothing) {
  // One installed plugin gives the refusals something to disturb: its id, its single command and
  // the bytes of the store file are compared after each case.
  install(source("kept.plugin"));
  const std::string storeBefore = readAll(host.pluginStoreFile());
  const QString huge = files.filePath("twenty_megabytes.js");
  writeFile(huge, QByteArray(20 * 1024 * 1024, 'a'));
  // Opening a FIFO without a writer blocks for good; /dev/zero never ends.
  const QString fifo = files.filePath("fifo.js");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // QFile::link makes a symbolic link here. The name ends in .js, so the extension alone gives no
  // reason to refuse it; the refusal has to come from the kind of file it leads to.
  const QString zeroLink = files.filePath("zero.js");
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));

  // Only the start of each failure is compared, because some messages go on with details, such as
  // those of a syntax error.
  struct Case {
    const char* what;
    QString file;
    std::string failurePrefix;
  };
  const Case cases[] = {
      {"not JavaScript", fixture("upload_not_javascript.js"), std::string("Exception: ") + kInvalidPluginPrefix},
      {"a syntax error", fixture("syntax_error.js"), std::string("Exception: ") + kInvalidPluginPrefix},
      {"no manifest", fixture("upload_no_manifest.js"), std::string("Exception: ") + kNoUsableUpload},
      {"a wrong id", fixture("upload_wrong_id.js"), std::string("Exception: ") + kInvalidPluginId},
      {"20 MB of text", huge, std::string("Exception: ") + kPluginFileTooLarge},
      {"a FIFO", fifo, "Exception: Could not read plugin file " + fifo.toStdString() + ": " + fifo.toStdString() +
                           " is not a regular file."},
      {"a link to /dev/zero", zeroLink, "Exception: Could not read plugin file " + zeroLink.toStdString() + ": " +
                                            zeroLink.toStdString() + " is not a regular file."},
  };
  for (const Case& c : cases) {
    picker->files = {c.file};
    const std::string failure = failureOf(installs.installPluginFromPickedFiles());
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts
    // with"; otherwise it gives npos.
    EXPECT_EQ(failure.rfind(c.failurePrefix, 0), 0u) << c.what << ": " << failure;
    EXPECT_EQ(ids(), std::vector<std::string>{"kept.plugin"}) << c.what;
    EXPECT_EQ(host.commandRegistry().size(), 1u) << c.what;
    EXPECT_EQ(readAll(host.pluginStoreFile()), storeBefore) << c.what;
  }
}

// ---- uploads ----

TEST_F(PluginInstallsTest, UploadCombinations) {
  // The upper-case extension has to count as a JavaScript file just like ".js".
  const QString upperJs = files.filePath("UPPER.JS");
  writeFile(upperJs, QByteArray::fromStdString(source("upper.plugin")));
  const QString manifest = files.filePath("plugin.json");
  // Sets no priority, so the 100 expected further down can only come from the manifest defaults.
  writeFile(manifest, R"({"id": "two.files", "name": "Two Files", "version": "3.0.0"})");
  const QString noVersion = files.filePath("no_version.json");
  writeFile(noVersion, R"({"id": "two.files"})");
  const QString notJson = files.filePath("broken.json");
  writeFile(notJson, "{not json");
  // This source carries no manifest of its own and depends on plugin.json for its id. The closing
  // comment has no effect when run, but it would show up as a difference if the stored text were
  // rewritten.
  const std::string mainText = "module.exports = { commands: { \"two.run\": function () { return 1; } } };\n// as uploaded";
  const QString mainJs = files.filePath("main.js");
  writeFile(mainJs, QByteArray::fromStdString(mainText));
  const QString readme = files.filePath("README.md");
  writeFile(readme, "ignored");

  picker->files = {upperJs};
  EXPECT_EQ(failureOf(installs.installPluginFromPickedFiles()), "ok");
  EXPECT_EQ(ids(), std::vector<std::string>{"upper.plugin"});

  struct Case {
    QStringList picked;
    std::string failure;
  };
  // A manifest without a source, and a manifest with nothing but an id, both count as no usable
  // upload. Text that is not JSON gets its own message, even though a good source was picked with
  // it.
  const Case refused[] = {
      {{manifest}, std::string("Exception: ") + kNoUsableUpload},
      {{noVersion, mainJs}, std::string("Exception: ") + kNoUsableUpload},
      {{notJson, mainJs}, std::string("Exception: ") + kManifestNotJson},
  };
  for (const Case& c : refused) {
    picker->files = c.picked;
    EXPECT_EQ(failureOf(installs.installPluginFromPickedFiles()), c.failure) << c.picked.join(',').toStdString();
    EXPECT_EQ(ids(), std::vector<std::string>{"upper.plugin"});
  }

  // A manifest file and a source file: the manifest's defaults apply, the source is kept as uploaded.
  picker->files = {readme, mainJs, manifest};
  EXPECT_EQ(failureOf(installs.installPluginFromPickedFiles()), "ok");
  // The picked list had the ignored README first and the source before the manifest, so the files
  // are told apart by what they are and not by their position.
  ASSERT_EQ(ids(), (std::vector<std::string>{"upper.plugin", "two.files"}));
  const auto& added = *host.installedPlugins()[1];
  EXPECT_EQ(added.manifest.priority, 100);
  EXPECT_EQ(added.manifest.name, "Two Files");
  EXPECT_EQ(added.mainJs, mainText);
  EXPECT_EQ(host.commandRegistry().at("two.run").pluginId, "two.files");

  picker->files = {};
  EXPECT_EQ(failureOf(installs.installPluginFromPickedFiles()), "ok") << "a cancelled picker does nothing";
}

// ---- installs from a source text ----

TEST_F(PluginInstallsTest, InstallFromSourceReplacesById_LogsItsSteps_AndSavesUnlessAskedNotTo) {
  install(source("same.id", "Old"));
  install(source("other.id"));
  // Set directly on the plugin object, not through the service. The install below has to bring the
  // plugin back enabled although its predecessor was off.
  host.installedPlugins()[0]->enabled = false;

  // Created only after the two preparing installs, so the captured steps belong to the third
  // install alone.
  test::LogCapture log;
  install(source("same.id", "New"));
  // Replacing by id drops the old entry and appends the new one: same.id moves from first place to
  // last. An update through updatePluginSource keeps the place instead.
  EXPECT_EQ(ids(), (std::vector<std::string>{"other.id", "same.id"}));
  EXPECT_TRUE(host.installedPlugins()[1]->enabled) << "installed again means enabled";
  EXPECT_EQ(host.installedPlugins()[1]->manifest.name, "New");
  // The order is part of the check: commands are registered before the plugin is saved, and the
  // rebuild comes last. The byte count is the size of the source text passed in.
  const QStringList expected = {"PLUGIN INSTALL SINGLE START bytes=" + QString::number(source("same.id", "New").size()),
                                "PLUGIN INSTALL PACKAGE PARSED id=same.id",
                                "PLUGIN INSTALL COMMANDS REGISTERED id=same.id", "PLUGIN INSTALL SAVED id=same.id",
                                "PLUGIN INSTALL REBUILT id=same.id"};
  QStringList steps;
  for (const QString& line : log.lines)
    if (line.startsWith("PLUGIN INSTALL")) steps << line;
  EXPECT_EQ(steps, expected);
  EXPECT_NE(readAll(host.pluginStoreFile()).find("\"New\""), std::string::npos);

  const std::string before = readAll(host.pluginStoreFile());
  // With false as second argument the plugin is installed without being saved: the log names the
  // skipped step and the store file stays the same byte for byte.
  test::waitForTask(installs.installSource(source("scratch.id"), false));
  EXPECT_TRUE(log.contains("PLUGIN INSTALL SAVE SKIPPED id=scratch.id"));
  EXPECT_EQ(readAll(host.pluginStoreFile()), before);
}

// ---- installs from a path ----

class PluginPathInstallTest : public PluginInstallsTest {
 protected:
  // Lays out the edge cases for the allowed root. "plugins-sibling" begins with the same
  // characters as "plugins", so a plain comparison of path prefixes would let it in. link.js lies
  // outside the scanned directory but leads to a file inside it.
  PluginPathInstallTest() {
    scanned = files.filePath("plugins");
    QDir().mkpath(scanned);
    QDir().mkpath(files.filePath("plugins-sibling"));
    writeFile(scanned + "/good.js", QByteArray::fromStdString(source("path.good")));
    writeFile(files.filePath("plugins-sibling/good.js"), QByteArray::fromStdString(source("path.sibling")));
    writeFile(scanned + "/broken.js", "module.exports = {,,};");
    writeFile(scanned + "/notes.txt", "text");
    QFile::link(scanned + "/good.js", files.filePath("link.js"));
    // This scan, made as a pick of the user, is what turns the directory into an allowed root;
    // without it the path installs below would be refused.
    test::waitForTask(installs.scanPickedDirectory(Json(scanned.toStdString())));
  }

  // Installs the way a press of the user does: a new plugin goes in without a question, and only a
  // replacement asks.
  Json fromPath(Json mainJs, Json path) { return test::waitForTask(installs.installFromPath(mainJs, path, PathInstallAsk::beforeReplacing)); }
  // Returns a copy with the newest entry first, or an empty array before anything was logged. Call
  // it again after each install to see new entries.
  Json console() const { return store.pluginData.value("aiPluginConsole", Json::array()); }

  QString scanned;
};

TEST_F(PluginPathInstallTest, EveryOutcomeAnswersItsMessageAndConsoleEntry) {
  const std::string good = (scanned + "/good.js").toStdString();
  const std::string sibling = files.filePath("plugins-sibling/good.js").toStdString();
  const std::string missing = (scanned + "/missing.js").toStdString();
  struct Case {
    const char* what;
    Json mainJs;
    Json path;
    std::string message;
    std::string consoleMessage;
  };
  // The cases share one host and run in order, and the checks after the loop rely on that. An
  // empty message means that only the start is compared, since the engine's error text follows it.
  // The inline source case installs although no file exists at its path.
  const Case cases[] = {
      {"no path", nullptr, "  ", kNoPluginPath, kConsoleNoPath},
      {"not a .js", nullptr, (scanned + "/notes.txt").toStdString(), kOnlyJsFromList, kConsoleNotJs},
      {"missing file", nullptr, missing, kPluginFileNotFound + missing, kConsoleMissingFile},
      {"sibling with the same prefix", nullptr, sibling, kOutsideAllowedRoots, kConsoleOutsideRoots},
      {"invalid source", nullptr, (scanned + "/broken.js").toStdString(), "", kConsoleInstallFailed},
      {"link into the scanned directory", nullptr, files.filePath("link.js").toStdString(),
       kInstalledPluginFrom + files.filePath("link.js").toStdString(), kConsoleInstallSucceeded},
      {"inline source, no file", source("inline.id"), missing, kInstalledPluginFrom + missing, kConsoleInstallSucceeded},
  };
  for (const Case& c : cases) {
    const Json answer = fromPath(c.mainJs, c.path);
    EXPECT_EQ(answer["__action"], "showMessage") << c.what;
    EXPECT_EQ(answer["title"], kInstallPluginTitle) << c.what;
    if (c.message.empty())
      EXPECT_EQ(answer["message"].get<std::string>().rfind(kPluginInstallFailed, 0), 0u) << c.what;
    else
      EXPECT_EQ(answer["message"], c.message) << c.what;
    // Each attempt logs the click first and then its outcome, so with the newest entry first the
    // outcome is at 0 and the click at 1.
    ASSERT_GE(console().size(), 2u);
    EXPECT_EQ(console()[0]["message"], c.consoleMessage) << c.what;
    EXPECT_EQ(console()[0]["source"], "pluginInstall");
    EXPECT_EQ(console()[1]["message"], kConsoleInstallClicked) << c.what;
  }
  // Two of the seven cases install something: the link, whose target holds path.good, and the
  // inline source.
  EXPECT_EQ(ids(), (std::vector<std::string>{"path.good", "inline.id"}));
  // Two cases ran after the invalid source and logged two entries each, which take up 0 to 3, so
  // its outcome is at 4.
  const Json failed = console()[4];  // the invalid source's entry, newest first
  EXPECT_EQ(failed["details"]["sourceBytes"], 22);
  EXPECT_EQ(failed["details"]["sourcePreview"], "module.exports = {,,};");
  // The successful install rescanned the file's directory into the plugin data.
  EXPECT_EQ(store.pluginData[kPluginDirectoryScanKey]["count"], 2);
}

TEST_F(PluginPathInstallTest, UnreadableFileAnswersTheRescanMessage) {
  const QString bad = scanned + "/latin1.js";
  // The bytes ff and fe never occur in valid UTF-8, so the file opens normally but cannot be read
  // as text. Everything before them is valid JavaScript, so the failure comes from the decoding.
  writeFile(bad, "module.exports = {}; // \xff\xfe");
  const Json answer = fromPath(nullptr, bad.toStdString());
  EXPECT_EQ(answer["message"].get<std::string>().rfind(std::string(kCouldNotReadPluginFile) + "\n\nPath: " +
                                                           bad.toStdString() + "\n\nError: Exception: ",
                                                       0),
            0u)
      << answer.dump();
  EXPECT_EQ(console()[0]["message"], kConsoleUnreadable);
}

// The allowed root is the directory the user had listed, not what plugin data claims.
TEST_F(PluginPathInstallTest, PluginDataCannotWidenTheAllowedRoots) {
  QTemporaryDir elsewhere;
  writeFile(elsewhere.filePath("evil.js"), QByteArray::fromStdString(source("evil.plugin")));
  // Plugin data now names the other directory as the scanned one, while the user's own scan in the
  // fixture was of a different directory.
  store.pluginData[kPluginDirectoryScanKey] = Json{{"directory", elsewhere.path().toStdString()}, {"files", Json::array()}};
  const Json answer = fromPath(nullptr, elsewhere.filePath("evil.js").toStdString());
  EXPECT_EQ(answer["message"], kOutsideAllowedRoots);
  // The console entry still reports the directory that plugin data claims, although the decision
  // was not based on it.
  EXPECT_EQ(console()[0]["details"]["scanDirectory"], elsewhere.path().toStdString());
  EXPECT_TRUE(ids().empty());
}

TEST_F(PluginPathInstallTest, InstallsThatCommandsStartAskTheUserFirst) {
  const std::string good = (scanned + "/good.js").toStdString();
  consent->answer = false;
  // Unlike fromPath, this call asks even though path.good is new and replaces nothing. A refusal
  // comes back as a message to show, not as an exception.
  Json answer = test::waitForTask(installs.installPluginFromPath(nullptr, good));
  EXPECT_EQ(answer["message"], kPluginInstallCancelled);
  EXPECT_EQ(console()[0]["message"], kConsoleInstallDeclined);
  ASSERT_EQ(consent->asked.size(), 1);
  EXPECT_EQ(consent->asked[0], QString("Install Plugin: ") +
                                    QString(kConfirmPathInstall).arg("P", "path.good", QString::fromStdString(good)) +
                                    kConfirmInstallIt);
  EXPECT_TRUE(ids().empty());

  // installPluginSource yields a value while failureOf takes a task without one, hence the
  // wrapping coroutine. The service is passed as a parameter because parameters are copied into
  // the coroutine's frame, whereas captures stay in the lambda object. Here a refusal is thrown as
  // an exception.
  EXPECT_EQ(failureOf([](PluginInstallService* s) -> QCoro::Task<> {
              co_await s->installPluginSource(source("asked.id", "Asked"));
            }(&installs)),
            std::string("Exception: ") + kInstallDeclined);
  EXPECT_EQ(consent->asked.last(),
            QString("Install Plugin: ") + QString(kConfirmSourceInstall).arg("Asked", "asked.id") + kConfirmInstallIt);
  EXPECT_TRUE(ids().empty());

  consent->answer = true;
  // Once the user agrees, the task yields the id of the installed plugin.
  EXPECT_EQ(test::waitForTask(installs.installPluginSource(source("asked.id", "Asked"))), "asked.id");
  answer = test::waitForTask(installs.installPluginFromPath(nullptr, good));
  EXPECT_EQ(answer["message"], kInstalledPluginFrom + good);
  EXPECT_EQ(ids(), (std::vector<std::string>{"asked.id", "path.good"}));

  // With no consent object set, the question counts as declined, even for a source handed over
  // inline.
  installs.setConsent(nullptr);
  answer = test::waitForTask(installs.installPluginFromPath(source("no.consent"), good));
  EXPECT_EQ(answer["message"], kPluginInstallCancelled) << "without anyone to ask, nothing is installed";
}

// A press of the user on a scanned file installs a new plugin at once, but asks before the file
// replaces an installed one; an install that commands ask for says what it replaces.
TEST_F(PluginPathInstallTest, AnInstallThatReplacesAPluginAsksFirstAndSaysSo) {
  // Uses the id that good.js also declares but a different name, so the installed text and the
  // text of the file can be told apart.
  install(source("path.good", "Installed Good"));
  const std::string installedSource = host.installedPlugins().at(0)->mainJs;
  const std::string good = (scanned + "/good.js").toStdString();
  // Names the plugin that would be lost, not the new one: "Installed Good" here, while the
  // question itself speaks of "P".
  const QString replaces = QString(kConfirmReplaces).arg("Installed Good", "path.good");

  consent->answer = false;
  Json answer = fromPath(nullptr, good);
  EXPECT_EQ(answer["message"], kPluginInstallCancelled);
  ASSERT_EQ(consent->asked.size(), 1);
  // The question is put together from three parts: what is being installed and from where, what it
  // replaces, and the closing request. The middle part is absent when the id is new, as in the
  // test before this one.
  EXPECT_EQ(consent->asked[0], QString("Install Plugin: ") +
                                   QString(kConfirmScannedInstall).arg("P", "path.good", QString::fromStdString(good)) +
                                   replaces + kConfirmInstallIt);
  EXPECT_EQ(host.installedPlugins().at(0)->mainJs, installedSource);

  EXPECT_EQ(failureOf([](PluginInstallService* s) -> QCoro::Task<> {
              co_await s->installPluginSource(source("path.good", "From Source"));
            }(&installs)),
            std::string("Exception: ") + kInstallDeclined);
  EXPECT_EQ(consent->asked.last(), QString("Install Plugin: ") +
                                       QString(kConfirmSourceInstall).arg("From Source", "path.good") + replaces +
                                       kConfirmInstallIt);

  consent->answer = true;
  answer = fromPath(nullptr, good);
  EXPECT_EQ(answer["message"], kInstalledPluginFrom + good);
  EXPECT_NE(host.installedPlugins().at(0)->mainJs, installedSource);
  // One question for each of the three attempts: two were declined and the last was accepted.
  EXPECT_EQ(consent->asked.size(), 3);
}

// Logs "entry 0" to "entry 30", 31 in all, so exactly the oldest one has to drop out. Passing
// std::nullopt leaves the details key out of the entry altogether instead of storing null.
TEST_F(PluginInstallsTest, ConsoleKeepsTheNewestThirtyEntries) {
  for (int i = 0; i < 31; ++i)
    test::waitForTask(installs.logPluginInstallConsole("info", "entry " + std::to_string(i), std::nullopt));
  const Json console = store.pluginData["aiPluginConsole"];
  ASSERT_EQ(console.size(), 30u);
  EXPECT_EQ(console[0]["message"], "entry 30");
  EXPECT_EQ(console[29]["message"], "entry 1");
  EXPECT_FALSE(console[0].contains("details"));
}

// ---- the scan ----

TEST_F(PluginInstallsTest, ScanListsJsFilesWithSizeReadabilityAndInstalledIdsWhateverTheLetterCase) {
  const QString dir = files.filePath("scan");
  QDir().mkpath(dir + "/nested");
  install(source("alpha"));
  install(source("upper"));
  writeFile(dir + "/alpha.js", "module.exports = {};");
  writeFile(dir + "/alpha-tools.js", "module.exports = {};");  // contains the id, is not its file
  writeFile(dir + "/UPPER.JS", "x");
  // Over the size limit, so it is still listed and counted but marked unreadable together with the
  // reason.
  writeFile(dir + "/big.js", QByteArray(600000, 'a'));
  writeFile(dir + "/plugin.json", "{}");
  // The scan does not descend into subdirectories, so this file must not be counted.
  writeFile(dir + "/nested/inner.js", "x");

  // The user's pick has to come first; scanDirectoryForPlugins, which serves commands, would
  // otherwise refuse the directory.
  test::waitForTask(installs.scanPickedDirectory(Json(dir.toStdString())));
  const Json action = test::waitForTask(installs.scanDirectoryForPlugins(Json(dir.toStdString())));
  ASSERT_EQ(action["__action"], "setPluginData") << action.dump();
  EXPECT_EQ(action["key"], kPluginDirectoryScanKey);
  const Json& value = action["value"];
  EXPECT_EQ(value["directory"], dir.toStdString());
  EXPECT_EQ(value["count"], 4);
  std::vector<std::string> names;
  for (const Json& f : value["files"]) names.push_back(f["name"]);
  // The names are ordered by character code: upper case sorts before lower case, and "-" before
  // ".", which puts alpha-tools.js ahead of alpha.js.
  EXPECT_EQ(names, (std::vector<std::string>{"UPPER.JS", "alpha-tools.js", "alpha.js", "big.js"}));
  EXPECT_EQ(value["files"][0]["installed"], true) << "UPPER.JS is the file of the plugin \"upper\"";
  EXPECT_EQ(value["files"][1]["installed"], false);
  EXPECT_EQ(value["files"][2]["installed"], true);
  EXPECT_EQ(value["files"][2]["path"], (dir + "/alpha.js").toStdString());
  // Compares the whole object, so a key added to the entries of unreadable files makes this fail
  // too.
  EXPECT_EQ(value["files"][3],
            (Json{{"name", "big.js"}, {"path", (dir + "/big.js").toStdString()}, {"installed", false},
                  {"readable", false}, {"readError", kPluginFileExceedsLimit}, {"sizeBytes", 600000}}));
  EXPECT_TRUE(value["lastScannedAt"].is_string());
}

// Goes through the refusal, the fallback that needs no pick, and then the pick that lifts the
// limit. The same directory is asked for at the start and at the end, so only the pick can explain
// the different answer.
TEST_F(PluginInstallsTest, ScansThatCommandsAskForAreLimitedToDirectoriesTheUserPicked) {
  const QString dir = files.filePath("private");
  QDir().mkpath(dir);
  writeFile(dir + "/secret.js", "x");
  Json answer = test::waitForTask(installs.scanDirectoryForPlugins(Json(dir.toStdString())));
  EXPECT_EQ(answer, (Json{{"__action", "showMessage"},
                          {"title", kPluginDirectoryScanTitle},
                          {"message", std::string(kScanNotPicked) + dir.toStdString()}}));
  // The generated-plugins directory needs no pick; a blank path falls back to it.
  QDir().mkpath(generatedPluginsDirectory());
  answer = test::waitForTask(installs.scanDirectoryForPlugins(Json("   ")));
  EXPECT_EQ(answer["value"]["directory"], generatedPluginsDirectory().toStdString());
  answer = test::waitForTask(installs.scanDirectoryForPlugins(Json(dir.toStdString() + "/missing")));
  EXPECT_EQ(answer["__action"], "showMessage") << "a directory nobody picked is not scanned, even when missing";

  // Picked once (remembered across hosts of the profile), then commands may scan it.
  test::waitForTask(installs.scanPickedDirectory(Json(dir.toStdString())));
  // A fresh store and host share nothing with the first pair but the support directory, so the
  // pick has to be remembered outside the workspace store.
  WorkspaceStore otherStore;
  PluginHost otherHost{otherStore};
  answer = test::waitForTask(pluginInstallsFor(otherHost).scanDirectoryForPlugins(Json(dir.toStdString())));
  EXPECT_EQ(answer["value"]["count"], 1) << answer.dump();
}

// ---- update, delete, toggle ----

TEST_F(PluginInstallsTest, UpdateKeepsIdPlaceAndEnabledFlag) {
  // The plugin to edit sits between two others, so a replacement that appended it at the end, as
  // an install does, would show in the order.
  install(source("first"));
  install(source("edited", "Before"));
  install(source("last"));
  host.installedPlugins()[1]->enabled = false;

  test::waitForTask(installs.updatePluginSource("edited", source("edited", "After")));
  EXPECT_EQ(ids(), (std::vector<std::string>{"first", "edited", "last"}));
  EXPECT_EQ(host.installedPlugins()[1]->manifest.name, "After");
  EXPECT_FALSE(host.installedPlugins()[1]->enabled);
  EXPECT_EQ(host.commandRegistry().at("edited.run").pluginId, "edited");

  struct Case {
    std::string id;
    std::string text;
    std::string failure;
  };
  // "Edited" differs from "edited" only in the case of one letter, so ids are compared exactly.
  // The source for "ghost" is valid and its id matches, so that case fails only because no such
  // plugin is installed.
  const Case cases[] = {
      {"edited", source("Edited"),
       "Exception: Updated plugin manifest id must remain \"edited\". Found \"Edited\"."},
      {"ghost", source("ghost"), std::string("Exception: ") + kPluginNotFound + ": ghost"},
      {"edited", "module.exports = {,};", std::string("Exception: ") + kInvalidPluginPrefix},
  };
  for (const Case& c : cases) {
    const std::string failure = failureOf(installs.updatePluginSource(c.id, c.text));
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    // The earlier update has to survive each refused one.
    EXPECT_EQ(host.installedPlugins()[1]->manifest.name, "After");
  }
}

TEST_F(PluginInstallsTest, DeleteRemovesThePluginAndItsCommands) {
  install(source("gone"));
  install(source("stays"));
  test::waitForTask(installs.deletePlugin("gone"));
  EXPECT_EQ(ids(), std::vector<std::string>{"stays"});
  EXPECT_EQ(host.commandRegistry().count("gone.run"), 0u);
  // The word must be gone from the whole store file, which covers the id as well as the command
  // name in the saved source.
  EXPECT_EQ(readAll(host.pluginStoreFile()).find("gone"), std::string::npos);
  test::waitForTask(installs.deletePlugin("never-installed"));  // does not fail
  EXPECT_EQ(ids(), std::vector<std::string>{"stays"});
}

TEST_F(PluginInstallsTest, ToggleFlipsSavesAndStopsTheTimersOfADisabledPlugin) {
  // Another enabled plugin keeps the timer synchronisation after the rebuild busy on the worker.
  install(source("other"));
  // The extra text starts with a comma because source() pastes it after the commands object. At
  // 600 seconds the timer does not come due while the test runs.
  install(source("ticking", "Ticking",
                 ", timers: [{ id: 'tick', command: 'ticking.run', intervalSeconds: 600 }]"));
  // Waiting for the registration here makes sure the timer exists before the toggle, whatever the
  // synchronisation after the installs has done by then.
  test::waitForTask(host.pluginTimers().registerPluginTimers());
  // Timers are keyed by plugin id and timer id, joined with a colon.
  ASSERT_EQ(host.pluginTimers().registeredTimers().count("ticking:tick"), 1u);

  test::waitForTask(installs.togglePluginEnabled("ticking"));
  EXPECT_FALSE(host.findPlugin("ticking")->enabled);
  EXPECT_EQ(host.pluginTimers().registeredTimers().count("ticking:tick"), 0u) << "stopped at once";
  // The search text has no space after the colon, so it matches only JSON written in compact form.
  EXPECT_NE(readAll(host.pluginStoreFile()).find("\"enabled\":false"), std::string::npos);
  EXPECT_EQ(host.commandRegistry().count("ticking.run"), 1u) << "the registry is left as it was";

  test::waitForTask(installs.togglePluginEnabled("ticking"));
  EXPECT_TRUE(host.findPlugin("ticking")->enabled);
  // Compared in full: this message ends without the id, while updatePluginSource appends ": ghost"
  // to the same text.
  EXPECT_EQ(failureOf(installs.togglePluginEnabled("ghost")), std::string("Exception: ") + kPluginNotFound);
}

}  // namespace
