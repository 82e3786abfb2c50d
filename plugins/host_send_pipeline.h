#pragma once
// The send pipeline that belongs to a plugin host: made on first use as a child of the host, so it
// lives and dies with it, with hooks over the host's plugins and its rebuild scheduler. The command
// router's "core.request.send", the sendRequest actions and the built-in send button reach the
// pipeline through sendPipelineFor(host).

#include "requests/send_pipeline.h"

namespace korvane {

class PluginHost;
class PluginBus;
struct InstalledPlugin;

// The plugin is enabled and its source declares an after-response hook: an `afterResponse` or
// `onResponse` key or assignment, directly or inside a `hooks` object.
bool hasAfterResponseHook(const InstalledPlugin& plugin);

// The plugin host's side of the send: the request hooks of its plugins (request_hooks.h) and its
// rebuild scheduler for the rebuilds the pipeline asks for. Bus writes of hooks go to the plugin bus
// the command wiring hands over.
class HostSendHooks : public SendHooks {
 public:
  explicit HostSendHooks(PluginHost& host);
  void setPluginBus(PluginBus* bus) { bus_ = bus; }
  QCoro::Task<RequestRecord> runBeforeRequestHooks(RequestRecord request) override;
  QCoro::Task<ResponseRecord> runAfterResponseHooks(RequestRecord request, ResponseRecord response) override;
  int afterResponseHookCount() override;
  void scheduleAppRebuild(std::chrono::milliseconds delay) override;

 private:
  PluginHost& host_;
  PluginBus* bus_ = nullptr;
};

SendPipeline& sendPipelineFor(PluginHost& host);
HostSendHooks& sendHooksFor(PluginHost& host);

}  // namespace korvane
