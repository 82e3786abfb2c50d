#pragma once
// The gate for work that a web page or a replayed recording started. Whatever such work leads to
// (nested "multi" items, the answers of the commands it runs, the targets it triggers, the commands
// it queues) passes the same checks where it runs, so wrapping a refused action does not get it
// through. A page may not change or send requests, nor run platform, secure-storage, process,
// install or delete actions; a replay may not run plugin management (`core.plugin.*`), install,
// delete, upload, platform, process or secure-storage work.

#include "core/json.h"
#include "commands/studio_services.h"

#include <string>

namespace korvane {

inline constexpr const char* kPageActionRefused = "This action cannot be run from a web page.";
inline constexpr const char* kReplayActionRefused = "This action cannot be run by a replayed recording.";

// Each throws AppException with kPageActionRefused or kReplayActionRefused when the chain the services
// run comes from a page or a replay (servicesWithOrigin) and may not do what is asked; otherwise does
// nothing.
void checkActionOrigin(const StudioServices& services, const Json& action);
void checkCommandOrigin(const StudioServices& services, const std::string& command);
void checkCommandOrigin(ActionOrigin origin, const std::string& command);
void checkTargetOrigin(const StudioServices& services, const std::string& targetId);
// A write to the bind path (or to the target's bind, for a UI value change).
void checkBindWriteOrigin(const StudioServices& services, const std::string& path);

// Whether a page may not ask for an action map: the names in its action-shaped fields (`action`,
// `__action`, `command`, `__command`, a native `type`, inner action maps and `actions` / `steps`
// lists) are looked at, never the values it carries.
bool isRefusedPageAction(const Json& action);
// Whether a replay may not run an action map, by the names in its action-shaped fields.
bool isRefusedReplayAction(const Json& action);
// Whether a page may not run the command or trigger the target.
bool pageRefusesCommand(const std::string& command);
// Whether a replay may not run a command, trigger a target or run an action of this name.
bool replayRefusesName(const std::string& name);

}  // namespace korvane
