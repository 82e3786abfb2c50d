// The shell's start-up wiring: the studio's builders and build hook, the plugin host with its router
// and built-in sync, and the start-up that creates and starts that host after the store is loaded
// (a failing plugin load shows the start failure screen).
#include "core/error.h"
#include "core/json.h"
#include "shell/launch_screen.h"
#include "shell/subsystem_wiring.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "plugins/app_definition.h"
#include "plugins/builtin_plugin_assets.h"
#include "plugins/plugin_source.h"
#include "renderer/node_builder.h"
#include "renderer/studio_view.h"
#include "workspace/workspace_store.h"
#include "support/wait_task.h"
#include "support/temp_support_dir.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <functional>
#include <set>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

QString shownText(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(name);
  return label && label->isVisibleTo(root) ? label->text() : QString();
}

}  // namespace

TEST(SubsystemWiring, RegistersEveryBuilderFamilyAndTheCoreTargetSeeding) {
  registerStudioSubsystems();
  registerStudioSubsystems();  // a second call changes nothing
  // One kind from each family of builders the wiring registers.
  for (const char* kind : {"column", "row", "text", "button", "input", "dropdown", "debugConsole", "responseViewer"})
    EXPECT_NE(nodeBuilder(kind), nullptr) << kind;

  // The studio build hook seeds the core target records in a main view's build.
  WorkspaceStore store;
  QWidget window;
  auto* view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
  view->setRoot(Json{{"type", "text"}, {"id", "wiredText"}, {"value", "x"}});
  view->rebuildNow();
  const Json stored = mapOf(store.pluginData, "uiTargetRegistry");
  EXPECT_TRUE(stored.contains("responseViewer")) << dumpCompact(stored);
}

TEST(SubsystemWiring, MadeHostRunsCommandsThroughTheRouter) {
  test::TempSupportDir dir;
  WorkspaceStore store;
  std::unique_ptr<PluginHost> host(makePluginHost(store));
  // A host without the router knows no command at all; with it, the built-in commands run.
  EXPECT_EQ(test::waitForTask(host->executeCommand(QStringLiteral("core.save"))), Json());
  EXPECT_THROW(test::waitForTask(host->executeCommand(QStringLiteral("wiring.none"))), AppException);
  host->disposePluginHost();
}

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

  int setupsSeen = 0;
  StartupServices seen;
  Json definitionAtStart;
  size_t pingEntries = 0;
  LaunchScreen screen(defaultStartupSteps([&setupsSeen](PluginHost&) { ++setupsSeen; }),
                      [&](const StartupServices& services, QWidget* parent) {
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

// A saved workspace's collections reach the first transform as they were read, and what the start
// kept of the file for that is gone once it is over.
TEST(PluginHostStartup, TheFirstTransformSeesTheSavedCollectionsAndTheStartKeepsNoCopy) {
  test::TempSupportDir dir;
  const auto write = [&](const QString& name, const Json& value) {
    QFile file(dir.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(dumpCompact(value)));
  };
  const std::string body(300 * 1024, 'b');
  write(QStringLiteral("app_state.json"),
        Json{{"collections", Json::array({Json{{"id", "saved"},
                                                {"name", "Saved"},
                                                {"requests", Json::array({Json{{"id", "r1"},
                                                                               {"name", "Ping"},
                                                                               {"method", "POST"},
                                                                               {"url", "https://a.test"},
                                                                               {"headers", Json::object()},
                                                                               {"body", body}}})},
                                                {"folders", Json::array()}}})},
             {"activeCollectionId", "saved"}});
  write(QStringLiteral("plugins.json"),
        Json::array({Json{{"manifest", Json{{"id", "reads.state"}, {"name", "Reads state"}}},
                          {"mainJs", "module.exports = { transformApp: function (app, api) {\n"
                                     "  var r = api.state.collections[0].requests[0];\n"
                                     "  app.title = r.name + ' ' + r.body.length; return app; } };"},
                          {"enabled", true}}}));
  Json definitionAtStart;
  bool copyKept = true;
  QObject* startedHost = nullptr;
  LaunchScreen screen(defaultStartupSteps(), [&](const StartupServices& services, QWidget* parent) {
    startedHost = services.host;
    if (auto* host = qobject_cast<PluginHost*>(services.host)) definitionAtStart = host->appDefinition();
    copyKept = !services.store->collectionsAsLoaded.is_null();
    return new QLabel(QStringLiteral("root"), parent);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.state() != LaunchScreen::State::Waiting; }, 10000));
  ASSERT_EQ(screen.state(), LaunchScreen::State::Done) << screen.errorText().toStdString();
  EXPECT_EQ(textOf(definitionAtStart, "title"), "Ping " + std::to_string(body.size()));
  EXPECT_FALSE(copyKept);
  delete startedHost;
}

namespace {

// One start of the program's own start-up on the current support directory, until the built-in sync
// has settled on `settled`; answers the plugins as they were then, and the screen goes.
std::vector<InstalledPlugin> startUntil(const std::function<bool(PluginHost&)>& settled) {
  PluginHost* host = nullptr;
  std::vector<InstalledPlugin> plugins;
  {
    LaunchScreen screen(defaultStartupSteps(), [&](const StartupServices& services, QWidget* parent) {
      host = qobject_cast<PluginHost*>(services.host);
      return new QLabel(QStringLiteral("root"), parent);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.state() == LaunchScreen::State::Done; }, 10000));
    if (!host) return plugins;
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled(*host); }, 20000));
    for (const auto& plugin : host->installedPlugins()) plugins.push_back(*plugin);
    delete host;
  }
  return plugins;
}

std::string shippedSource(const std::string& file) {
  for (const CriticalPluginAsset& asset : loadCriticalPluginAssets())
    if (asset.path.endsWith(QString::fromStdString("/" + file))) return normalizePluginSource(asset.content.toStdString());
  return {};
}

}  // namespace

// The built-in plugins installed at the first start are the ones shipped; at a later start one of
// them is an older copy and one was turned off by the user: the older copy is replaced in place with
// the shipped source, the user's choice stays, and nothing is added twice.
TEST(PluginHostStartup, ALaterStartReplacesAnOlderBuiltInAndKeepsTheUsersChoice) {
  test::TempSupportDir dir;
  const std::size_t shipped = loadCriticalPluginAssets().size();
  const auto savedCount = [&dir] {
    QFile file(dir.file(QStringLiteral("plugins.json")));
    if (!file.open(QIODevice::ReadOnly)) return std::size_t{0};
    const auto stored = parseJson(file.readAll().toStdString());
    return stored && stored->is_array() ? stored->size() : std::size_t{0};
  };
  const auto first = startUntil([&](PluginHost& host) {
    return host.installedPlugins().size() == shipped && savedCount() == shipped;
  });
  ASSERT_EQ(first.size(), shipped);

  const std::string importer = shippedSource("variable-importer-plugin.js");
  ASSERT_FALSE(importer.empty());
  QFile file(dir.file(QStringLiteral("plugins.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  Json stored = *parseJson(file.readAll().toStdString());
  file.close();
  for (Json& plugin : stored) {
    const std::string id = plugin["manifest"]["id"].get<std::string>();
    if (id == "variable-importer-plugin") plugin["mainJs"] = "// an older copy\n" + importer;
    if (id == "curl-code-samples-plugin") plugin["enabled"] = false;
  }
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray::fromStdString(dumpCompact(stored)));
  file.close();

  const auto savedHoldsTheOlderCopy = [&dir] {
    QFile saved(dir.file(QStringLiteral("plugins.json")));
    return !saved.open(QIODevice::ReadOnly) || saved.readAll().contains("an older copy");
  };
  const auto later = startUntil([&](PluginHost& host) {
    const InstalledPluginPtr plugin = host.findPlugin("variable-importer-plugin");
    return plugin && plugin->mainJs == importer && !savedHoldsTheOlderCopy();
  });
  ASSERT_EQ(later.size(), shipped);
  std::set<std::string> ids;
  for (const InstalledPlugin& plugin : later) {
    ids.insert(plugin.manifest.id);
    const std::string id = plugin.manifest.id;
    if (id == "curl-code-samples-plugin") EXPECT_FALSE(plugin.enabled);
    else if (id == "variable-importer-plugin") EXPECT_TRUE(plugin.enabled);
  }
  EXPECT_EQ(ids.size(), shipped);
  EXPECT_EQ(savedCount(), shipped);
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
  // In the program's window the whole error shows, none of its wrapped lines cut off.
  screen.resize(1380, 900);
  QTest::qWait(20);
  auto* details = screen.findChild<QLabel*>(QStringLiteral("launchError"));
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->text(), screen.errorText());
  EXPECT_GE(details->height(), details->heightForWidth(details->width()));
  EXPECT_FALSE(screen.findChild<QWidget*>(QStringLiteral("launchWaitingPage")));
}
