// A command pressed in a real studio view runs through the view's queue, the router and the
// JavaScript engine, and its answer takes effect on that view through the studio's own applier.
#include "app/plugin_debug_log.h"
#include "app/workspace_store.h"
#include "plugins/command_queue.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/temp_support_dir.h"
#include "targets/target_registry.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace korvane {
namespace {

class QueueResults : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    TargetRegistry::instance().clear();
    setCommandResultApplier({});  // the studio's own applier
    auto plugin = std::make_shared<InstalledPlugin>();
    plugin->manifest.id = "command-probe";
    QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/commands/command_probe_plugin.js"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    plugin->mainJs = file.readAll().toStdString();
    host.installedPlugins().push_back(plugin);
    CommandRegistry registry;
    registry["probe.disable"] = PluginCommandEntry{"probe.disable", "command-probe"};
    host.setCommandRegistry(registry);
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
  }
  void TearDown() override {
    setTestEnvironment(false);
    TargetRegistry::instance().clear();
  }
  bool idle() {
    return !view->state().queueDraining && view->state().extension<CommandQueueEntries>().waiting.empty();
  }
  static PayloadBuilder payloadOf(Json payload) {
    return [payload] { return Json{{"payload", payload}}; };
  }
  std::vector<std::string> uiCommandLines() {
    std::vector<std::string> out;
    for (const Json& line : listOf(store.pluginData, kPluginDebugLogsEntry)) {
      const std::string text = textForm(line);
      const auto at = text.find("[ui-command] ");
      if (at != std::string::npos) out.push_back(text.substr(at + 13));
    }
    return out;
  }

  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
};

TEST_F(QueueResults, AnswersOfBuiltInAndPluginCommandsTakeEffectOnTheView) {
  enqueueCommand(view->state(), "ui.hide", payloadOf(Json{{"targetId", "a"}}), "ui.hide");
  enqueueCommand(view->state(), "UI.Disable", payloadOf(Json{{"targetId", "b"}}), "UI.Disable");
  enqueueCommand(view->state(), "probe.disable", payloadOf(Json::object()), "probe.disable");
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && uiCommandLines().size() == 3; }, 5000))
      << dumpCompact(store.pluginData.value("lastPluginRuntimeError", Json()));

  RuntimeUiRegistry& registry = view->state().runtimeUiRegistry();
  EXPECT_TRUE(registry.containsHidden("a"));
  EXPECT_EQ(registry.overridesFor("b"), (Json{{"disabled", true}}));
  // The plugin's selector queued ui.disable for "#ghost": the host hands the multi back whole.
  EXPECT_EQ(registry.overridesFor("ghost"), (Json{{"disabled", true}}));
  const auto lines = uiCommandLines();
  EXPECT_EQ(lines[0], "ui.hide returned Map(action=ui.hide command=null keys=[__action,targetId])");
  EXPECT_EQ(lines[2].rfind("probe.disable returned Map(action=multi", 0), 0u) << lines[2];
  EXPECT_FALSE(store.pluginData.contains("lastPluginRuntimeError"));
}

}  // namespace
}  // namespace korvane
