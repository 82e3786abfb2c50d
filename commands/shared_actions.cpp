/*
 * Runs action steps as coroutines and counts how deeply commands and triggers nest. Nested work
 * holds a ChainDepthGuard as a local, so chainDepth stays raised across its co_awaits and drops
 * when the coroutine ends or throws. A trigger also lends its depth to queuedChainDepth while it
 * starts.
 */
#include "commands/shared_actions.h"

#include "core/error.h"
#include "workspace/workspace_store.h"
#include "commands/command_chaining.h"
#include "commands/command_result_application.h"

namespace korvane {

QCoro::Task<> runBusAction(StudioServicesPtr services, Json action) {
  if (!co_await services->host->applyBusAction(std::move(action))) {
    reportNotAvailable(services, "The plugin bus");
    co_return;
  }
  servicesStore(*services).notify();
  refreshAfterAction(*services);
}

bool writeActiveRequestHeaders(const RequestPtr& active, const std::string& path, const Json& value) {
  if (path != "activeRequest.headers" || !active) return false;
  if (!value.is_object()) return true;
  Json headers = Json::object();
  for (auto h = value.begin(); h != value.end(); ++h) headers[h.key()] = textForm(h.value());
  active->headers = std::move(headers);
  return true;
}

ChainDepthGuard::ChainDepthGuard(StudioServices& services, const std::string& what, int levels)
    : depth_(services.chainDepth), levels_(levels) {
  // Tested before adding: a constructor that throws gets no destructor call, so levels added first
  // would never be given back.
  if (depth_ + levels_ > kMaxCommandChainDepth) throw AppException(commandChainTooDeepSentence(what));
  depth_ += levels_;
}

QCoro::Task<> triggerTargetWithinDepth(StudioServicesPtr services, std::string id) {
  ChainDepthGuard level(*services, id);
  // The trigger's synchronous start is where it queues a target's command.
  QCoro::Task<> trigger = [&services, &id] {
    // A QCoro task runs at once up to its first suspension. The outer value is back before the
    // co_await below, so commands queued elsewhere while the trigger waits do not pick up this
    // depth.
    struct Restore {
      int& value;
      int outer;
      ~Restore() { value = outer; }
    } restore{services->queuedChainDepth, services->queuedChainDepth};
    services->queuedChainDepth = services->chainDepth;
    return services->targets->triggerTargetById(id);
  }();
  co_await std::move(trigger);
}

QCoro::Task<> runChainedCommand(StudioServicesPtr services, std::string command, Json args,
                                std::function<QCoro::Task<>(StudioServicesPtr, Json)> dispatch) {
  // Spans both awaits, so a command that dispatch chains finds this level still taken.
  ChainDepthGuard level(*services, command);
  Json result = co_await executeStudioCommand(services, command, std::move(args));
  co_await dispatch(services, std::move(result));
}

}  // namespace korvane
