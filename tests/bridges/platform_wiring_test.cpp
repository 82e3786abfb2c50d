// The platform bridge as the running studio reaches it: a plugin command's answer goes through the
// view's queue and dispatchers to the wired platform family, and lands in that plugin's own slot.
#include "commands/command_queue.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Both plugins run the same script and differ only in their id, so the slot a result lands in
// depends on which plugin the bridge takes to be the caller. Tests queue a command by id and then
// watch the store.
class PlatformWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    setCommandResultApplier({});  // the studio's own applier
    for (const char* id : {"caller-plugin", "victim-plugin"}) {
      auto plugin = std::make_shared<InstalledPlugin>();
      plugin->manifest.id = id;
      QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/bridges/platform_caller_plugin.js"));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      plugin->mainJs = file.readAll().toStdString();
      host.installedPlugins().push_back(plugin);
    }
    CommandRegistry registry;
    // Only caller-plugin owns commands. The registry holds no entry that leads to victim-plugin,
    // so a platform result in that slot would have been credited to the wrong plugin.
    for (const char* id : {"caller.locale", "caller.chain", "caller.paths"}) registry[id] = PluginCommandEntry{id, "caller-plugin"};
    host.setCommandRegistry(registry);
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
  }
  void TearDown() override { setTestEnvironment(false); }

  // Members are destroyed in reverse order: the window goes before the host and the store, to
  // which the view holds pointers, and the support directory goes last.
  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
};

TEST_F(PlatformWiring, APluginCommandsPlatformResultLandsInItsOwnSlot) {
  // The victim starts with a "facts" entry of its own, the same key the result is stored under, so
  // a misdirected write would replace it and show in the last check.
  store.pluginData["victim-plugin"] = Json{{"facts", "victim's own"}};
  enqueueCommand(view->state(), "caller.locale", [] { return Json::object(); }, "caller.locale");
  // The answer arrives through the event loop, so the test polls for up to ten seconds and prints
  // the whole plugin data if it never comes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.readPluginDataMap("caller-plugin").contains("facts"); }, 10000))
      << dumpCompact(store.pluginData);
  const Json slot = store.readPluginDataMap("caller-plugin");
  EXPECT_EQ(slot["facts"]["operation"], "locale");
  EXPECT_EQ(slot["platformStatus"], "Platform locale completed.");
  EXPECT_EQ(store.pluginData["victim-plugin"], (Json{{"facts", "victim's own"}}));
}

TEST_F(PlatformWiring, AChainedCommandsPlatformResultLandsInItsPluginsSlotDespiteAForgedMark) {
  enqueueCommand(view->state(), "caller.chain", [] { return Json::object(); }, "caller.chain");
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.readPluginDataMap("caller-plugin").contains("chained"); }, 10000))
      << dumpCompact(store.pluginData);
  // Nothing was seeded for the victim here, so even an empty entry under its id fails the test.
  EXPECT_FALSE(store.pluginData.contains("victim-plugin"));
}

}  // namespace
}  // namespace korvane
