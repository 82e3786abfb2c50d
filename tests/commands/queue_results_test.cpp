// A command pressed in a real studio view runs through the view's queue, the router and the
// JavaScript engine, and its answer takes effect on that view through the studio's own applier.
#include "workspace/plugin_debug_log.h"
#include "workspace/workspace_store.h"
#include "commands/command_queue.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/probe_studio.h"
#include "renderer/target_registry.h"

#include <QTest>
#include <gtest/gtest.h>

namespace korvane {
namespace {

class QueueResults : public test::ProbeStudioTest {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    TargetRegistry::instance().clear();
    setCommandResultApplier({});  // the studio's own applier
    ASSERT_NO_FATAL_FAILURE(makeStudio({"probe.disable", "probe.answer"}));
  }
  void TearDown() override {
    setTestEnvironment(false);
    TargetRegistry::instance().clear();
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
};

TEST_F(QueueResults, AnswersOfBuiltInAndPluginCommandsTakeEffectOnTheView) {
  enqueueCommand(view->state(), "ui.hide", payloadOf(Json{{"targetId", "a"}}), "ui.hide");
  enqueueCommand(view->state(), "UI.Disable", payloadOf(Json{{"targetId", "b"}}), "UI.Disable");
  enqueueCommand(view->state(), "probe.disable", payloadOf(Json::object()), "probe.disable");
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && uiCommandLines().size() == 3; }, 20000))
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

// A plugin answering setPluginData has the entry written once, by the host, under the key as given;
// the studio does not write it a second time (it would trim the key and write "k" as well).
TEST_F(QueueResults, PluginDataAnswersAreWrittenOnce) {
  const Json answers[] = {{{"__action", "setPluginData"}, {"key", " k "}, {"value", 1}},
                          {{"__action", "storage.set"}, {"key", " s "}, {"value", {{"a", 1}}}}};
  for (const Json& answer : answers)
    enqueueCommand(view->state(), "probe.answer", payloadOf(Json{{"answer", answer}}), "probe.answer");
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && store.pluginData.contains(" s "); }, 20000))
      << dumpCompact(store.pluginData);
  EXPECT_EQ(store.pluginData.value(" k ", Json()), 1);
  EXPECT_EQ(store.pluginData.value(" s ", Json()), (Json{{"a", 1}}));
  EXPECT_FALSE(store.pluginData.contains("k"));
  EXPECT_FALSE(store.pluginData.contains("s"));
  EXPECT_TRUE(uiCommandLines().empty());
  EXPECT_FALSE(store.pluginData.contains("lastPluginRuntimeError"));
}

}  // namespace
}  // namespace korvane
