#pragma once
// Where the result of a command that a control started ends up: `runCommand` answers are followed
// from command to command, everything else goes to the runtime action dispatcher. Every hop is
// written to the plugin debug log as a "ui-command" line, which is how a user follows a chain.

#include "core/json.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

inline constexpr const char* kRunCommandRequiresCommand = "runCommand requires a command";
inline constexpr const char* kInstallFromSourceCommand = "core.plugin.installFromSource";

// Applies what a command returned; `label` names the command that returned it. Values that are
// neither maps nor lists are ignored. Errors of the commands and dispatchers it awaits propagate.
QCoro::Task<> applyCommandResult(StudioServicesPtr services, Json result, std::string label);

// Appends "[<now>] [ui-command] <text>" to the plugin debug log.
QCoro::Task<> logUiCommand(StudioServicesPtr services, std::string text);

// The command router through the services: fails with "Running commands is not available yet." when the
// studio has no router.
QCoro::Task<Json> executeStudioCommand(StudioServicesPtr services, std::string command, Json args);

}  // namespace korvane
