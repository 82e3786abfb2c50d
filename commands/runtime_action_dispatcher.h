#pragma once
// The studio's dispatcher for the actions a command returned. It alone applies the runtime UI
// actions ("ui." names) on the view's runtime UI registry, runs `runCommand` and `triggerTarget`, and
// resets the runtime UI on the test keys; every name it does not apply goes to the plugin action
// dispatcher.

#include "core/json.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>

#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* kRobotDriverDisabled = "UI robot driver is disabled in release builds.";
inline constexpr const char* kShowMessageActionFailed = "showMessage action failed: ";
inline constexpr const char* kShowModalActionFailed = "showModal action failed: ";
inline constexpr const char* kRuntimeTestResetLine = "RUNTIME TEST RESET HARD CLEAR";
inline constexpr const char* kSendCommand = "core.request.send";
inline constexpr const char* kNewRequestTabCommand = "requestTabsFixed.newTab";

// Carries out an action, or each action of a list in order. The name is read from `__action` only.
// Commands it runs and targets it triggers hold a level of the studio's command chain.
QCoro::Task<> dispatchRuntimeAction(StudioServicesPtr services, Json action);

// Writes one plugin data entry (merge rules of mergePluginDataEntry), notifies, starts an immediate
// save and, with `refresh`, refreshes the app definition and the view. Neither is awaited.
QCoro::Task<> applySetPluginData(StudioServicesPtr services, std::string key, Json value, bool preserveInputs = false,
                                 bool refresh = true);

// The plugin data entry "lastResponseBody" as text, empty when absent.
std::string latestResponseBody(const Json& pluginData);
// A "showMessage" or "showModal" asking for the latest response (kind "response" or
// forceLatestResponse) gets that body as its message or content; anything else comes back unchanged.
Json applyLatestResponseOverride(const Json& pluginData, const Json& action);
// A "runCommand" item (named under `__action`, else `action`) whose command begins "core.starterMode.".
bool isStarterModeRunCommand(const Json& item);

// "ui." names that only this dispatcher applies ("ui.disable", "ui.enable", "ui.focus" and the focus
// aliases): the other dispatchers hand them here instead of running them as commands.
bool isRuntimeOnlyUiActionName(std::string_view name);
// Every name this dispatcher applies as a runtime UI change (including "triggerTarget").
bool isRuntimeUiActionName(std::string_view name);

}  // namespace korvane
