#pragma once
// Where the subsystems are put together at start-up, in one visible place: the renderer's node
// builders and studio hooks, the plugin host with its command router and built-in plugin sync, and
// the steps and application root the launch screen runs. The program's entry calls wireSubsystems;
// tests call the same functions.

#include "shell/launch_screen.h"
#include "shell/startup.h"

#include <QCoro/QCoroTask>

#include <functional>

class QObject;

namespace korvane {

class PluginHost;
class WorkspaceStore;

// Runs on a new plugin host after it is wired and before it starts (tests observe hosts through it).
using PluginHostPreparation = std::function<void(PluginHost& host)>;

// Registers every node builder of the renderer and the studio's build hook (core target seeding).
// Runs once per process; later calls do nothing.
void registerStudioSubsystems();

// initPluginHost on the store, with the command router attached (plugin timers run their commands
// through it) and the built-in plugin sync set as the host's background sync.
PluginHost* makePluginHost(WorkspaceStore& store);

// makePluginHost, then `prepare`, then the start; a failed start disposes the host and fails.
QCoro::Task<QObject*> startWiredPluginHost(WorkspaceStore* store, PluginHostPreparation prepare = {});

// loadWorkspaceState, then startWiredPluginHost with `prepare`.
StartupSteps defaultStartupSteps(PluginHostPreparation prepare = {});

// What the launch screen is handed: its start-up steps and the application root it shows after them.
struct LaunchWiring {
  StartupSteps steps;
  RootBuilder rootBuilder;
};

// registerStudioSubsystems, then the default steps and the application root.
LaunchWiring wireSubsystems();

}  // namespace korvane
