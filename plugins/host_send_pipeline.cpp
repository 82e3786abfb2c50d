/*
 * Ties a plugin host to one send pipeline and the hooks that pipeline calls. Both accessors go
 * through pipelineOf(), which finds the pipeline among the host's children or creates it, so they
 * reach the same pair. The hooks forward to the plugin hook functions and the rebuild scheduler.
 */
#include "plugins/host_send_pipeline.h"

#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/rebuild_scheduler.h"
#include "plugins/request_hooks.h"

#include <QRegularExpression>

namespace korvane {

namespace {

constexpr const char* kPipelineObjectName = "korvaneSendPipeline";

// Owns the hooks next to the pipeline, both children of the host.
class HostSendPipeline : public SendPipeline {
 public:
  // The base is initialised before hooks_, so hooks.get() is read while the argument still owns
  // the object; the later move leaves the address unchanged.
  explicit HostSendPipeline(std::unique_ptr<HostSendHooks> hooks, PluginHost& host)
      : SendPipeline(host.store(), hooks.get(), &host), hooks_(std::move(hooks)) {
    setObjectName(kPipelineObjectName);
  }
  HostSendHooks& hooks() { return *hooks_; }

 private:
  std::unique_ptr<HostSendHooks> hooks_;
};

HostSendPipeline& pipelineOf(PluginHost& host) {
  // The name is what makes the cast below valid: no other kind of SendPipeline child of the host
  // may carry it.
  if (auto* existing = host.findChild<SendPipeline*>(kPipelineObjectName, Qt::FindDirectChildrenOnly))
    return static_cast<HostSendPipeline&>(*existing);
  return *new HostSendPipeline(std::make_unique<HostSendHooks>(host), host);
}

}  // namespace

bool hasAfterResponseHook(const InstalledPlugin& plugin) {
  // Searches the source text without running it: "hooks.onResponse =" and "afterResponse:" match,
  // "myafterResponse:" does not.
  static const QRegularExpression declaration(QStringLiteral("\\b(afterResponse|onResponse)\\s*[:=]"));
  return plugin.enabled && declaration.match(QString::fromStdString(plugin.mainJs)).hasMatch();
}

HostSendHooks::HostSendHooks(PluginHost& host) : host_(host) {}

QCoro::Task<RequestRecord> HostSendHooks::runBeforeRequestHooks(RequestRecord request) {
  // A send started here begins at chain depth 0; nested requests count up from it.
  return korvane::runBeforeRequestHooks(HookServices{&host_, bus_, 0}, std::move(request));
}

QCoro::Task<ResponseRecord> HostSendHooks::runAfterResponseHooks(RequestRecord request, ResponseRecord response) {
  return korvane::runAfterResponseHooks(HookServices{&host_, bus_, 0}, std::move(request), std::move(response));
}

int HostSendHooks::afterResponseHookCount() {
  int count = 0;
  for (const auto& plugin : host_.installedPlugins())
    if (plugin && hasAfterResponseHook(*plugin)) ++count;
  return count;
}

void HostSendHooks::scheduleAppRebuild(std::chrono::milliseconds delay) {
  // A rebuild asked for after disposal is dropped silently.
  if (!host_.isDisposed()) host_.rebuildScheduler().scheduleAppRebuild(delay);
}

SendPipeline& sendPipelineFor(PluginHost& host) { return pipelineOf(host); }

HostSendHooks& sendHooksFor(PluginHost& host) { return pipelineOf(host).hooks(); }

}  // namespace korvane
