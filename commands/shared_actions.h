#pragma once
// Steps that the node action handler and both action dispatchers take the same way.

#include "core/json.h"
#include "commands/studio_services.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

// Hands the action to the plugin bus, then the store notifies and the view refreshes; without a bus
// it shows the "not available" message and does nothing else.
QCoro::Task<> runBusAction(StudioServicesPtr services, Json action);

// A field write aimed at the active request's headers: a map replaces them, each value as text, and
// anything else is dropped. Returns false when the field is some other path (or there is no active
// request), which the caller then writes as a bound value.
bool writeActiveRequestHeaders(const RequestPtr& active, const std::string& path, const Json& value);

// Triggers a target as one level of the trigger depth shared by presses and the runtime dispatcher,
// so targets whose actions trigger each other stop with "Command chain is too deep: <id>".
QCoro::Task<> triggerTargetWithinDepth(StudioServicesPtr services, std::string id);

}  // namespace korvane
