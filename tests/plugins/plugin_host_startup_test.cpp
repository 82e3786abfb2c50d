// Start-up creates and starts the plugin host after the store is loaded; a failing plugin load
// shows the start failure screen.
#include "core/json.h"
#include "shell/launch_screen.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_startup.h"
#include "plugins/app_definition.h"
#include "support/temp_support_dir.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

QString shownText(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(name);
  return label && label->isVisibleTo(root) ? label->text() : QString();
}

}  // namespace

TEST(PluginHostStartup, StartUpStartsTheHostOnTheLoadedStore) {
  test::TempSupportDir dir;
  const Json stored = Json::array({Json{
      {"manifest", Json{{"id", "startup.plugin"}, {"name", "Startup"}}},
      {"mainJs", "module.exports = { commands: { \"startup.ping\": function () { return null; } },\n"
                 "  transformApp: function (app, api) { app.title = 'Started'; return app; } };"},
      {"enabled", true}}});
  QFile file(dir.file(QStringLiteral("plugins.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(dumpCompact(stored)));
  file.close();

  // Setups stay registered for the whole run: count through a value that outlives this test.
  static int setupsSeen = 0;
  setupsSeen = 0;
  addPluginHostSetup([](PluginHost&) { ++setupsSeen; });
  StartupServices seen;
  Json definitionAtStart;
  size_t pingEntries = 0;
  LaunchScreen screen(defaultStartupSteps(), [&](const StartupServices& services, QWidget* parent) {
    // What the start itself produced; the built-in sync goes on in the background afterwards.
    seen = services;
    if (auto* started = qobject_cast<PluginHost*>(services.host)) {
      definitionAtStart = started->appDefinition();
      pingEntries = started->commandRegistry().count("startup.ping");
    }
    return new QLabel(QStringLiteral("root"), parent);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.state() != LaunchScreen::State::Waiting; }, 10000));
  ASSERT_EQ(screen.state(), LaunchScreen::State::Done) << screen.errorText().toStdString();
  auto* host = qobject_cast<PluginHost*>(seen.host);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(&host->store(), seen.store);
  EXPECT_EQ(pingEntries, 1u);
  EXPECT_EQ(textOf(definitionAtStart, "title"), "Started");
  // The built-in sync runs after the start and installs the bundled plugins.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host->findPlugin("core-request-composer") != nullptr; }, 20000));
  EXPECT_NE(host->findPlugin("startup.plugin"), nullptr);
  EXPECT_EQ(setupsSeen, 1);
  delete host;
}

TEST(PluginHostStartup, FailingPluginLoadShowsTheStartFailure) {
  test::TempSupportDir dir;
  Preferences preferences;
  preferences.setString(profilePreferenceKey(QStringLiteral("plugins")), QStringLiteral("{\"broken\": true}"));
  preferences.sync();
  LaunchScreen screen(defaultStartupSteps(), [](const StartupServices&, QWidget* parent) {
    return new QLabel(QStringLiteral("root"), parent);
  });
  screen.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.state() != LaunchScreen::State::Waiting; }, 10000));
  EXPECT_EQ(screen.state(), LaunchScreen::State::Failed);
  EXPECT_EQ(shownText(&screen, "launchHeading"), QString::fromLatin1(kStartFailedHeading));
  EXPECT_TRUE(screen.errorText().contains(QString::fromLatin1(kStoredListNotArray))) << screen.errorText().toStdString();
}
