// "ui.triggerTarget:<query>" through a real plugin host's router: the query reads the definition the
// host published and runs the best node's command through the same router.
#include "commands/host_command_context.h"
#include "commands/ui_target_query.h"

#include "plugins/plugin_host.h"
#include "support/await_task.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(HostUiTargetQuery, TheHostsDefinitionIsQueriedAndItsMatchRunsThroughTheRouter) {
  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host(store);
  const CommandRouter router = commandRouterFor(host);
  // The host's own definition has buttons; being a button matches no query.
  EXPECT_EQ(test::awaitTask(router.executeCommand("ui.triggerTarget:zqxv")),
            messageAction(kUiTargetMessageTitle, "No UI target found for: zqxv"));

  host.publishAppDefinition(Json{
      {"type", "column"},
      {"children", Json::array({Json{{"type", "button"}, {"id", "hider"}, {"text", "Hide it"}, {"command", "ui.hide"}},
                                Json{{"type", "button"}, {"id", "loop"}, {"command", "core.ui.triggerTarget:loop"}}})}});
  EXPECT_EQ(test::awaitTask(router.executeCommand("core.ui.triggerTarget:hide it")), (Json{{"__action", "ui.hide"}}));
  // A node whose command queries for itself again stops with a message.
  EXPECT_EQ(test::awaitTask(router.executeCommand("ui.triggerTarget:loop")),
            messageAction(kUiTargetMessageTitle, uiTargetCycleMessage("loop")));
}

}  // namespace
}  // namespace korvane
