#pragma once
// Validation of a generated plugin before it is installed: text tests of the file shape and of the
// intent contract, then a trial install into a scratch workspace store and plugin host that live for
// this one validation only (the user's workspace, plugin store and files are never touched). The
// result is the validation report {passed, prompt, name, placementId, contract, errors, warnings}.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <string>

namespace korvane {

// Errors and warnings of the text tests.
inline constexpr const char* kSourceMustStartWithExports = "Plugin source must start with module.exports.";
inline constexpr const char* kSourceMissingManifest = "Plugin source is missing module.exports.manifest.";
inline constexpr const char* kSourceMissingTransform = "Plugin source must define transformApp.";
inline constexpr const char* kSourceMissingCommands = "Plugin source must define commands for button behavior.";
inline constexpr const char* kSourceMissingPlacement = "Plugin must append visible UI to placement \"%1\".";
inline constexpr const char* kSendShowNoSend =
    "Prompt asks to send and show the response, but plugin does not run core.request.send.";
inline constexpr const char* kSendShowNoCallback =
    "Prompt asks to show the response after Send, but plugin does not use payload.afterSendCommand.";
inline constexpr const char* kSendShowNoDisplay =
    "Prompt asks to show/echo/display the response, but plugin does not return showModal or render lastResponseBody.";
inline constexpr const char* kSendShowNoRead =
    "Response display command does not read ctx.responseBody, ctx.response, payload.response, or lastResponse.";
inline constexpr const char* kClickNotTargeted = "Prompt asks to click \"%1\", but plugin source does not target it.";
inline constexpr const char* kCopyTargetsUnknown = "Copy-value contract could not infer both source and target.";
inline constexpr const char* kCopyNotRead =
    "Prompt asks to copy a value from \"#%1\", but plugin does not read it with ctx.dollar(\"#%1\").val().";
inline constexpr const char* kCopyNotWritten =
    "Prompt asks to copy into \"#%1\", but plugin does not write that target with .val(value) or ui.setValue.";
inline constexpr const char* kSetNotTargeted = "Prompt asks to set \"%1\", but plugin source does not target it.";
inline constexpr const char* kSetNoWrite =
    "Prompt asks to set/change/update a value, but plugin does not use .val(...), .attr(...), ui.setValue, or "
    "ui.setText.";
inline constexpr const char* kNoIntentWarning =
    "No specific intent contract inferred; only structural plugin validation was applied.";
// Errors of the trial install.
inline constexpr const char* kPluginDidNotRegister = "Plugin did not register during validation.";
inline constexpr const char* kPluginRegisteredNoCommands = "Plugin registered no commands.";
inline constexpr const char* kPluginNotLoadable = "Plugin could not be loaded in the validation runtime: ";

class CommandWorker;

// Tests: called with the scratch worker of each trial install just before the validation lets it go.
void setScratchWorkerObserverForTesting(std::function<void(const CommandWorker&)> observer);

// The text tests alone (synchronous).
Json validateGeneratedSource(const Json& contract, const std::string& name, const std::string& placementId,
                             const std::string& prompt, const std::string& source);
// The text tests and the trial install. Never throws: what it finds is in the report.
QCoro::Task<Json> validateGeneratedPlugin(Json contract, std::string name, std::string placementId,
                                          std::string prompt, std::string source);

}  // namespace korvane
