#pragma once
// The platform's dialogs for workspace state files: a save dialog offering ".json" files, an open
// dialog for any file, and a yes/no question, each opened over a window and awaited.

#include "workspace/workspace_files.h"

#include <QPointer>
#include <QWidget>

namespace korvane {

class QtWorkspaceFileDialogs final : public WorkspaceFileDialogs {
 public:
  explicit QtWorkspaceFileDialogs(QWidget* owner) : owner_(owner) {}

  QCoro::Task<std::optional<std::string>> chooseSavePath(std::string title, std::string proposedName) override;
  QCoro::Task<std::optional<std::string>> chooseOpenPath() override;
  QCoro::Task<bool> confirm(std::string question) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace korvane
