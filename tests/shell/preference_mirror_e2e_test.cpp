// The preference mirrors through the wired start: a workspace whose mirror an earlier version kept
// inside the settings file (with the state file lost) still starts from it; a plugin switched off
// afterwards reaches plugins.json and its mirror, and the next save moves the long mirrors into files
// of their own, so the settings file is small again.
#include "core/json.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "shell/launch_screen.h"
#include "shell/subsystem_wiring.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// A collection of 200 requests with 1 KB bodies: a mirror of about 250 KB.
Json largeCollections() {
  Json requests = Json::array();
  for (int i = 0; i < 200; ++i)
    requests.push_back(Json{{"id", "r" + std::to_string(i)},
                            {"name", "Request " + std::to_string(i)},
                            {"method", "POST"},
                            {"url", "https://api.example.test/items/" + std::to_string(i)},
                            {"headers", Json::object()},
                            {"body", std::string(1024, 'b')}});
  return Json::array({Json{{"id", "mirrored"}, {"name", "Mirrored"}, {"requests", requests}, {"folders", Json::array()}}});
}

std::optional<bool> enabledIn(const Json& list, const std::string& id) {
  for (const Json& plugin : list)
    if (plugin.is_object() && plugin.value("manifest", Json::object()).value("id", "") == id)
      return plugin.value("enabled", false);
  return std::nullopt;
}

TEST(PreferenceMirrorEndToEnd, OldSettingsMirrorStartsTheWorkspaceAndLaterSavesKeepTheSettingsSmall) {
  test::TempSupportDir dir;
  const Json collections = largeCollections();
  {
    QSettings old;  // the layout of earlier versions: the whole mirror inside the settings file
    old.setValue(profilePreferenceKey(kCollectionsPreference), QString::fromStdString(dumpCompact(collections)));
    old.setValue(profilePreferenceKey(kPluginDataPreference), QStringLiteral("{\"kept\":1}"));
    old.sync();
  }
  const QString settingsFile = QSettings().fileName();
  ASSERT_GT(QFileInfo(settingsFile).size(), 200 * 1024);

  StartupServices started;
  LaunchScreen screen(defaultStartupSteps(), [&](const StartupServices& services, QWidget* parent) {
    started = services;
    return new QLabel(QStringLiteral("root"), parent);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.state() != LaunchScreen::State::Waiting; }, 20000));
  ASSERT_EQ(screen.state(), LaunchScreen::State::Done) << screen.errorText().toStdString();
  auto* host = qobject_cast<PluginHost*>(started.host);
  ASSERT_NE(host, nullptr);
  WorkspaceStore& store = *started.store;
  ASSERT_FALSE(store.collections.empty());
  EXPECT_EQ(store.collections[0]->id, "mirrored");
  EXPECT_EQ(store.collections[0]->requests.size(), 200u);
  EXPECT_EQ(store.pluginData.value("kept", 0), 1);

  // A plugin switched off, as the plugin list's switch does, once the built-in sync has saved its set.
  const std::string id = "core-request-composer";
  auto storedEnabled = [&] {
    QFile storeFile(host->pluginStoreFile());
    if (!storeFile.open(QIODevice::ReadOnly)) return std::optional<bool>();
    return enabledIn(parseJson(storeFile.readAll().toStdString()).value_or(Json()), id);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedEnabled().has_value() && host->findPlugin(id); }, 20000));
  const bool before = host->findPlugin(id)->enabled;
  test::waitForTask(pluginInstallsFor(*host).togglePluginEnabled(id));
  EXPECT_EQ(storedEnabled(), !before);
  const auto mirrored = Preferences().getString(profilePreferenceKey(QString::fromLatin1(kPluginsPreferenceName)));
  ASSERT_TRUE(mirrored.has_value());
  EXPECT_EQ(enabledIn(parseJson(mirrored->toStdString()).value_or(Json()), id), !before);

  // The next save writes the mirrors into files of their own; the settings file keeps small keys only.
  store.pluginData["touched"] = true;
  test::waitForTask(saveNow(store));
  EXPECT_LT(QFileInfo(settingsFile).size(), 16 * 1024);
  const auto collectionsMirror = Preferences().getString(profilePreferenceKey(kCollectionsPreference));
  ASSERT_TRUE(collectionsMirror.has_value());
  EXPECT_EQ(parseJson(collectionsMirror->toStdString()).value_or(Json())[0]["requests"].size(), 200u);
  delete host;
}

}  // namespace
