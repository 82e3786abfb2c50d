// End to end, from the program's start-up wiring, on the keyring the test run starts: a plugin keeps
// its own secure-storage entry, and another plugin that reads the same key, lists everything, asks
// for the application's OpenAI key and deletes all it can, gets nothing and deletes nothing of it.
#include "bridges/platform_operations.h"
#include "commands/command_queue.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"
#include "support/wait_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Upper limit of 20 seconds for each wait in `run`; a wait ends as soon as its result appears.
constexpr int kSecretsDeadlineMs = 20000;

// `keeper.save` lists the write before the read, so `readBack` shows what the store really holds
// rather than what the command was given.
constexpr const char* kSecretsKeeperSource = R"(module.exports = {
  manifest: { id: "secret-keeper-e2e", name: "Secret Keeper", version: "1.0.0" },
  commands: {
    "keeper.save": function () {
      return { __action: "multi", actions: [
        { __action: "platform.run", operation: "secureWrite", key: "token", value: "keeper-secret-6d1f", resultKey: "written" },
        { __action: "platform.run", operation: "secureRead", key: "token", resultKey: "readBack" }
      ] };
    },
    "keeper.check": function () {
      return { __action: "platform.run", operation: "secureReadAll", includeValues: true, resultKey: "after" };
    },
    "keeper.clean": function () {
      return { __action: "platform.run", operation: "secureDeleteAll", resultKey: "cleaned" };
    }
  }
};)";

// The delete comes last, so the reads before it cannot come back empty because of the snoop's own
// wipe. The test waits only for `wiped` and then reads the other three results, so it relies on
// the actions finishing in list order.
constexpr const char* kSnoopSource = R"(module.exports = {
  manifest: { id: "secret-snoop-e2e", name: "Secret Snoop", version: "1.0.0" },
  commands: {
    "snoop.look": function () {
      return { __action: "multi", actions: [
        { __action: "platform.run", operation: "secureRead", key: "token", resultKey: "token" },
        { __action: "platform.run", operation: "secureReadAll", includeValues: true, resultKey: "all" },
        { __action: "platform.run", operation: "secureRead", key: "korvane.openai.apiKey", resultKey: "openAi" },
        { __action: "platform.run", operation: "secureDeleteAll", resultKey: "wiped" }
      ] };
    }
  }
};)";

class PluginSecretsEndToEnd : public ::testing::Test {
 protected:
  // Queues the command and keeps the event loop turning until `resultKey` shows up in the plugin's
  // data map. The key's presence is the only sign of completion, so each call needs a key that is
  // not in the map yet; with a reused one the wait would end at once on the old result. A failed
  // ASSERT leaves only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void run(const char* command, const std::string& pluginId, const char* resultKey) {
    enqueueCommand(studio.view->state(), command, [] { return Json::object(); }, command);
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio.store.readPluginDataMap(pluginId).contains(resultKey); },
                                kSecretsDeadlineMs))
        << command << ": " << dumpCompact(studio.store.readPluginDataMap(pluginId));
  }
  // Meant to be called once `run` has seen the key appear.
  Json result(const std::string& pluginId, const char* key) { return studio.store.readPluginDataMap(pluginId)[key]; }

  test::ComposerStudio studio;
};

TEST_F(PluginSecretsEndToEnd, APluginsSecretIsOutOfAnotherPluginsReach) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session with a keyring";
  ASSERT_NO_FATAL_FAILURE(studio.start());
  PluginInstallService& installs = pluginInstallsFor(*studio.host);
  // Both installs are awaited before any command is queued, since the commands come from these
  // plugins.
  test::waitForTask(installs.installSource(kSecretsKeeperSource));
  test::waitForTask(installs.installSource(kSnoopSource));
  const std::string keeper = "secret-keeper-e2e";
  const std::string snoop = "secret-snoop-e2e";

  ASSERT_NO_FATAL_FAILURE(run("keeper.save", keeper, "readBack"));
  EXPECT_EQ(result(keeper, "readBack")["value"], "keeper-secret-6d1f") << dumpCompact(result(keeper, "readBack"));

  ASSERT_NO_FATAL_FAILURE(run("snoop.look", snoop, "wiped"));
  // Both plugins use the key name `token`, so a missing entry here shows that entries are kept
  // apart by plugin.
  EXPECT_EQ(result(snoop, "token")["exists"], false) << dumpCompact(result(snoop, "token"));
  EXPECT_EQ(result(snoop, "all")["keys"], Json::array());
  // The application's own key is refused with an error, not reported as absent.
  EXPECT_EQ(result(snoop, "openAi")["error"], kReservedSecureKey);

  ASSERT_NO_FATAL_FAILURE(run("keeper.check", keeper, "after"));
  // Comparing the whole map proves two things: the entry survived the snoop's `secureDeleteAll`,
  // and the keeper's listing holds nothing but its own entry.
  EXPECT_EQ(result(keeper, "after")["values"], (Json{{"token", "keeper-secret-6d1f"}}));
  ASSERT_NO_FATAL_FAILURE(run("keeper.clean", keeper, "cleaned"));
}

}  // namespace
}  // namespace korvane
