// Plugins started by the real start-up wiring cannot cost each other their time: a beforeRequest
// hook or a chained command that loops is set aside itself (not the plugin whose timer asked for the
// sends or ran the command), and a hook
// that leaves traps in its JavaScript context leaves them for its own scripts only.
#include "core/json.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_quarantine.h"
#include "plugins/plugin_timers.h"
#include "shell/subsystem_wiring.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace korvane;

namespace {

Json storedPlugin(const char* id, const char* name, int priority, const std::string& body) {
  return Json{{"manifest", Json{{"id", id}, {"name", name}, {"priority", priority}}},
              {"mainJs", "module.exports = {\n" + body + "\n};"},
              {"enabled", true}};
}

// The shared worker's script limit made short for one test, so a looping script ends soon.
class ShortScriptLimit {
 public:
  explicit ShortScriptLimit(std::chrono::milliseconds limit) : saved_(CommandWorker::shared().limits()) {
    CommandWorkerLimits shorter = saved_;
    shorter.script = limit;
    CommandWorker::shared().setLimits(shorter);
  }
  ~ShortScriptLimit() { CommandWorker::shared().setLimits(saved_); }

 private:
  CommandWorkerLimits saved_;
};

// A store with one request "r1" to the server's /target, active; the plugins stored in plugins.json;
// then the wired host started on it (without the built-in sync, which would add plugins of its own).
class WiredPlugins : public ::testing::Test {
 protected:
  void start(const Json& plugins) {
    QFile file(dir.file(QStringLiteral("plugins.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(dumpCompact(plugins)));
    file.close();
    server.route("/target", test::HttpRoute{200, {}, {}, "ok"});
    CollectionPtr collection = newDefaultCollection();
    RequestPtr request = collection->requests.front();
    request->id = "r1";
    request->url = server.url(QStringLiteral("/target")).toStdString();
    store.collections = {collection};
    store.activeCollection = collection;
    store.activeRequest = request;
    QObject* started = test::waitForTask(startWiredPluginHost(&store, [this](PluginHost& host) {
      host.setBackgroundSync({});
      host.pluginTimers().setSecondLength(std::chrono::milliseconds(400));
      QObject::connect(&host, &PluginHost::pluginQuarantined, &host, [this](const QString& text) { notices << text; });
    }));
    host.reset(qobject_cast<PluginHost*>(started));
    ASSERT_NE(host, nullptr);
  }
  void TearDown() override {
    if (host) host->disposePluginHost();
  }

  test::TempSupportDir dir;
  test::LocalHttpServer server;
  WorkspaceStore store;
  std::unique_ptr<PluginHost> host;
  QStringList notices;
};

}  // namespace

// A timer of "drv" sends r1 by id; the beforeRequest hook of "loop" never returns. The time-outs are
// the hook's: "loop" is set aside, "drv" keeps running, and its sends go out once the hook is skipped.
TEST_F(WiredPlugins, ALoopingHookIsSetAsideNotThePluginThatSends) {
  ShortScriptLimit limit(std::chrono::milliseconds(700));
  ASSERT_NO_FATAL_FAILURE(start(Json::array(
      {storedPlugin("drv", "Driver", 10,
                    "  commands: { 'drv.send': function () {\n"
                    "    return { __action: 'sendRequestById', requestId: 'r1', resultKey: 'drvResult' }; } },\n"
                    "  timers: [{ id: 'send', command: 'drv.send', intervalSeconds: 1 }]"),
       storedPlugin("loop", "Loop", 20, "  beforeRequest: function (request) { while (true) {} }")})));

  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 40000)) << "nothing was set aside";
  EXPECT_EQ(notices, QStringList{pluginQuarantinedNotice("Loop")});
  PluginQuarantine& quarantine = host->appRebuild().quarantine();
  EXPECT_TRUE(quarantine.isQuarantined("loop"));
  EXPECT_FALSE(quarantine.isQuarantined("drv"));
  // The driver's next ticks send, now that the hook is skipped.
  EXPECT_TRUE(QTest::qWaitFor([&] { return textOf(mapOf(store.pluginData, "drvResult"), "body") == "ok"; }, 20000));
  EXPECT_GE(server.requestCount("/target"), 1);
  EXPECT_EQ(notices.size(), 1);
}

// A timer of "drv" runs its command, whose answer runs the command of "spin" that never returns. The
// time-outs are the code of "spin": it is set aside, and "drv" is not.
TEST_F(WiredPlugins, ATimeOutInAChainedCommandIsSetAsideNotTheCaller) {
  ShortScriptLimit limit(std::chrono::milliseconds(700));
  ASSERT_NO_FATAL_FAILURE(start(Json::array(
      {storedPlugin("drv", "Driver", 10,
                    "  commands: { 'drv.tick': function () {\n"
                    "    return { __action: 'multi', actions: [ { __action: 'runCommand', command: 'spin.run' } ] }; } },\n"
                    "  timers: [{ id: 'tick', command: 'drv.tick', intervalSeconds: 1 }]"),
       storedPlugin("spin", "Spin", 20, "  commands: { 'spin.run': function () { while (true) {} } }")})));

  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 40000)) << "nothing was set aside";
  EXPECT_EQ(notices, QStringList{pluginQuarantinedNotice("Spin")});
  PluginQuarantine& quarantine = host->appRebuild().quarantine();
  EXPECT_TRUE(quarantine.isQuarantined("spin"));
  EXPECT_FALSE(quarantine.isQuarantined("drv"));
}

// "trap" leaves a looping JSON.parse, Array.prototype.map and Object.prototype getter behind when its
// hook returns; the hook of "victim" runs next in the same Send and uses all three. The traps cost
// only their own plugin: the next script of "trap" (its transform in the rebuild after the send) is
// the one that runs out of time.
TEST_F(WiredPlugins, TrapsLeftByAHookStayWithItsPlugin) {
  ShortScriptLimit limit(std::chrono::milliseconds(2000));
  test::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(start(Json::array(
      {storedPlugin("trap", "Trap", 10,
                    "  beforeRequest: function (request) {\n"
                    "    JSON.parse = function () { while (true) {} };\n"
                    "    Array.prototype.map = function () { while (true) {} };\n"
                    "    Object.defineProperty(Object.prototype, 'victimSeen', { get: function () { while (true) {} }, configurable: true });\n"
                    "    return request; }"),
       storedPlugin("victim", "Victim", 20,
                    "  beforeRequest: function (request) {\n"
                    "    var doubled = JSON.parse('[1, 2]').map(function (x) { return x * 2; });\n"
                    "    request.headers['X-Victim'] = doubled.join(',') + ':' + ({}).victimSeen;\n"
                    "    return request; }")})));

  test::waitForTask(host->executeCommand(QStringLiteral("core.request.send")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/target") >= 1; }, 10000));
  EXPECT_EQ(server.lastRequest().header("X-Victim"), QByteArray("2,4:undefined"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("transformApp failed for Trap")); }, 10000))
      << log.lines.join('\n').toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("failed for Victim"))) << log.lines.join('\n').toStdString();
  EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
}
