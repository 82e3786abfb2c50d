/*
 * Checks refreshCriticalPlugins, which brings the installed plugins of a PluginHost in line with a
 * bundle of built-in sources, against a bundle held in memory. The fixture keeps the sources in
 * assets; a test edits that map or the host's list, syncs again and compares ids, flags, versions,
 * plugin data or the saved file. What decides a later run lies in the host, the store and the
 * start preset preference, so the tests of later runs sync once first to reach the state after a
 * first start. The last two tests use refreshCriticalPluginsInBackground, which also covers
 * failures and timers.
 */
#include "plugins/builtin_plugin_sync.h"

#include "core/preferences.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/plugin_source.h"
#include "plugins/plugin_timers.h"
#include "rebuild_fake_host.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>

namespace korvane {
namespace {

std::string tinyPlugin(const std::string& id, const std::string& version = "1") {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "', version: '" + version +
         "' }, transformApp: function (app, api) { app.title = app.title + '|" + id + "'; return app; } };";
}

class BuiltInSyncTest : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }

  // The lambdas hold a copy of assets taken now, so a bundle does not see later edits. A test
  // changes assets first and then calls sync(), which builds a new bundle.
  AssetBundle bundle() const {
    AssetBundle b;
    auto files = assets;
    b.list = [files](QString&) -> std::optional<QStringList> {
      QStringList keys;
      for (const auto& [key, text] : files) keys << key;
      return keys;
    };
    // Keys come from list above, so at() finds them; a key outside the map would throw.
    b.load = [files](const QString& key, QString&) -> std::optional<QString> {
      return QString::fromStdString(files.at(key));
    };
    return b;
  }
  void sync() { test::awaitTask(refreshCriticalPlugins(&host, bundle())); }

  // Keyed by id, so comparing two results says nothing about the order of the installed list.
  std::map<std::string, bool> flags() const {
    std::map<std::string, bool> out;
    for (const auto& p : host.installedPlugins()) out[p->manifest.id] = p->enabled;
    return out;
  }
  // An empty value removes the preference, which the next sync takes as a preset that has not run
  // yet.
  void setPreset(std::optional<bool> value) {
    Preferences prefs;
    const QString key = profilePreferenceKey(QString::fromLatin1(kStartPresetPreference));
    if (value) prefs.setValue(key, *value); else prefs.remove(key);
    prefs.sync();
  }

  // Declared before store and host: members are built in this order and destroyed in reverse, so
  // the support directory exists for as long as they do.
  test::TempSupportDir dir;
  WorkspaceStore store;
  PluginHost host{store};
  // Of these five, a sync installs just the composer and extra-plugin. The excluded id under sub,
  // the file under backup and the JSON file have to be passed over; the backup text would fail to
  // parse if it were loaded.
  std::map<QString, std::string> assets{
      {"critical plugins/core-request-composer.js", test::builtInPluginSource("core-request-composer.js")},
      {"critical plugins/extra-plugin.js", tinyPlugin("extra-plugin")},
      {"critical plugins/sub/bluetooth-test-plugin.js", tinyPlugin("bluetooth-test-plugin")},
      {"critical plugins/backup/old-plugin.js", "this would not parse"},
      {"critical plugins/readme.json", "{}"},
  };
};

TEST_F(BuiltInSyncTest, FirstStartInstallsEnablesTheCriticalSetAndAppliesThePresetOnce) {
  QSignalSpy definitions(&host, &PluginHost::appDefinitionChanged);
  sync();
  EXPECT_EQ(flags(), (std::map<std::string, bool>{{"core-request-composer", true}, {"extra-plugin", false}}));
  EXPECT_EQ(host.builtInPluginIds, (std::set<std::string>{"core-request-composer", "extra-plugin"}));
  EXPECT_EQ(store.pluginData["starterExperienceMode"], "rest");
  EXPECT_EQ(store.pluginData[kThemePluginId], startPresetThemeValues());
  EXPECT_TRUE(QFileInfo::exists(host.pluginStoreFile()));
  EXPECT_EQ(definitions.count(), 1);
  EXPECT_NE(dumpCompact(host.appDefinition()).find("requestTopBar"), std::string::npos);
  EXPECT_EQ(host.commandRegistry().size(), 0u);

  // A second sync with the same bundle changes nothing: no save, no rebuild.
  QFile::remove(host.pluginStoreFile());
  host.installedPlugins()[0]->enabled = false;  // the user's choice stays
  // A colour set by the user: if the preset were applied a second time, its theme values would
  // replace it.
  store.pluginData[kThemePluginId] = Json{{"primary", "#000000"}};
  sync();
  // The store file was deleted before the second sync, so its absence shows that nothing was
  // saved.
  EXPECT_FALSE(QFileInfo::exists(host.pluginStoreFile()));
  EXPECT_EQ(definitions.count(), 1);
  EXPECT_FALSE(host.installedPlugins()[0]->enabled);
  EXPECT_EQ(store.pluginData[kThemePluginId]["primary"], "#000000");
}

TEST_F(BuiltInSyncTest, AChangedSourceIsReplacedInPlaceKeepingTheUsersFlag) {
  sync();
  // A reference to the host's own list, so it shows the changes the next sync makes.
  auto& list = host.installedPlugins();
  // The user plugin goes to the front and moves extra-plugin from index 1 to 2. The replacement
  // must happen at that index and leave the user plugin at 0.
  list.insert(list.begin(), std::make_shared<InstalledPlugin>(
                                 test::waitForTask(parsePluginSource(tinyPlugin("user-plugin")))));
  const auto extraIndex = 2;
  ASSERT_EQ(list[extraIndex]->manifest.id, "extra-plugin");
  list[extraIndex]->enabled = true;  // the user turned a non-critical built-in on
  assets["critical plugins/extra-plugin.js"] = tinyPlugin("extra-plugin", "2");
  sync();
  ASSERT_EQ(list[extraIndex]->manifest.id, "extra-plugin");
  EXPECT_EQ(list[extraIndex]->manifest.version, "2");
  EXPECT_TRUE(list[extraIndex]->enabled);
  EXPECT_EQ(list[0]->manifest.id, "user-plugin");
}

TEST_F(BuiltInSyncTest, ThePresetRunsAgainOnlyWhenItsPreferenceIsGone) {
  sync();
  // Both flags are turned against the preset, so the next two comparisons tell a kept choice from
  // a reset one.
  host.installedPlugins()[0]->enabled = false;
  host.installedPlugins()[1]->enabled = true;
  sync();
  EXPECT_EQ(flags(), (std::map<std::string, bool>{{"core-request-composer", false}, {"extra-plugin", true}}));

  setPreset(std::nullopt);
  // Erased as well, so that finding "rest" again proves that the preset wrote it in this run.
  store.pluginData.erase("starterExperienceMode");
  sync();
  EXPECT_EQ(flags(), (std::map<std::string, bool>{{"core-request-composer", true}, {"extra-plugin", false}}));
  EXPECT_EQ(store.pluginData["starterExperienceMode"], "rest");
}

TEST_F(BuiltInSyncTest, ANewStarterHubResetsTheBuiltInFlags) {
  sync();
  host.installedPlugins()[0]->enabled = false;
  // The preset preference is still set here; the arrival of this id is what turns the composer on
  // again. The hub itself is installed disabled.
  assets["critical plugins/starter.js"] = tinyPlugin(kStarterHubPluginId);
  sync();
  EXPECT_EQ(flags(), (std::map<std::string, bool>{
                         {"core-request-composer", true}, {"extra-plugin", false}, {kStarterHubPluginId, false}}));
}

TEST_F(BuiltInSyncTest, ExcludedPluginsAreRemovedAndDeletedBuiltInsReturn) {
  sync();
  auto& list = host.installedPlugins();
  // This id is on the excluded side: the sync takes it out even though it was already installed.
  list.push_back(std::make_shared<InstalledPlugin>(
      test::waitForTask(parsePluginSource(tinyPlugin("network-diagnostics-plugin")))));
  list.erase(list.begin());  // the user deleted the composer
  sync();
  EXPECT_EQ(flags(), (std::map<std::string, bool>{{"extra-plugin", false}, {"core-request-composer", true}}));
}

TEST_F(BuiltInSyncTest, ABrokenBuiltInFailsTheBackgroundRunIntoThePluginData) {
  // The id contains spaces, so parsing the source fails. The awaited task still ends normally,
  // with the failure in one log line and in the plugin data.
  assets["critical plugins/broken.js"] = "module.exports = { manifest: { id: 'bad id with spaces' } };";
  test::LogCapture log;
  test::awaitTask(refreshCriticalPluginsInBackground(&host, bundle()));
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith("Background critical plugin refresh failed: "));
  const Json& error = store.pluginData["lastPluginRuntimeError"];
  EXPECT_EQ(error["command"], kRefreshCriticalCommand);
  EXPECT_NE(error["message"].get<std::string>().find(kInvalidPluginId), std::string::npos);
  EXPECT_TRUE(error["at"].is_string());
}

TEST_F(BuiltInSyncTest, TheBackgroundRunRegistersTheTimersOfTheBuiltIns) {
  assets["critical plugins/extra-plugin.js"] =
      "module.exports = { manifest: { id: 'core-request-composer-timer', name: 'T' },"
      " timers: [{ id: 'tick', command: 't.tick', intervalSeconds: 60 }] };";
  // Without the composer the timer plugin is the sole one installed, which is why index 0 below
  // refers to it.
  assets.erase("critical plugins/core-request-composer.js");
  setPreset(true);
  test::awaitTask(refreshCriticalPluginsInBackground(&host, bundle()));
  // Not critical and the preset already ran: installed disabled, so no timer.
  EXPECT_TRUE(host.pluginTimers().registeredTimers().empty());
  host.installedPlugins()[0]->enabled = true;
  test::awaitTask(refreshCriticalPluginsInBackground(&host, bundle()));
  // Timers are registered under the plugin id and the timer id joined by a colon.
  EXPECT_EQ(host.pluginTimers().registeredTimers().count("core-request-composer-timer:tick"), 1u);
}

}  // namespace
}  // namespace korvane
