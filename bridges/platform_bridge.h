#pragma once
// The platform bridge's single switch: the table of operations with their aliases, how long each may
// take, what of the machine it reaches, and the dispatch that turns any outcome into one envelope.

#include "bridges/platform_facilities.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <string>
#include <vector>

namespace korvane {

// How an operation's wait is limited: by the action's 3-second limit; not at all, because it waits
// for the user (a dialog); or by a limit of its own (a process run).
enum class OperationWait { actionLimit, user, ownLimit };

// What of the machine an operation reaches beyond facts: processes, or paths the plugin names.
enum class OperationReach { none, processes, paths };

struct PlatformOperation {
  std::string name;
  std::vector<std::string> aliases;
  OperationWait wait = OperationWait::actionLimit;
  OperationReach reach = OperationReach::none;
  // The success fields; a failure becomes the error envelope. Empty for an unsupported operation.
  std::function<QCoro::Task<Json>(PlatformFacilities facilities, Json action)> fields;
  std::string unsupportedMessage;
};

// The table, in match order.
const std::vector<PlatformOperation>& platformOperations();
// The first operation whose name or alias equals `name` exactly; null when none does.
const PlatformOperation* findPlatformOperation(const std::string& name);

// The fields of the capabilities envelope: categories, desktopProcessSupported, platform.
Json capabilitiesFields();

// Runs the operation the action names and answers its envelope; never fails.
QCoro::Task<Json> dispatchPlatformOperation(PlatformFacilities facilities, Json action);

}  // namespace korvane
