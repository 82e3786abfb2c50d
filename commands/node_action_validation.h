#pragma once
// The `validate` rules of a node's action map: each rule names a bound value and what it must be
// (required, a URL, JSON, one of a list). A map whose rules fail does not run; the user is told why.

#include "core/json.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;

inline constexpr const char* kValidationFailedTitle = "Validation failed";

// The messages of the failed `validate` rules of an action map, in rule order (empty: it may run).
std::vector<std::string> nodeActionValidationErrors(const WorkspaceStore* store, const Json& action);
// Shows the "Validation failed" dialog with the messages, one a line, and waits until it closes.
QCoro::Task<> showValidationFailure(StudioServicesPtr services, std::vector<std::string> errors);
// Checks the rules; when one fails, shows the "Validation failed" dialog, waits until it closes and
// answers false.
QCoro::Task<bool> validateNodeAction(StudioServicesPtr services, Json action);

}  // namespace korvane
