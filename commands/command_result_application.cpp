/*
 * Follows a command's answer to its end. While the answer is a `runCommand` action, the named
 * command is run and its own answer is treated the same way; other maps and lists go to the
 * runtime action dispatcher. The hops share one services object, on which each holds a chain
 * level.
 */
#include "commands/command_result_application.h"

#include "core/error.h"
#include "workspace/plugin_debug_log.h"
#include "commands/action_arguments.h"
#include "commands/action_caller.h"
#include "commands/action_vocabulary.h"
#include "commands/command_chaining.h"
#include "commands/origin_gate.h"
#include "commands/runtime_action_dispatcher.h"
#include "commands/shared_actions.h"

#include <QString>

#include <algorithm>

namespace korvane {

namespace {

// The chained command: `command`, else `commandId`, else `id` (the first present), trimmed.
std::string chainedCommandOf(const Json& action) { return firstTrimmedArgument(action, {"command", "commandId", "id"}); }

std::vector<std::string> sortedPluginIds(const StudioServices& services) {
  return services.host->sortedPluginIds();
}

// Calls itself with each next answer. A value that is neither map nor list ends the chain without
// a log line.
QCoro::Task<> applyChain(StudioServicesPtr services, Json result, std::string label) {
  if (!result.is_object() && !result.is_array()) co_return;
  if (result.is_array()) {
    co_await dispatchRuntimeAction(services, result);
  } else if (pluginActionNameOf(result) == action::kRunCommand) {
    const std::string command = chainedCommandOf(result);
    if (command.empty()) throw AppException(kRunCommandRequiresCommand);
    // The hop holds a level of the chain until the commands after it have run.
    ChainDepthGuard level(*services, command);
    co_await logUiCommand(services, label + " chaining to " + command);

    const bool installing = command == kInstallFromSourceCommand;
    const std::vector<std::string> before = installing ? sortedPluginIds(*services) : std::vector<std::string>{};
    Json next = co_await executeStudioCommand(services, command, withAskingPlugin(followUpArgs(result), result));
    if (installing && services->isMounted()) {
      std::vector<std::string> added;
      // The new plugins are found by comparing the ids around the install: a, b before and a, b, c
      // after give c.
      for (const auto& id : sortedPluginIds(*services))
        if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
      services->host->selectPluginAfterInstall(next, std::move(added));
    }
    co_await applyChain(services, std::move(next), command);
  } else {
    co_await dispatchRuntimeAction(services, result);
  }
  // Written once the nested chain has finished, so when A chains to B, B's "returned" line comes
  // before A's.
  co_await logUiCommand(services, label + " returned " + describeActionResult(result));
}

}  // namespace

QCoro::Task<> logUiCommand(StudioServicesPtr services, std::string text) {
  co_await appendPluginDebugLog(services, commandChainLogLine(text));
}

QCoro::Task<Json> executeStudioCommand(StudioServicesPtr services, std::string command, Json args) {
  // Checked for each hop, because a chained command's name comes from the previous answer and not
  // from the control.
  checkCommandOrigin(*services, command);
  co_return co_await services->host->executeCommand(std::move(command), std::move(args));
}

QCoro::Task<> applyCommandResult(StudioServicesPtr services, Json result, std::string label) {
  co_await applyChain(std::move(services), std::move(result), std::move(label));
}

}  // namespace korvane
