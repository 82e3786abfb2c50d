// The plugin data reaches every transform of a rebuild once, however many plugins run before it, and
// the published definition still carries the keys the last transform added.
#include "plugins/app_definition_rebuild.h"
#include "rebuild_fake_host.h"
#include "support/log_capture.h"

#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::FakeRebuildHost;
using test::pluginFromSource;

std::string appending(const std::string& id) {
  return "module.exports = { manifest: { id: '" + id + "', name: '" + id + "' },\n"
         "  transformApp: function (app, api) { api.ui.append(app, 'mainPanel', { type: 'text', id: '" + id +
         "', seen: String(app.pluginData.marker).length === 16 });\n"
         "  return app; } };";
}

class RebuildPluginDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    host.data = Json{{"marker", "unique-value-456"}};
  }
  void TearDown() override { setTestEnvironment(false); }
  Json rebuild() {
    host.scripts.clear();
    test::waitForTask(rebuilder.rebuildAppDefinition());
    return host.definition;
  }

  FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
};

TEST_F(RebuildPluginDataTest, EveryTransformGetsThePluginDataOnce) {
  host.plugins = {pluginFromSource("a", appending("a")), pluginFromSource("b", appending("b")),
                  pluginFromSource("c", appending("c"))};
  const Json def = rebuild();
  ASSERT_EQ(host.scripts.size(), 3u);
  for (const QString& script : host.scripts) EXPECT_EQ(script.count(QStringLiteral("unique-value-456")), 1);

  const Json& main = def["layout"]["children"][1]["children"];
  ASSERT_EQ(main.size(), 3u);
  for (const Json& child : main) EXPECT_EQ(child["seen"], true) << "each plugin saw the data";
  for (const char* key : {"pluginData", "appData", "appdata", "pluginBus", "state"})
    EXPECT_TRUE(def.contains(key)) << key;
  EXPECT_EQ(def["pluginData"]["marker"], "unique-value-456");
}

TEST_F(RebuildPluginDataTest, ALastTransformThatFailsLeavesTheKeysAsItWasHandedThem) {
  host.plugins = {pluginFromSource("a", appending("a")),
                  pluginFromSource("bad", "module.exports = { transformApp: function () { throw new Error('no'); } };")};
  test::LogCapture log;
  const Json def = rebuild();
  EXPECT_EQ(def["layout"]["children"][1]["children"].size(), 1u);
  for (const char* key : {"pluginData", "appData", "appdata", "pluginBus", "state"})
    EXPECT_TRUE(def.contains(key)) << key;
  EXPECT_EQ(def["appdata"]["marker"], "unique-value-456");
}

}  // namespace
}  // namespace korvane
