#pragma once
// The send pipeline that belongs to a plugin host: made on first use as a child of the host, so it
// lives and dies with it, with hooks over the host's plugins and its rebuild scheduler. The command
// router's "core.request.send", the sendRequest actions and the built-in send button reach the
// pipeline through sendPipelineFor(host).

#include "requests/send_pipeline.h"

namespace korvane {

class PluginHost;
struct InstalledPlugin;

// The plugin is enabled and its source declares an after-response hook: an `afterResponse` or
// `onResponse` key or assignment, directly or inside a `hooks` object.
bool hasAfterResponseHook(const InstalledPlugin& plugin);

// The plugin host's side of the send. Until the request hooks run plugin code, the before-request
// step resolves placeholders only (PlaceholderSendHooks); the host's rebuild scheduler takes the
// rebuilds the pipeline asks for.
class HostSendHooks : public SendHooks {
 public:
  explicit HostSendHooks(PluginHost& host);
  QCoro::Task<RequestRecord> runBeforeRequestHooks(RequestRecord request) override;
  QCoro::Task<ResponseRecord> runAfterResponseHooks(RequestRecord request, ResponseRecord response) override;
  int afterResponseHookCount() override;
  void scheduleAppRebuild(std::chrono::milliseconds delay) override;

 private:
  PluginHost& host_;
  PlaceholderSendHooks placeholders_;
};

SendPipeline& sendPipelineFor(PluginHost& host);
HostSendHooks& sendHooksFor(PluginHost& host);

}  // namespace korvane
