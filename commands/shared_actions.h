#pragma once
// Steps that the node action handler and both action dispatchers take the same way.

#include "core/json.h"
#include "commands/studio_services.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <string>

namespace korvane {

// Hands the action to the plugin bus, then the store notifies and the view refreshes; without a bus
// it shows the "not available" message and does nothing else.
QCoro::Task<> runBusAction(StudioServicesPtr services, Json action);

// A field write aimed at the active request's headers: a map replaces them, each value as text, and
// anything else is dropped. Returns false when the field is some other path (or there is no active
// request), which the caller then writes as a bound value.
bool writeActiveRequestHeaders(const RequestPtr& active, const std::string& path, const Json& value);

// Holds `levels` levels of the studio's command chain (StudioServices::chainDepth) while it lives, so
// every way out of a nested command or trigger gives them back. Fails with "Command chain is too
// deep: <what>" when the chain would pass kMaxCommandChainDepth.
class ChainDepthGuard {
 public:
  ChainDepthGuard(StudioServices& services, const std::string& what, int levels = 1);
  ~ChainDepthGuard() { depth_ -= levels_; }
  ChainDepthGuard(const ChainDepthGuard&) = delete;
  ChainDepthGuard& operator=(const ChainDepthGuard&) = delete;

 private:
  int& depth_;
  int levels_;
};

// Triggers a target as one level of the command chain shared by presses, node actions, both
// dispatchers and the command queue, so targets whose actions trigger each other stop with
// "Command chain is too deep: <id>". A command the trigger queues carries the chain's depth.
QCoro::Task<> triggerTargetWithinDepth(StudioServicesPtr services, std::string id);

// Runs a command from an action and dispatches its answer with `dispatch`, both as one level of the
// command chain.
QCoro::Task<> runChainedCommand(StudioServicesPtr services, std::string command, Json args,
                                std::function<QCoro::Task<>(StudioServicesPtr, Json)> dispatch);

}  // namespace korvane
