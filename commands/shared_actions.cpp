#include "commands/shared_actions.h"

#include "core/error.h"
#include "workspace/workspace_store.h"
#include "commands/command_chaining.h"

namespace korvane {

QCoro::Task<> runBusAction(StudioServicesPtr services, Json action) {
  if (!services->applyBusAction) {
    reportNotAvailable(services, "The plugin bus");
    co_return;
  }
  co_await services->applyBusAction(std::move(action));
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

QCoro::Task<> triggerTargetWithinDepth(StudioServicesPtr services, std::string id) {
  if (services->activeTriggers >= kMaxCommandChainDepth) throw AppException(commandChainTooDeepSentence(id));
  ++services->activeTriggers;
  try {
    co_await services->triggerTargetById(id);
  } catch (...) {
    --services->activeTriggers;
    throw;
  }
  --services->activeTriggers;
}

}  // namespace korvane
