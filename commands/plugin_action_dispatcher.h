#pragma once
// The studio's dispatcher for actions that do not come from the command queue: results of commands
// that node actions run, plugin directory scans, the AI plugin builder, replayed recordings, and the
// names the runtime dispatcher does not apply. It reads the name under `__action`, then `action`.

#include "core/json.h"
#include "commands/message_dialogs.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

inline constexpr const char* kOwnershipRegistryEntry = "uiOwnershipRegistry";

// Carries out one action; every handler is awaited, so a caller that awaits it also waits for a
// message dialog to close. Ignored when the view is gone, the action is no map or its name is
// unknown. `runCommand`, `triggerTarget` and `sendRequest` are carried out here as well.
QCoro::Task<> dispatchPluginAction(StudioServicesPtr services, Json action);

// The node action handler of the services; until the studio has one, a small stand-in that closes
// dialogs, hands runtime UI names to the runtime dispatcher and shows messages, and reports anything
// else as not available yet. closeAfter closes the given dialog afterwards unless `close` is false.
QCoro::Task<> handleNodeActionOf(StudioServicesPtr services, Json action, std::optional<DialogHandle> dialog,
                                 bool closeAfter);

// What a node modal's buttons need, taken from the services.
NodeModalHooks nodeModalHooksFor(StudioServicesPtr services);

}  // namespace korvane
