#pragma once
// How commands save the workspace: a debounced save, or one awaited now. StoreSaving serves it with
// the save scheduler of one store.

#include <QCoro/QCoroTask>

namespace korvane {

class WorkspaceStore;

class WorkspaceSaving {
 public:
  virtual ~WorkspaceSaving() = default;

  virtual void scheduleSave() = 0;
  virtual QCoro::Task<> saveNow() = 0;
};

class StoreSaving final : public WorkspaceSaving {
 public:
  explicit StoreSaving(WorkspaceStore& store) : store_(store) {}

  void scheduleSave() override;
  QCoro::Task<> saveNow() override;

 private:
  WorkspaceStore& store_;
};

}  // namespace korvane
