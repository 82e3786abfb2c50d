/*
 * Checks how a plugin host is tied to its send pipeline: one pipeline per host, and a count of
 * enabled plugins with an after-response hook. A real send to a local server then shows that these
 * hooks are skipped and only their number is logged.
 */
#include "plugins/host_send_pipeline.h"

#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Builds a plugin record in memory from its source text, with nothing installed on disk.
InstalledPluginPtr plugin(const std::string& id, const std::string& source, bool enabled = true) {
  auto p = std::make_shared<InstalledPlugin>();
  p->manifest.id = id;
  p->mainJs = source;
  p->enabled = enabled;
  return p;
}

TEST(HostSendPipeline, OneSendPipelinePerHostCountingAfterResponseHooks) {
  test::TempSupportDir dir;
  test::LogCapture log;
  WorkspaceStore store;
  PluginHost host(store);
  // Comparing addresses proves that repeated calls return the same object, not an equal copy.
  EXPECT_EQ(&sendPipelineFor(host), &sendPipelineFor(host));

  struct Case {
    const char* source;
    bool enabled;
    bool hook;
  };
  // Covers three ways to declare the hook, including the "onResponse" name with a space before its
  // colon. A disabled plugin does not count, nor does the longer word "afterResponses" in a
  // comment.
  const Case cases[] = {
      {"module.exports = { afterResponse: function (ctx) {} };", true, true},
      {"module.exports = { hooks: { onResponse : (c) => c } };", true, true},
      {"exports.afterResponse = function () {};", true, true},
      {"module.exports = { afterResponse: function () {} };", false, false},
      {"module.exports = { beforeRequest: function () {} }; // afterResponses", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasAfterResponseHook(*plugin("p", c.source, c.enabled)), c.hook) << c.source;
    host.installedPlugins().push_back(plugin("p", c.source, c.enabled));
  }
  // All five plugins are installed by now, but only the first three rows qualify.
  EXPECT_EQ(sendHooksFor(host).afterResponseHookCount(), 3);

  test::LocalHttpServer server;
  server.echo("/echo");
  auto request = std::make_shared<RequestRecord>();
  request->id = "r";
  request->url = server.url("/echo").toStdString();
  store.activeRequest = request;
  test::awaitTask(sendPipelineFor(host).sendActiveRequest());
  EXPECT_EQ(store.response.statusCode, 200);
  // The number in the log line is the hook count from above, so both must change together if a row
  // is added.
  EXPECT_TRUE(log.contains("AFTER-RESPONSE HOOKS skippedHotPath=3 reason=send_ui_responsiveness"));
  host.disposePluginHost();
}

}  // namespace
}  // namespace korvane
