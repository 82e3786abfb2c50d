#pragma once
// The plugin host's part in start-up: construct the host on the loaded store, attach the command
// router and the built-in plugin sync, let every registered setup add its pieces, then start it.
// Registered with the start-up sequence when the library loads.

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace korvane {

class PluginHost;
class WorkspaceStore;

// Runs on every host that start-up creates, before its start, in the order registered.
void addPluginHostSetup(std::function<void(PluginHost&)> setup);

// initPluginHost + initPluginRuntime. A failed start disposes the host and lets the failure through
// (start-up then shows it).
QCoro::Task<QObject*> startPluginHost(WorkspaceStore* store);

}  // namespace korvane
