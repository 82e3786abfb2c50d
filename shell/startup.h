#pragma once
// The start-up sequence: create the run's one workspace store and load it, then create the plugin
// host on that store and start it. Both are steps handed in (the shell's wiring supplies the real
// ones), so the sequence depends on neither.

#include <QCoro/QCoroTask>

#include <QObject>

#include <functional>

namespace korvane {

class WorkspaceStore;

// What the rest of the application is built on.
struct StartupServices {
  WorkspaceStore* store = nullptr;  // loaded; lives as long as the launch screen that shows it
  QObject* host = nullptr;          // started; owned by whoever shows the application root
};

struct StartupSteps {
  // Fills the new store (loadWorkspaceState by default).
  std::function<QCoro::Task<>(WorkspaceStore*)> loadStore;
  // Creates the plugin host on the loaded store and starts it; none when empty or when it gives null.
  std::function<QCoro::Task<QObject*>(WorkspaceStore*)> startHost;
};

// Runs the steps in order, each awaiting the previous one; fails with the first error a step lets
// through (nothing is caught here). The new store is parented to the application, and a pending
// save of it is flushed when the application quits.
QCoro::Task<StartupServices> bootstrap(StartupSteps steps);

}  // namespace korvane
