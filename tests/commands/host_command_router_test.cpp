// The router wired over a real plugin host: commands reach the host's catalog, and a router that
// outlives its host fails with a sentence instead of touching freed objects.
#include "commands/host_command_context.h"

#include "plugins/plugin_host.h"
#include "support/await_task.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::string failureOf(const CommandRouter& router, const std::string& id) {
  try {
    test::awaitTask(router.executeCommand(id));
  } catch (const std::exception& e) {
    return errorText(e);
  }
  return "no failure";
}

TEST(HostCommandRouter, CommandsReachTheHostsPluginsAndTimersReachTheRouter) {
  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host(store);
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = "sample";
  host.installedPlugins().push_back(plugin);
  host.builtInPluginIds = {"sample"};
  host.setCommandRegistry({{"gone.command", PluginCommandEntry{"gone.command", "uninstalled"}}});

  const CommandRouter router = commandRouterFor(host);
  EXPECT_EQ(test::awaitTask(router.executeCommand("core.plugin.installSample")),
            messageAction("Sample plugins ready",
                          "1 sample plugins are installed. Existing enabled and disabled choices were preserved."));
  EXPECT_EQ(failureOf(router, "gone.command"),
            "Exception: The plugin of this command is no longer installed: gone.command");
  EXPECT_EQ(test::awaitTask(host.executeCommand(QStringLiteral("core.plugin.scanDirectoryPicker"))),
            (Json{{"__action", "scanDirectoryPicker"}}));
  EXPECT_EQ(&commandRouterFor(host).context(), &router.context());
}

TEST(HostCommandRouter, ARouterThatOutlivesItsHostFailsOnlyWhereItNeedsTheHost) {
  test::TempSupportDir support;
  WorkspaceStore store;
  auto host = std::make_unique<PluginHost>(store);
  const CommandRouter router = commandRouterFor(*host);
  host.reset();

  const std::string gone = std::string("Exception: ") + kPluginHostGone;
  for (const char* id : {"core.save", "core.plugin.installSample", "add body", "some.plugin.command"})
    EXPECT_EQ(failureOf(router, id), gone) << id;
  // Commands that need no subsystem still answer; a send asked for has nobody left to run it.
  EXPECT_EQ(test::awaitTask(router.executeCommand("ui.hide")), (Json{{"__action", "ui.hide"}}));
  EXPECT_EQ(test::awaitTask(router.executeCommand("core.request.send")), nullptr);
}

}  // namespace
}  // namespace korvane
