#pragma once
// The plugin host's part in start-up: initPluginRuntime on a host that the shell has made and wired
// (command router, built-in plugin sync), with the clean-up a failed start needs.

#include <QCoro/QCoroTask>
#include <QObject>

namespace korvane {

class PluginHost;

// initPluginRuntime on a host made with initPluginHost. A failed start disposes the host and lets
// the failure through (start-up then shows it); otherwise the started host comes back.
QCoro::Task<QObject*> startPluginHost(PluginHost* host);

}  // namespace korvane
