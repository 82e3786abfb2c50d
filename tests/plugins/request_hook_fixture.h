#pragma once
// A plugin host wired like the application's (command router, plugin bus), on a private support
// directory, with a local HTTP server and helpers to install hook plugins and run the hooks.

#include "commands/host_command_context.h"
#include "core/json.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace korvane::test {

class RequestHookFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<PluginHost>(store);
    wireHostCommandRouter(*host);
  }
  void TearDown() override {
    host->disposePluginHost();
    host.reset();
    // The saves a run started finish inside the support directory, before it is removed.
    awaitTask(saveNow(store));
  }

  // A plugin whose manifest id is `id`; plugin order follows `priority`.
  InstalledPluginPtr install(const std::string& id, const std::string& source, long long priority = 100) {
    auto plugin = std::make_shared<InstalledPlugin>();
    plugin->manifest.id = id;
    plugin->manifest.name = id;
    plugin->manifest.priority = priority;
    plugin->mainJs = source;
    host->installedPlugins().push_back(plugin);
    return plugin;
  }
  // A plugin exporting manifest {id} and hooks {beforeRequest: function (ctx) { <body> }}.
  InstalledPluginPtr installBefore(const std::string& id, const std::string& body, long long priority = 100) {
    return install(id, "module.exports = { manifest: { id: \"" + id +
                           "\" }, hooks: { beforeRequest: function (ctx) {\n" + body + "\n} } };",
                   priority);
  }
  // The same with hooks {afterResponse: function (ctx) { <body> }}.
  InstalledPluginPtr installAfter(const std::string& id, const std::string& body, long long priority = 100) {
    return install(id, "module.exports = { manifest: { id: \"" + id +
                           "\" }, hooks: { afterResponse: function (ctx) {\n" + body + "\n} } };",
                   priority);
  }

  RequestRecord request(const QString& path, const std::string& method = "GET") const {
    RequestRecord r;
    r.id = "req-1";
    r.name = "Req";
    r.method = method;
    r.url = server.url(path).toStdString();
    return r;
  }

  RequestRecord before(RequestRecord r) { return awaitTask(sendHooksFor(*host).runBeforeRequestHooks(std::move(r))); }
  ResponseRecord after(RequestRecord r, ResponseRecord response) {
    return awaitTask(sendHooksFor(*host).runAfterResponseHooks(std::move(r), std::move(response)));
  }
  // Puts the request into the tree of a collection and sends it by its id.
  std::optional<ResponseRecord> sendById(RequestRecord r) {
    auto collection = std::make_shared<CollectionRecord>();
    collection->id = "c";
    collection->name = "C";
    collection->requests.push_back(std::make_shared<RequestRecord>(r));
    store.collections.push_back(collection);
    return awaitTask(sendPipelineFor(*host).sendRequestById(r.id));
  }
  std::string failureOf(RequestRecord r) {
    try {
      before(std::move(r));
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  TempSupportDir dir;
  LogCapture log;
  LocalHttpServer server;
  WorkspaceStore store;
  std::unique_ptr<PluginHost> host;
};

}  // namespace korvane::test
