// A save of plugins.json that cannot be written (a directory stands where the file goes) fails to its
// caller instead of passing for a success, writes no preference mirror and keeps every installed
// plugin in memory; the first save at start (the built-in sync's) reports it, and a later save
// writes everything once the path is free.
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "plugins/builtin_plugin_sync.h"
#include "plugins/plugin_host.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_records.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace korvane {
namespace {

QString mirroredText() {
  Preferences preferences;
  return preferences.getString(profilePreferenceKey(QStringLiteral("plugins"))).value_or(QStringLiteral("<none>"));
}

std::vector<std::string> ids(const PluginHost& host) {
  std::vector<std::string> out;
  for (const auto& p : host.installedPlugins()) out.push_back(p->manifest.id);
  return out;
}

std::string tinySavedPlugin(const std::string& id) {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id +
         "', version: '1' }, transformApp: function (app) { return app; } };";
}

class PluginStoreSaveFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("plugins.json/blocked")));
  }
  void TearDown() override { setTestEnvironment(false); }
  QString storePath() const { return dir.file(QStringLiteral("plugins.json")); }

  test::TempSupportDir dir;
  WorkspaceStore store;
};

TEST_F(PluginStoreSaveFailureTest, AFailedSaveReachesItsCallerAndKeepsThePlugins) {
  PluginHost host(store);
  for (const char* id : {"one", "two"}) {
    auto p = std::make_shared<InstalledPlugin>();
    p->manifest.id = id;
    p->manifest.name = id;
    host.installedPlugins().push_back(p);
  }
  bool failed = false;
  try {
    test::awaitTask(host.savePlugins());
  } catch (const std::exception&) {
    failed = true;
  }
  EXPECT_TRUE(failed) << "the save claimed success";
  EXPECT_EQ(ids(host), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(QFileInfo(storePath()).isDir()) << "what stood in the way is left alone";
  EXPECT_EQ(mirroredText(), "<none>") << "no mirror of a file that was not written";
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*plugins.json*")}, QDir::Files | QDir::Hidden),
            QStringList()) << "no temporary file is left behind";

  // The chain goes on: with the path free, the next save writes both.
  ASSERT_TRUE(QDir(storePath()).removeRecursively());
  test::awaitTask(host.savePlugins());
  QFile file(storePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_EQ(text, host.encodeInstalledPlugins());
  EXPECT_EQ(mirroredText(), text);
}

TEST_F(PluginStoreSaveFailureTest, AFailedPreferenceMirrorWriteReachesTheCaller) {
  ASSERT_TRUE(QDir(storePath()).removeRecursively());
  PluginHost host(store);
  auto p = std::make_shared<InstalledPlugin>();
  p->manifest.id = "one";
  host.installedPlugins().push_back(p);
  // A directory where the preference file goes: plugins.json is written, its mirror cannot be.
  const QString settingsFile = dir.file(QStringLiteral("settings/Korvane/Korvane.conf"));
  ASSERT_TRUE(QDir().mkpath(settingsFile + QStringLiteral("/blocked")));
  try {
    test::awaitTask(host.savePlugins());
    ADD_FAILURE() << "the save claimed success without its mirror";
  } catch (const AppException& error) {
    EXPECT_EQ(error.sentence(), kPreferencesUnwritable);
  }
  EXPECT_TRUE(QFileInfo(storePath()).isFile());
}

TEST_F(PluginStoreSaveFailureTest, TheFirstSaveAtStartIsReported) {
  AssetBundle bundle;
  bundle.list = [](QString&) -> std::optional<QStringList> {
    return QStringList{QStringLiteral("critical plugins/first-plugin.js")};
  };
  bundle.load = [](const QString&, QString&) -> std::optional<QString> {
    return QString::fromStdString(tinySavedPlugin("first-plugin"));
  };
  PluginHost host(store);
  bool failed = false;
  try {
    test::awaitTask(refreshCriticalPlugins(&host, bundle));
  } catch (const std::exception&) {
    failed = true;
  }
  EXPECT_TRUE(failed) << "the sync reported success without a stored plugin list";
  EXPECT_EQ(ids(host), std::vector<std::string>{"first-plugin"});

  // In the background (as at start) the same failure is logged and kept for the user.
  WorkspaceStore second;
  PluginHost background(second);
  test::LogCapture log;
  test::awaitTask(refreshCriticalPluginsInBackground(&background, bundle));
  EXPECT_TRUE(log.contains(QStringLiteral("Background critical plugin refresh failed: ")));
  ASSERT_TRUE(second.pluginData.contains("lastPluginRuntimeError"));
  EXPECT_EQ(second.pluginData["lastPluginRuntimeError"]["command"], "core.plugin.refreshCritical");
  EXPECT_EQ(ids(background), std::vector<std::string>{"first-plugin"});
  EXPECT_EQ(mirroredText(), "<none>");
}

}  // namespace
}  // namespace korvane
