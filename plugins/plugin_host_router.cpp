// Attaches the command router to a plugin host made by start-up, so plugin timers can run commands.
#include "commands/host_command_context.h"
#include "plugins/plugin_host.h"

namespace korvane {

void attachCommandRouter(PluginHost& host) { wireHostCommandRouter(host); }

}  // namespace korvane
