#pragma once
// The workspace tab bar in the shell's title row: New workspace, save and load of workspace state
// files, then one button per workspace tab with its close button. It redraws whenever the workspace
// revision changes and registers its controls as UI targets at each drawing.

#include "workspace/workspace_files.h"
#include "workspace/workspace_tabs.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QToolButton;

namespace korvane {

constexpr char kNewWorkspaceTooltip[] = "New workspace";
constexpr char kSaveWorkspaceTooltip[] = "Save workspace state";
constexpr char kLoadWorkspaceTooltip[] = "Load workspace state";
constexpr char kCloseTabTooltip[] = "Close ";

class WorkspaceTabBar : public QWidget {
  Q_OBJECT
 public:
  WorkspaceTabBar(WorkspaceStore* store, std::shared_ptr<WorkspacePlugins> plugins,
                  std::shared_ptr<WorkspaceFileDialogs> dialogs, QWidget* parent = nullptr);

  void setFileDialogs(std::shared_ptr<WorkspaceFileDialogs> dialogs) { dialogs_ = std::move(dialogs); }
  // Reads the tabs and draws them again; runs on every workspace revision.
  void rebuildTabs();

 signals:
  // A file action finished with this notice; the shell shows it.
  void noticeRequested(const QString& text);

 private:
  QToolButton* fixedButton(const char* targetId, const char* tooltip, const char* icon);

  QPointer<WorkspaceStore> store_;
  std::shared_ptr<WorkspacePlugins> plugins_;
  std::shared_ptr<WorkspaceFileDialogs> dialogs_;
  QHBoxLayout* tabRow_ = nullptr;
};

}  // namespace korvane
