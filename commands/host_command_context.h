#pragma once
// The wiring of a plugin host's command router: the command context over the host's catalog and
// rebuilds, the command worker, the store's saving and collections, the host's send pipeline and the
// stand-ins of subsystems not built yet. The router becomes the host's command executor, so plugin
// timers run their commands through it.

#include "commands/command_router.h"

namespace korvane {

class PluginHost;

// Wires the host's router once and keeps it as long as the host; start-up calls it when it makes the
// host. Calling it again hands back the router already wired.
CommandRouter wireHostCommandRouter(PluginHost& host);

// The router of a plugin host, wired on first use.
CommandRouter commandRouterFor(PluginHost& host);

}  // namespace korvane
