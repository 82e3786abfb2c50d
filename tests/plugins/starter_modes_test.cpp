/*
 * Checks how picking a starter mode switches the built-in plugins on and off, and what the starter
 * plugins themselves answer to their commands. The first group drives a real plugin host filled
 * with eight tiny plugins: a mode name goes in through applyStarterMode, and the tests then read
 * back the enabled flags, the mode recorded in the workspace store and the plugin store file. The
 * second group has no host: it runs a command of a starter plugin's script on data passed in and
 * compares the returned action. Nothing applies those actions, so a test with several steps copies
 * the returned value into its data before the next command.
 */
#include "plugins/workspace_plugin_set.h"

#include "core/error.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "workspace/starter_modes.h"
#include "workspace/workspace_store.h"
#include "collection_plugin_runs.h"

#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace korvane {
namespace {

// The id is pasted into single-quoted JavaScript strings, so it must hold no quote or backslash.
std::string tinyStarterPlugin(const std::string& id) {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id +
         "' }, transformApp: function (app) { return app; } };";
}

// The flags set here are the starting point for the mode tests, and they differ on purpose:
// built-in and user plugins both occur switched on and switched off, so a wrong switch in either
// direction shows up.
class StarterModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    // The order matters: enabledIds reports plugins in the order they are installed here, and the
    // expected lists below are written in that order.
    for (const auto& [id, on] : std::vector<std::pair<std::string, bool>>{
             {"first-launch-starter-hub", false}, {"starter-app-studio", false}, {"starter-workflow-studio", true},
             {"core-request-composer", true}, {"draggable-panels-test-plugin", true},
             {"live-theme-colour-picker-plugin", false}, {"user-plugin", true}, {"user-off", false}}) {
      auto plugin = std::make_shared<InstalledPlugin>();
      plugin->manifest.id = id;
      plugin->manifest.name = id;
      plugin->mainJs = tinyStarterPlugin(id);
      plugin->enabled = on;
      host.installedPlugins().push_back(plugin);
      // rfind with position 0 is a starts-with test. For "user-plugin" it returns 0 and the id
      // stays out of the built-in set; for "starter-app-studio" it returns npos and the id goes
      // in. Six of the eight plugins end up built in.
      if (id.rfind("user", 0) != 0) host.builtInPluginIds.insert(id);
    }
  }
  void TearDown() override {
    // The host is shut down while the test environment is still on, the reverse of the order in
    // SetUp.
    host.disposePluginHost();
    setTestEnvironment(false);
  }
  // Keyed by id and holding the disabled plugins too, so comparing two of these maps catches a
  // flag that changed in either direction.
  std::map<std::string, bool> flags() const {
    std::map<std::string, bool> out;
    for (const auto& p : host.installedPlugins()) out[p->manifest.id] = p->enabled;
    return out;
  }
  std::vector<std::string> enabledIds() const {
    std::vector<std::string> out;
    for (const auto& p : host.installedPlugins())
      if (p->enabled) out.push_back(p->manifest.id);
    return out;
  }

  test::TempSupportDir support;
  WorkspaceStore store;
  // Built from the store, so it is declared after it; members are destroyed in reverse order, and
  // the host goes first.
  PluginHost host{store};
};

// The cases share one host, so each mode starts from the flags the one before it left. After
// "app", for example, starter-app-studio is on and starter-workflow-studio off, and "workflow" has
// to swap them. In each case user-plugin stays on and user-off stays off, because a mode leaves
// plugins outside the built-in set alone.
TEST_F(StarterModeTest, ModesSwitchOnlyTheBuiltInPlugins) {
  struct Case {
    std::string mode;
    std::string recorded;
    std::vector<std::string> enabled;
  };
  const std::vector<Case> cases = {
      {" App ", "app", {"first-launch-starter-hub", "starter-app-studio", "draggable-panels-test-plugin", "user-plugin"}},
      {"workflow", "workflow",
       {"first-launch-starter-hub", "starter-workflow-studio", "draggable-panels-test-plugin", "user-plugin"}},
      {"THEME", "theme",
       {"first-launch-starter-hub", "draggable-panels-test-plugin", "live-theme-colour-picker-plugin", "user-plugin"}},
      {"rest", "rest",
       {"first-launch-starter-hub", "core-request-composer", "draggable-panels-test-plugin",
        "live-theme-colour-picker-plugin", "user-plugin"}},
      {"blank", "blank",
       {"first-launch-starter-hub", "draggable-panels-test-plugin", "live-theme-colour-picker-plugin", "user-plugin"}},
  };
  for (const auto& c : cases) {
    test::waitForTask(applyStarterMode(&host, c.mode));
    EXPECT_EQ(enabledIds(), c.enabled) << c.mode;
    // The mode is recorded trimmed and in lower case: " App " becomes "app". Theme and blank
    // enable the same plugins here, so this entry is what tells them apart.
    EXPECT_EQ(store.pluginData[kStarterModeEntry], c.recorded);
  }
  EXPECT_TRUE(QFile::exists(host.pluginStoreFile()));
}

TEST_F(StarterModeTest, UnknownModeFailsBeforeAnythingChanges) {
  const auto before = flags();
  try {
    test::waitForTask(applyStarterMode(&host, " arcade"));
    FAIL() << "the mode should be refused";
  } catch (const AppException& error) {
    // The message quotes the mode as it was passed in, untrimmed: one of the two spaces belongs to
    // the sentence, the other to " arcade".
    EXPECT_EQ(error.sentence(), "Unknown starter mode:  arcade");
  }
  // Both the flags and the recorded mode must be untouched, so the name has to be checked before
  // the first switch.
  EXPECT_EQ(flags(), before);
  EXPECT_FALSE(store.pluginData.contains(kStarterModeEntry));
}

TEST_F(StarterModeTest, AModeMatchingTheFlagsWritesNoPluginStore) {
  test::waitForTask(applyStarterMode(&host, "workflow"));
  // The first call changes flags, since the hub starts switched off, and may write the file.
  // Removing it here means that a file found at the end can only come from the second call, which
  // has nothing to switch.
  QFile::remove(host.pluginStoreFile());
  test::waitForTask(applyStarterMode(&host, "workflow"));
  EXPECT_FALSE(QFile::exists(host.pluginStoreFile()));
}

// Unlike a mode, an explicit list governs user plugins as well: user-plugin is not listed and goes
// off, user-off is listed and goes on. The result follows the installation order, not the order of
// the list.
TEST_F(StarterModeTest, HostPluginsFollowAListAndIgnoreUnknownIds) {
  HostWorkspacePlugins plugins(&host);
  // Switched on beforehand, so the list also covers a plugin that is already on and has to stay
  // on.
  host.findPlugin("live-theme-colour-picker-plugin")->enabled = true;
  plugins.applyEnabledPluginIds({"user-off", "no-such-plugin", "live-theme-colour-picker-plugin"});
  EXPECT_EQ(enabledIds(), (std::vector<std::string>{"live-theme-colour-picker-plugin", "user-off"}));
  EXPECT_EQ(plugins.enabledPluginIds(), (std::vector<std::string>{"live-theme-colour-picker-plugin", "user-off"}));
}

class StarterPlugins : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }
};

TEST_F(StarterPlugins, HubRemembersTheChoiceAndSwitchesTheMode) {
  // The choice is merged into the hub's stored data, so "seen" survives next to the new
  // "selected". " Workflow" is trimmed and put in lower case before it is stored and before it
  // becomes the end of the command name.
  const Json answer = test::runPluginCommand("first-launch-starter-hub.js", "starterHub.choose",
                                             {{"payload", {{"mode", " Workflow"}}},
                                              {"pluginData", {{"first-launch-starter-hub", {{"seen", true}}}}}});
  EXPECT_EQ(answer, (Json{{"__action", "multi"},
                          {"actions", Json::array({{{"__action", "setPluginData"},
                                                    {"key", "first-launch-starter-hub"},
                                                    {"value", {{"seen", true}, {"selected", "workflow"}}}},
                                                   {{"__action", "runCommand"}, {"command", "core.starterMode.workflow"}}})}}));
  for (const auto& mode : {"app", "game", "workflow", "device", "theme", "rest", "blank"})
    EXPECT_TRUE(isKnownStarterMode(mode)) << mode;
  // An unknown mode is answered with a message instead of the two actions, even when no plugin
  // data is passed.
  EXPECT_EQ(test::runPluginCommand("first-launch-starter-hub.js", "starterHub.choose", {{"payload", {{"mode", "x"}}}})
                .value("__action", ""),
            "showMessage");
}

TEST_F(StarterPlugins, AppStudioBuildsAScreen) {
  // The payload below names only a kind, so the new button takes its text from the stored
  // nextText, trimmed to "Sign in".
  Json data = {{"starter-app-studio", {{"title", "Login"}, {"nextText", " Sign in "}}}};
  Json answer = test::runPluginCommand("starter-app-studio.js", "appStudio.addComponent",
                                       {{"payload", {{"kind", "button"}}}, {"pluginData", data}});
  ASSERT_EQ(answer.value("__action", ""), "setPluginData");
  EXPECT_EQ(answer["value"]["components"], Json::array({{{"kind", "button"}, {"text", "Sign in"}}}));
  EXPECT_EQ(answer["value"]["title"], "Login");
  data["starter-app-studio"] = answer["value"];
  answer = test::runPluginCommand("starter-app-studio.js", "appStudio.removeLast", {{"pluginData", data}});
  EXPECT_EQ(answer["value"]["components"], Json::array());
  // The data still holds the one button, as the answer of removeLast was not copied back. A kind
  // the studio does not know yields a message and no new data.
  answer = test::runPluginCommand("starter-app-studio.js", "appStudio.addComponent",
                                  {{"payload", {{"kind", "video"}}}, {"pluginData", data}});
  EXPECT_EQ(answer.value("__action", ""), "showMessage");
}

TEST_F(StarterPlugins, WorkflowStudioRunsItsStepsInOrder) {
  // With no payload, the first step takes its request from nextRequestId, trimmed to "req-1"; the
  // second step names its request in the payload.
  Json data = {{"starter-workflow-studio", {{"nextRequestId", " req-1 "}}}};
  Json answer = test::runPluginCommand("starter-workflow-studio.js", "workflowStudio.addStep", {{"pluginData", data}});
  data["starter-workflow-studio"] = answer["value"];
  answer = test::runPluginCommand("starter-workflow-studio.js", "workflowStudio.addStep",
                                  {{"payload", {{"requestId", "req-2"}, {"name", "Second"}}}, {"pluginData", data}});
  data["starter-workflow-studio"] = answer["value"];
  EXPECT_EQ(data["starter-workflow-studio"]["steps"].size(), 2u);
  answer = test::runPluginCommand("starter-workflow-studio.js", "workflowStudio.run", {{"pluginData", data}});
  // Result keys count from 1 in step order, so the first request's answer goes under
  // workflowStep1.
  EXPECT_EQ(answer, (Json{{"__action", "multi"},
                          {"actions", Json::array({{{"__action", "sendRequestById"}, {"requestId", "req-1"},
                                                    {"resultKey", "workflowStep1"}},
                                                   {{"__action", "sendRequestById"}, {"requestId", "req-2"},
                                                    {"resultKey", "workflowStep2"}}})}}));
  EXPECT_EQ(test::runPluginCommand("starter-workflow-studio.js", "workflowStudio.run", {{"pluginData", Json::object()}})
                .value("__action", ""),
            "showMessage");
}

}  // namespace
}  // namespace korvane
