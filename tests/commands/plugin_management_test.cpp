// Plugin management over a real host with its router wired: the plugin dialogs (create, edit, view,
// delete), the guards on installs and scans that commands ask for, and a plugin's whole life from a
// file on disk to its deletion. Dialogs are a fake that answers as each test tells it.
#include "commands/host_command_context.h"
#include "commands/plugin_command_runner.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/plugin_dialogs.h"
#include "commands/plugin_list_actions.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "core/error.h"
#include "plugins/plugin_directory_scan.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "plugins/plugin_records.h"
#include "plugins/plugin_source.h"
#include "plugins/plugin_timers.h"
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

QString fixture(const char* name) { return QStringLiteral(KORVANE_FIXTURES_DIR "/plugins/") + QString::fromUtf8(name); }

// A file that cannot be opened gives a text of its own, so a missing file is never taken for an
// empty one.
std::string readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

class FakePluginDialogs : public PluginDialogs {
 public:
  // `kind` names the dialog. `extra` is the plugin's source for a manifest and the accept button's
  // label for the other two.
  struct Shown {
    QString kind, title, text, extra;
  };
  // Entries stay in the order of opening. The two pickers leave none, so counts of this list cover
  // manifests, editors and questions only.
  std::vector<Shown> shown;
  // What the source editor answers: the text to hand back (nothing: cancel); "=" keeps the text.
  std::optional<QString> editAnswer = QStringLiteral("=");
  // No by default: a test that expects a question to be accepted has to say so.
  bool confirmAnswer = false;
  QStringList files;
  // Nothing here is a picker the user cancelled.
  std::optional<QString> directory;

  QCoro::Task<> showManifest(QString title, QString manifestJson, QString source) override {
    shown.push_back({"manifest", title, manifestJson, source});
    co_return;
  }
  QCoro::Task<std::optional<QString>> editSource(QString title, QString text, QString acceptLabel, QSize size) override {
    shown.push_back({"edit", title, text, acceptLabel});
    // The "=" mark hands back the text the editor was opened with, as if the user had accepted it
    // unchanged. An empty answer fails the first half of the test and goes back as a cancel.
    if (editAnswer && *editAnswer == "=") co_return text;
    co_return editAnswer;
  }
  QCoro::Task<bool> confirm(QString title, QString text, QString acceptLabel) override {
    shown.push_back({"confirm", title, text, acceptLabel});
    co_return confirmAnswer;
  }
  QCoro::Task<std::optional<QString>> pickDirectory() override { co_return directory; }
  QCoro::Task<QStringList> pickPluginFiles() override { co_return files; }
};

class PluginManagementTest : public ::testing::Test {
 protected:
  PluginManagementTest() {
    // The dialogs are set for the whole process and not for this host, which is why the destructor
    // has to take them out again.
    setPluginDialogs(dialogs);
    wireHostCommandRouter(host);
    wirePluginInstallDialogs(host);
    window.resize(900, 700);
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
    view->setGeometry(0, 0, 900, 700);
  }
  ~PluginManagementTest() override { setPluginDialogs(nullptr); }

  // Goes through the host's router, so a command meets the same guards as one that a plugin or a
  // button asks for.
  Json run(const char* command, Json args = Json::object()) {
    return test::waitForTask(commandRouterFor(host).executeCommand(command, std::move(args)));
  }
  // Gives the error as text, such as "Exception: " and the message, or "ok" if the command went
  // through. Anything other than an AppException passes on and fails the test.
  std::string failure(const char* command, Json args = Json::object()) {
    try {
      run(command, std::move(args));
      return "ok";
    } catch (const AppException& e) {
      return e.textForm();
    }
  }
  // In the order of the host's list. Tests compare the whole vector, so a plugin that should not
  // be there shows up too.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& p : host.installedPlugins()) out.push_back(p->manifest.id);
    return out;
  }
  // Straight through the service, past the router. No question is asked on this way, so it works
  // while `confirmAnswer` is still false.
  void install(const std::string& source) { test::waitForTask(installs.installSource(source)); }
  // The flows take a pointer that turns null once the state is destroyed, as the view can close
  // while a dialog is open.
  QPointer<StudioViewState> state() { return QPointer<StudioViewState>(&view->state()); }

  // Members are built from the top down and destroyed from the bottom up, so the support directory
  // is there before the store and the host and goes after them.
  test::TempSupportDir support;
  std::shared_ptr<FakePluginDialogs> dialogs = std::make_shared<FakePluginDialogs>();
  WorkspaceStore store;
  PluginHost host{store};
  // A reference to the host's own service, so what a test does through it is what commands and
  // buttons see. It needs the host, which must stay declared above it.
  PluginInstallService& installs = pluginInstallsFor(host);
  // Below the store and the host because the view, its child, points to both: the window takes the
  // view down while they still exist.
  QWidget window;
  StudioView* view = nullptr;
};

// The smallest plugin with a command: named("edited", "Old Name") also registers "edited.run". Id
// and name are pasted in as they are, so they must not contain quotes.
std::string named(const std::string& id, const std::string& name) {
  return "module.exports = { manifest: { id: \"" + id + "\", name: \"" + name +
         "\" }, commands: { \"" + id + ".run\": function () { return 1; } } };";
}

// ---- the dialogs of the plugin list ----

TEST_F(PluginManagementTest, CreateInstallsTheTemplateAndEachOpeningGetsANewId) {
  // Each notice becomes one entry with its arguments, so notices[0][0] is the text of the first.
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);
  test::waitForTask(createPluginFromEditor(state()));
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].title, kCreatePluginTitle);
  EXPECT_EQ(dialogs->shown[0].extra, kCreateLabel);
  ASSERT_EQ(host.installedPlugins().size(), 1u);
  EXPECT_EQ(host.installedPlugins()[0]->manifest.name, "Custom Plugin");
  EXPECT_EQ(host.installedPlugins()[0]->manifest.priority, 900);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), kPluginCreatedNotice);

  // Puts the two openings into different milliseconds, so that an id drawn from the clock cannot
  // come out the same.
  QTest::qWait(2);
  test::waitForTask(createPluginFromEditor(state()));
  EXPECT_NE(dialogs->shown[0].text, dialogs->shown[1].text) << "the template's id changes with every opening";
  EXPECT_EQ(host.installedPlugins().size(), 2u);

  // The blank makes the id invalid. The editor was accepted, so the user has to hear about it: the
  // notice joins the fixed beginning and the error's text, and the list stays at two.
  dialogs->editAnswer = QStringLiteral("module.exports = { manifest: { id: \"bad id\" } };");
  test::waitForTask(createPluginFromEditor(state()));
  EXPECT_EQ(notices.last()[0].toString(), QString(kCreateFailedNotice) + "Exception: " + kInvalidPluginId);
  dialogs->editAnswer = std::nullopt;
  test::waitForTask(createPluginFromEditor(state()));
  // Two plugins created and one refused make three notices; the cancel adds no fourth.
  EXPECT_EQ(notices.size(), 3) << "a cancelled editor installs nothing and says nothing";
  EXPECT_EQ(host.installedPlugins().size(), 2u);
}

TEST_F(PluginManagementTest, EditUpdatesUnderTheOldNameOrSaysWhyNot) {
  install(named("edited", "Old Name"));
  host.installedPlugins()[0]->enabled = false;
  // Holds on to the record as it was before the update, the way a card on screen does. Its source
  // is still the old one afterwards, which is what the editor's text is compared with further
  // down.
  const InstalledPluginPtr card = host.installedPlugins()[0];
  QSignalSpy notices(&view->state(), &StudioViewState::noticeShown);

  dialogs->editAnswer = QString::fromStdString(named("edited", "New Name"));
  test::waitForTask(editPluginSource(state(), card));
  // The dialog and the notice both speak of the old name, although the accepted source already
  // carries the new one.
  EXPECT_EQ(dialogs->shown[0].title, "Update Old Name");
  EXPECT_EQ(dialogs->shown[0].text.toStdString(), card->mainJs);
  EXPECT_EQ(notices.last()[0].toString(), "Old Name updated");
  EXPECT_EQ(host.installedPlugins()[0]->manifest.name, "New Name");
  EXPECT_FALSE(host.installedPlugins()[0]->enabled) << "a disabled plugin stays disabled";

  dialogs->editAnswer = QString::fromStdString(named("renamed", "X"));
  // The record is fetched again because `card` now stands for the plugin before its update.
  test::waitForTask(editPluginSource(state(), host.installedPlugins()[0]));
  EXPECT_EQ(notices.last()[0].toString(),
            "Update failed: Exception: Updated plugin manifest id must remain \"edited\". Found \"renamed\".");
  EXPECT_EQ(ids(), std::vector<std::string>{"edited"});
  // The refusal comes before anything is registered: neither the plugin nor its command is left
  // behind.
  EXPECT_EQ(host.commandRegistry().count("renamed.run"), 0u);
}

TEST_F(PluginManagementTest, ViewShowsTheSummaryAndDeleteAsksFirst) {
  // The manifest gives no version and no priority. The summary below shows what they become:
  // "1.0.0" and 100.
  install("module.exports = { manifest: { id: \"shown\", name: \"Shown\", permissions: [\"ui.transform\"] } };");
  const InstalledPluginPtr card = host.installedPlugins()[0];
  test::waitForTask(showPluginManifest(state(), card));
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].title, "Shown");
  // The text is compared whole, so the order of the keys and the indent of two blanks are part of
  // the check.
  EXPECT_EQ(dialogs->shown[0].text,
            "{\n  \"id\": \"shown\",\n  \"name\": \"Shown\",\n  \"version\": \"1.0.0\",\n  \"priority\": 100,\n"
            "  \"permissions\": [\n    \"ui.transform\"\n  ],\n  \"enabled\": true\n}");
  EXPECT_EQ(dialogs->shown[0].extra.toStdString(), card->mainJs);

  dialogs->confirmAnswer = false;
  test::waitForTask(confirmDeletePlugin(state(), card));
  EXPECT_EQ(dialogs->shown[1].title, kDeletePluginTitle);
  EXPECT_EQ(dialogs->shown[1].text, "Delete \"Shown\"?");
  EXPECT_EQ(ids(), std::vector<std::string>{"shown"}) << "Cancel keeps the plugin";
  dialogs->confirmAnswer = true;
  // The same card again: a declined question leaves nothing behind that would block the next
  // attempt.
  test::waitForTask(confirmDeletePlugin(state(), card));
  EXPECT_TRUE(ids().empty());
}

// The card's buttons and the scanned row's Install button reach the flows above.
TEST_F(PluginManagementTest, PaneButtonsOpenTheirDialogsAndInstallScannedFiles) {
  install(named("card.plugin", "Card Plugin"));
  QTemporaryDir picked;
  QFile file(picked.filePath("scanned.plugin.js"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(named("scanned.plugin", "Scanned").c_str());
  // Closed before the scan, so that the source is on disk when the scan reads the file.
  file.close();
  dialogs->directory = picked.path();
  test::waitForTask(pickAndScanPluginDirectory(studioServicesOf(view->state())->view, &host));

  // Plugin rows sit inside these three sections. They are opened in the state beforehand so that
  // the rows are there to be found and clicked.
  for (const char* id : {"pluginsAccordion", "scannedPluginsAccordion", "installedPluginsAccordion"})
    view->state().accordionExpanded[id] = true;
  view->setRoot(Json{{"type", "pluginList"}, {"id", "pluginList"}});
  window.show();
  // Rebuilds the view and lets events run for 20 ms at a time, for ten seconds at most. A rebuild
  // may replace controls, so conditions look theirs up anew on each pass. The last call of `done`
  // counts a condition that came true just at the end.
  auto settleUntil = [&](const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
      view->rebuildNow();
      QTest::qWait(20);
    }
    return done();
  };
  ASSERT_TRUE(settleUntil([&] { return view->controlForTarget("installedPlugin.card.plugin") != nullptr; }));

  view->controlForTarget("installedPlugin.card.plugin")->findChild<QAbstractButton*>("viewPlugin")->click();
  // The click returns before its flow has run, so the test waits for the dialog instead of reading
  // the list at once.
  ASSERT_TRUE(settleUntil([&] { return !dialogs->shown.empty(); }));
  EXPECT_EQ(dialogs->shown.back().kind, "manifest");

  dialogs->confirmAnswer = true;
  view->controlForTarget("installedPlugin.card.plugin")->findChild<QAbstractButton*>("deletePlugin")->click();
  ASSERT_TRUE(settleUntil([&] { return ids().empty(); }));
  EXPECT_EQ(dialogs->shown.back().text, "Delete \"Card Plugin\"?");

  QAbstractButton* install = nullptr;
  // The condition also stores the button it finds. The final call of `done` sets the pointer after
  // the last rebuild, so it is current when clicked.
  ASSERT_TRUE(settleUntil([&] { return (install = view->findChild<QAbstractButton*>("scannedInstall")) != nullptr; }));
  EXPECT_EQ(install->text(), "Install");
  install->click();
  ASSERT_TRUE(settleUntil([&] {
    // The console may not exist yet or may be empty, so both are ruled out before its first entry
    // is read.
    const Json* console = find(store.pluginData, "aiPluginConsole");
    return console && console->is_array() && !console->empty() && textOf((*console)[0], "message") == kConsoleInstallSucceeded;
  }));
  EXPECT_EQ(ids(), std::vector<std::string>{"scanned.plugin"});
  // Looked up afresh, as the button clicked above may be gone after the rescan.
  ASSERT_TRUE(settleUntil([&] {
    auto* button = view->findChild<QAbstractButton*>("scannedInstall");
    return button && button->text() == "Installed" && !button->isEnabled();
  })) << "the rescan marks the file installed";
}

TEST_F(PluginManagementTest, ResultApplierSelectsTheInstalledPluginInTheViewsList) {
  // A leftover search could hide the new plugin from the list, so selecting it has to clear the
  // search as well.
  view->state().pluginSearchText = "old search";
  // The id in the result is the one selected; "other" from the list beside it is not.
  studioServicesOf(view->state())->host->selectPluginAfterInstall(Json{{"pluginId", "fresh.plugin"}}, {"other"});
  EXPECT_EQ(view->state().selectedPluginId, "fresh.plugin");
  EXPECT_TRUE(view->state().pluginSearchText.isEmpty());
  EXPECT_TRUE(view->state().accordionExpanded["installedPluginsAccordion"]);
}

// ---- guards on what commands ask for ----

TEST_F(PluginManagementTest, InstallsFromCommandsAskTheUserFirst) {
  const Json args{{"mainJs", named("asked", "Asked")}};
  dialogs->confirmAnswer = false;
  // Declining is a failure to the command that asked, not a quiet success, so its caller learns
  // that nothing was installed.
  EXPECT_EQ(failure("core.plugin.installFromSource", args), std::string("Exception: ") + kInstallDeclined);
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, "confirm");
  EXPECT_EQ(dialogs->shown[0].title, kInstallPluginTitle);
  EXPECT_TRUE(ids().empty());

  // The very same arguments now go through: the user's answer alone makes the difference.
  dialogs->confirmAnswer = true;
  EXPECT_EQ(run("core.plugin.installFromSource", args)["pluginId"], "asked");
  EXPECT_EQ(ids(), std::vector<std::string>{"asked"});
}

TEST_F(PluginManagementTest, ScansFromCommandsKeepToPickedDirectories) {
  QTemporaryDir elsewhere;
  // Opening for writing creates the file, and the temporary closes it at the end of the statement.
  // An empty file is enough, as the scan counts it all the same.
  QFile(elsewhere.filePath("a.js")).open(QIODevice::WriteOnly);
  Json answer = run("core.plugin.scanDirectory", Json{{"directoryPath", elsewhere.path().toStdString()}});
  // Unlike a declined install this is no exception: the command answers with a message for the
  // user that ends in the refused path.
  EXPECT_EQ(answer["__action"], "showMessage");
  EXPECT_EQ(answer["message"], std::string(kScanNotPicked) + elsewhere.path().toStdString());

  dialogs->directory = elsewhere.path();
  // Picking the directory does two things: it scans it now and remembers it for later scans by
  // command.
  test::waitForTask(pickAndScanPluginDirectory(studioServicesOf(view->state())->view, &host));
  const Json entry = store.pluginData[kPluginDirectoryScanKey];
  EXPECT_EQ(entry["count"], 1) << entry.dump();
  EXPECT_EQ(entry["scannedPlugins"], Json::array()) << "the picker's reset keys stay beside the scan";
  EXPECT_TRUE(entry["autoScannedAt"].is_null());
  answer = run("core.plugin.scanDirectory", Json{{"directoryPath", elsewhere.path().toStdString()}});
  EXPECT_EQ(answer["__action"], "setPluginData") << "a picked directory may be scanned again";
}

TEST_F(PluginManagementTest, TheDirectoryPickerActionPicksAndScans) {
  QTemporaryDir picked;
  QFile(picked.filePath("b.js")).open(QIODevice::WriteOnly);
  dialogs->directory = picked.path();
  // The same pick and scan as above, reached through an action that a plugin can return.
  test::waitForTask(dispatchPluginAction(studioServicesOf(view->state()), Json{{"__action", "scanDirectoryPicker"}}));
  EXPECT_EQ(store.pluginData[kPluginDirectoryScanKey]["count"], 1);
  EXPECT_TRUE(installs.isUserPickedDirectory(picked.path()));
  dialogs->directory = std::nullopt;
  // Removes what the first scan left, so that an entry found afterwards could come only from the
  // cancelled picker.
  store.pluginData.erase(kPluginDirectoryScanKey);
  test::waitForTask(dispatchPluginAction(studioServicesOf(view->state()), Json{{"__action", "scanDirectoryPicker"}}));
  EXPECT_FALSE(store.pluginData.contains(kPluginDirectoryScanKey)) << "a cancelled picker does nothing";
}

TEST_F(PluginManagementTest, AutomaticRescanListsOnlyAPickedDirectory) {
  // This variable hides the `named` helper for the rest of the test.
  QTemporaryDir named;
  QFile(named.filePath("a.js")).open(QIODevice::WriteOnly);
  // The entry claims a file that is not on disk, while the directory really holds a.js. The rescan
  // must end with neither: not the claimed name, and not a look into the directory.
  const Json entry{{"directory", named.path().toStdString()}, {"files", Json::array({Json{{"name", "forged.js"}}})}};
  // Plugin data is open to plugins, so a directory written there does not count as one the user
  // picked.
  store.pluginData[kPluginDirectoryScanKey] = entry;
  test::waitForTask(autoScanPluginDirectory(state(), entry, named.path().toStdString()));
  EXPECT_EQ(store.pluginData[kPluginDirectoryScanKey]["autoScannedAt"], "queued");
  EXPECT_EQ(store.pluginData[kPluginDirectoryScanKey]["files"], Json::array()) << "nothing listed for plugin data alone";

  // Stands for the user's pick. With an unchanged entry and path, the rescan now reads the disk
  // and counts a.js.
  installs.rememberPickedDirectory(named.path());
  test::waitForTask(autoScanPluginDirectory(state(), entry, named.path().toStdString()));
  EXPECT_EQ(store.pluginData[kPluginDirectoryScanKey]["count"], 1);
  EXPECT_EQ(store.pluginData[kPluginDirectoryScanKey]["autoScannedAt"], "queued");
}

// ---- a plugin's life ----

TEST_F(PluginManagementTest, FromAFileOnDiskToScreenThenDisabledThenDeleted) {
  // Timers count in seconds; one of 20 ms lets them tick within the test's time.
  host.pluginTimers().setSecondLength(20ms);
  dialogs->files = {fixture("upload_ui_plugin.js")};
  // The upload answers with a null value. What it did has to be read from the list of plugins.
  EXPECT_EQ(run("core.plugin.upload"), Json());
  ASSERT_EQ(ids(), std::vector<std::string>{"fixture.ui-plugin"});

  // Its UI appears.
  view->setRoot(host.appDefinition()["layout"]);
  // Builds the controls at once, so the label can be looked up without running events first.
  view->rebuildNow();
  ASSERT_NE(view->controlForTarget("fixtureUiLabel"), nullptr);

  // Its command and timer run.
  test::waitForTask(host.pluginTimers().registerPluginTimers());
  // Zero until the plugin has written its counter for the first time.
  auto runs = [&] { return store.pluginData.value("fixtureUiRuns", 0); };
  QElapsedTimer clock;
  clock.start();
  while (runs() < 2 && clock.elapsed() < 10000) QTest::qWait(10);
  // Two runs and not one, to show that the timer repeats.
  ASSERT_GE(runs(), 2) << "the timer ticks";

  // Disabled: the UI goes, the command refuses, the timer stops.
  test::waitForTask(installs.togglePluginEnabled("fixture.ui-plugin"));
  // The view keeps the layout it was given, so the definition without the plugin has to be handed
  // to it again.
  view->setRoot(host.appDefinition()["layout"]);
  view->rebuildNow();
  EXPECT_EQ(view->controlForTarget("fixtureUiLabel"), nullptr);
  EXPECT_EQ(failure("fixture.ui.count"), std::string("Exception: ") + kPluginCommandDisabled + "fixture.ui.count");
  QTest::qWait(50);  // a tick already running may still finish
  // Read after the pause above, so a late tick is already counted. The 200 ms that follow are ten
  // of the shortened seconds.
  const int stopped = runs();
  QTest::qWait(200);
  EXPECT_EQ(runs(), stopped) << "no tick after the plugin was switched off";

  // Deleted after the question.
  dialogs->confirmAnswer = true;
  test::waitForTask(confirmDeletePlugin(state(), host.installedPlugins()[0]));
  EXPECT_TRUE(ids().empty());
  // Deleting takes the command out of the registry, whereas disabling left the name known and
  // refused it.
  EXPECT_EQ(host.commandRegistry().count("fixture.ui.count"), 0u);
  // The list on disk is empty too, so the plugin does not return with the next start. A file that
  // was never written would read "<missing>" and fail here.
  EXPECT_EQ(readAll(host.pluginStoreFile()), "[]");
}

// The starter hub's buttons run "core.starterMode.*" through the router: the built-in plugin set
// switches; switching the theme plugin off takes its node overrides with it.
TEST_F(PluginManagementTest, StarterModesSwitchThroughTheRouterAndTheThemeLeavesWithItsStyling) {
  // Each pair is an id and whether the plugin starts switched on. The app mode is on at first, so
  // the switch at the end has to change both starters.
  for (const auto& [id, on] : std::vector<std::pair<std::string, bool>>{
           {"starter-workflow-studio", false}, {"starter-app-studio", true}, {"live-theme-colour-picker-plugin", true}}) {
    auto plugin = std::make_shared<InstalledPlugin>();
    plugin->manifest.id = id;
    plugin->manifest.name = id;
    // The transform hands the app back unchanged, so these plugins can be switched without
    // altering the layout.
    plugin->mainJs = "module.exports = { manifest: { id: '" + id + "', name: '" + id +
                     "' }, transformApp: function (app) { return app; } };";
    plugin->enabled = on;
    host.installedPlugins().push_back(plugin);
    // The records go into the host directly and not through an install, so they have to be marked
    // as built-in by hand.
    host.builtInPluginIds.insert(id);
  }
  // A plugin that is not in the list counts as switched off.
  auto enabled = [&](const std::string& id) {
    for (const auto& p : host.installedPlugins())
      if (p->manifest.id == id) return p->enabled;
    return false;
  };
  // One override of each sort: a background, which is styling, and a label, which is not.
  // Switching the theme plugin off removes the first and must leave the second.
  store.pluginData["runtimeNodeOverrides"] = Json{{"mainPanel", {{"background", "#123456"}, {"label", "kept"}}}};
  test::waitForTask(installs.togglePluginEnabled("live-theme-colour-picker-plugin"));
  EXPECT_FALSE(enabled("live-theme-colour-picker-plugin"));
  EXPECT_FALSE(store.pluginData["runtimeNodeOverrides"]["mainPanel"].contains("background"));
  EXPECT_EQ(store.pluginData["runtimeNodeOverrides"]["mainPanel"].value("label", ""), "kept");

  run("core.starterMode.workflow");
  EXPECT_TRUE(enabled("starter-workflow-studio"));
  EXPECT_FALSE(enabled("starter-app-studio"));
}

}  // namespace

namespace {

// The Qt dialogs themselves: the editor hands back what was typed on its accept button, nothing on
// Cancel; the question answers its buttons.
QDialog* openDialogTitled(const QString& title) {
  // A hundred tries of 10 ms, about a second. The waits also run the events that a dialog needs to
  // appear. A null result means that it never did.
  for (int i = 0; i < 100; ++i) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == title) return d;
    QTest::qWait(10);
  }
  return nullptr;
}

QPushButton* buttonLabelled(QDialog* dialog, const QString& text) {
  // The text has to match exactly. Without a match the result is null, which a caller must rule
  // out before clicking.
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(QtPluginDialogs, EditorAndQuestionAnswerTheirButtons) {
  QWidget parent;
  parent.show();
  QtPluginDialogs dialogs{QPointer<QWidget>(&parent)};

  // Two layers: the outer one is empty until the editor has answered, the inner one is empty if
  // the answer was a cancel. It is shared so that the coroutine can still write to it whatever
  // happens to the test's own variables.
  auto edited = std::make_shared<std::optional<std::optional<QString>>>();
  // Everything is passed as a parameter because a coroutine keeps its parameters for as long as it
  // runs, while a lambda's captures live in the lambda object.
  auto watch = [](QtPluginDialogs* d, std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
    *out = co_await d->editSource("Update Thing", "old text", "Update", QSize(820, 560));
  };
  // The task starts at once and runs until the dialog waits for its user. The test cannot wait for
  // it here, as it has to play that user first.
  QCoro::Task<> editing = watch(&dialogs, edited);
  QDialog* editor = openDialogTitled("Update Thing");
  ASSERT_NE(editor, nullptr);
  auto* text = editor->findChild<QPlainTextEdit*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), "old text");
  // The size asked for is that of the text field, not of the dialog around it.
  EXPECT_EQ(text->size(), QSize(820, 560));
  text->setPlainText("new text");
  ASSERT_NE(buttonLabelled(editor, kCancelLabel), nullptr);
  buttonLabelled(editor, "Update")->click();
  // The click only lets the editor finish; the result is there once the task has ended.
  test::waitForTask(std::move(editing));
  ASSERT_TRUE(edited->has_value());
  // The first star follows the shared pointer, the second the outer layer, which was checked just
  // above.
  EXPECT_EQ(**edited, std::optional<QString>("new text"));

  auto answer = std::make_shared<std::optional<bool>>();
  auto ask = [](QtPluginDialogs* d, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
    *out = co_await d->confirm("Delete Plugin", "Delete \"X\"?", "Delete");
  };
  QCoro::Task<> asking = ask(&dialogs, answer);
  QDialog* question = openDialogTitled("Delete Plugin");
  ASSERT_NE(question, nullptr);
  buttonLabelled(question, kCancelLabel)->click();
  test::waitForTask(std::move(asking));
  // Compared as an optional, so a question that was never answered would not pass for a no.
  EXPECT_EQ(*answer, std::optional<bool>(false));
}

}  // namespace
