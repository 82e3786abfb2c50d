// End to end on the started program (real start-up wiring, built-in plugins, the plugin host's
// timers, the studio's command queue and dispatchers): what a plugin command answers reaches the
// state file without a quit, timer commands see what platform actions wrote to a plugin's slot, and
// a Postman file imported through the import command keeps its requests whole.
#include "commands/command_queue.h"
#include "commands/command_result_application.h"
#include "commands/studio_action_wiring.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"
#include "support/wait_task.h"
#include "workspace/workspace_store.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A user plugin with a command that answers a write, a platform action and a timer that
// reports what it sees of the slot the platform action writes.
constexpr const char* kResultsPlugin = R"JS(
module.exports = {
  manifest: { id: 'results-probe', name: 'Results probe', version: '1.0.0' },
  commands: {
    'probe.store': function () { return { __action: 'setPluginData', key: 'storedByCommand', value: { n: 1 } }; },
    'probe.platform': function () { return { __action: 'platform.run', operation: 'systemInfo', resultKey: 'info' }; },
    'probe.tick': function (ctx) {
      var slot = ctx.getPluginData('results-probe', {}) || {};
      var next = {};
      for (var key in slot) next[key] = slot[key];
      next.ticks = (slot.ticks || 0) + 1;
      ctx.setPluginData('results-probe', next);  // the timer keeps its own count in the same slot
      return { __action: 'setPluginData', key: 'timerSaw', value: { info: !!slot.info, ticks: next.ticks } };
    }
  },
  timers: [{ id: 'tick', name: 'Probe tick', command: 'probe.tick', intervalSeconds: 1 }]
};
)JS";

void installStoredPlugin(test::ComposerStudio& studio, const char* source) {
  const Json stored = Json::array({Json{{"manifest", Json{{"id", "results-probe"}, {"name", "Results probe"}}},
                                        {"mainJs", source},
                                        {"enabled", true}}});
  QFile file(studio.support.file(QStringLiteral("plugins.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(dumpCompact(stored)));
}

// The plugin data of the state file on disk, or null while there is none.
Json savedPluginData(test::ComposerStudio& studio) {
  QFile file(studio.support.file(QStringLiteral("app_state.json")));
  if (!file.open(QIODevice::ReadOnly)) return Json();
  const auto document = parseJson(file.readAll().toStdString());
  return document ? mapOf(*document, "pluginData") : Json();
}

// Queues a command on the studio's serial command queue, as a pressed button does.
void press(test::ComposerStudio& studio, const char* command) {
  enqueueCommand(studio.view->state(), QString::fromLatin1(command), [] { return Json::object(); },
                 QString::fromLatin1(command));
}

TEST(PluginResultsEndToEnd, ACommandsWriteReachesTheStateFileWithoutAQuit) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(installStoredPlugin(studio, kResultsPlugin));
  ASSERT_NO_FATAL_FAILURE(studio.start());
  ASSERT_NO_FATAL_FAILURE(press(studio, "probe.store"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return has(studio.store.pluginData, "storedByCommand"); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return savedPluginData(studio).contains("storedByCommand"); }, 10000))
      << dumpCompact(savedPluginData(studio)).substr(0, 400);
  // The timer's answer is saved too, though nothing but the host runs it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return savedPluginData(studio).contains("timerSaw"); }, 10000));
}

TEST(PluginResultsEndToEnd, TimerCommandsSeeWhatAPlatformActionWroteToTheSlot) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(installStoredPlugin(studio, kResultsPlugin));
  ASSERT_NO_FATAL_FAILURE(studio.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return has(studio.store.pluginData, "timerSaw"); }, 10000));
  EXPECT_FALSE(studio.store.pluginData["timerSaw"]["info"].get<bool>());

  setTestEnvironment(false);  // plugin modules come from the worker's cache, as in the program
  ASSERT_NO_FATAL_FAILURE(press(studio, "probe.platform"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return has(mapOf(studio.store.pluginData, "results-probe"), "info"); }, 10000));
  // No other press: the next ticks see the result.
  EXPECT_TRUE(QTest::qWaitFor([&] { return studio.store.pluginData["timerSaw"].value("info", false); }, 5000))
      << dumpCompact(studio.store.pluginData["timerSaw"]);
  // The timer's own writes of the slot keep the result in it.
  const int ticks = studio.store.pluginData["timerSaw"].value("ticks", 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio.store.pluginData["timerSaw"].value("ticks", 0) >= ticks + 2; }, 8000));
  EXPECT_TRUE(has(mapOf(studio.store.pluginData, "results-probe"), "info"));
  EXPECT_TRUE(studio.store.pluginData["timerSaw"].value("info", false));
  setTestEnvironment(true);
}

// The import command of the built-in collection import plugin, run and applied as the studio runs
// a command: the collection lands in the store with its requests whole.
TEST(PluginResultsEndToEnd, AnImportedPostmanFileKeepsItsRequestsWhole) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio.host->findPlugin("collection-import-hierarchy-plugin") != nullptr; },
                              20000));
  QFile fixture(QStringLiteral(KORVANE_FIXTURES_DIR "/postman/v20_lost_parts.postman_collection.json"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const Json args = {{"file", {{"name", "lost.json"}, {"text", fixture.readAll().toStdString()}}}};

  StudioServicesPtr services = studioServicesOf(studio.view->state());
  ASSERT_TRUE(services);
  const Json answer = test::waitForTask(executeStudioCommand(services, "collectionImport.fromFile", args));
  test::waitForTask(applyCommandResult(services, answer, "collectionImport.fromFile"));

  CollectionPtr imported;
  for (const CollectionPtr& collection : studio.store.collections)
    if (collection->name == "Lost parts") imported = collection;
  ASSERT_TRUE(imported);
  ASSERT_EQ(imported->requests.size(), 4u);
  EXPECT_EQ(imported->requests[0]->headers, (Json{{"Accept", "application/json"}, {"X-On", "yes"}}));
  EXPECT_EQ(imported->requests[1]->url, "https://api.example.com:8443/v1/items?limit=10");
  const auto body = parseJson(imported->requests[2]->body);
  ASSERT_TRUE(body) << imported->requests[2]->body;
  EXPECT_EQ((*body)["variables"], Json::object());
}

}  // namespace
}  // namespace korvane
