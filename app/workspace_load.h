#pragma once
// Filling the workspace store from disk at start-up: the state file, or the preference mirror when
// the file is missing or unreadable.

#include <QCoro/QCoroTask>

namespace korvane {

class WorkspaceStore;

// Completes after the store is filled and its listeners were notified once. The store must outlive
// the load (it is the run's one store).
QCoro::Task<> loadWorkspaceState(WorkspaceStore& store);

}  // namespace korvane
