#pragma once
// The workspace shell: the page the user works in for the whole run. It frames the studio drawn from
// the app definition with an app bar (title bar and a toolbar of built-in controls that work with no
// plugin enabled) and adapts it to the window width: one to three columns, with the left sidebar and
// the right panel moved into drawers when the window is too narrow for them. The shell keeps no state
// of its own; everything it shows is derived afresh from the current definition and the store. The
// shell owns everything it shows; each concept lives in its own file: the width rules, the app bar, the
// toolbar actions and the drawers.

#include "core/json.h"
#include "renderer/theme.h"
#include "shell/workspace_app_bar.h"
#include "shell/workspace_drawers.h"
#include "shell/workspace_toolbar_actions.h"
#include "shell/workspace_width_rules.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <memory>

#include <string>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QWheelEvent;

namespace korvane {

class PluginHost;
class QaGridOverlay;
class StudioView;
class UiRobotOverlay;
class WorkspaceTabBar;
class WorkspaceStore;

class WorkspaceShell : public QWidget {
  Q_OBJECT
 public:
  // The capture boundary is the application root's; it goes to the main studio view only.
  WorkspaceShell(WorkspaceStore* store, PluginHost* host, QWidget* captureBoundary, QWidget* parent = nullptr);
  ~WorkspaceShell() override;

  WorkspaceStore* store() const;
  PluginHost* host() const;
  QWidget* captureBoundary() const { return captureBoundary_; }

  // Takes the definition the plugin host published and rebuilds at once. The shell keeps the host's
  // read-only definition itself; a definition given by value is kept as one.
  void setAppDefinition(std::shared_ptr<const Json> definition);
  void setAppDefinition(const Json& definition);
  const Json& appDefinition() const { return *definition_; }
  // Derives everything anew from the definition, the store and the current width.
  void rebuild();

  // What the last build derived.
  int widthClass() const { return widthClass_; }
  int configuredColumns() const { return configuredColumns_; }
  int effectiveColumns() const { return effectiveColumns_; }
  QString title() const;

  StudioView* mainStudioView() const { return body_; }
  WorkspaceTabBar* workspaceTabBar() const { return tabBar_; }
  UiRobotOverlay* robotOverlay() const { return robotOverlay_; }
  // The drawers that exist now (null when the panel fits the body or the layout has none).
  PanelDrawer* startDrawer() const { return startDrawer_; }
  PanelDrawer* endDrawer() const { return endDrawer_; }
  void openStartDrawer();
  void openEndDrawer();
  void closeDrawers();

  // The toolbar's actions (each started and not awaited by its button).
  QCoro::Task<Json> setWorkspaceColumns(int count);
  QCoro::Task<Json> runSaveCommand();
  QCoro::Task<> installSamplePlugins();
  QCoro::Task<> activateThemeStudio();
  // The "Show / Hide UI" dialog over the shell, with the current app definition.
  QCoro::Task<> openHiddenTargetsDialog();

  void setCommandRunner(ShellCommandRunner runner) { commandRunner_ = std::move(runner); }
  // A 4-second notice (in the main studio view's notice area).
  void showNotice(const QString& text);

 signals:
  void rebuilt();
  void noticeShown(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The app bar (workspace_app_bar.cpp).
  QWidget* buildAppBar();
  void buildToolbar(QHBoxLayout* row);
  void refreshToolbarIcons();
  // The title bar's sideways scrolling: its arrows, their state and the wheel over it.
  QToolButton* titleScrollButton(QWidget* bar, const char* name, const char* tooltip, int direction);
  void scrollTitleBar(int pixels);
  void updateTitleScrollButtons();
  bool titleBarWheel(QWheelEvent* event);
  // The drawers (workspace_drawers.cpp).
  void syncDrawer(PanelDrawer*& drawer, const Json& panel, Qt::Edge edge);
  // The toolbar's commands (workspace_toolbar_actions.cpp).
  QCoro::Task<Json> runCommand(std::string commandId, Json args);
  // The layers over the page.
  void syncQaGrid(bool on);
  void syncFloatingButton(bool show);
  void placeOverlays();

  QPointer<WorkspaceStore> store_;
  QPointer<PluginHost> host_;
  QPointer<QWidget> captureBoundary_;
  std::shared_ptr<const Json> definition_ = std::make_shared<const Json>(Json::object());
  ShellCommandRunner commandRunner_;
  int widthClass_ = 1;
  int configuredColumns_ = 3;
  int effectiveColumns_ = 1;
  bool qaGridOn_ = false;
  bool rebuildPending_ = false;
  // The theme and grid state the app bar was last drawn with.
  bool iconsDrawn_ = false;
  bool iconsQaGridOn_ = false;
  ThemeSetup iconTheme_;

  QWidget* appBar_ = nullptr;
  QToolButton* drawerButton_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  WorkspaceTabBar* tabBar_ = nullptr;
  QScrollArea* titleScroll_ = nullptr;
  QToolButton* titleBack_ = nullptr;
  QToolButton* titleForward_ = nullptr;
  QToolButton* columnsButton_ = nullptr;
  QToolButton* toolsButton_ = nullptr;
  QToolButton* themeButton_ = nullptr;
  QToolButton* qaGridButton_ = nullptr;
  QToolButton* hiddenTargetsButton_ = nullptr;
  QToolButton* samplesButton_ = nullptr;
  QToolButton* saveButton_ = nullptr;
  QWidget* page_ = nullptr;
  StudioView* body_ = nullptr;
  QWidget* scrim_ = nullptr;
  PanelDrawer* startDrawer_ = nullptr;
  PanelDrawer* endDrawer_ = nullptr;
  QToolButton* floatingButton_ = nullptr;
  QaGridOverlay* qaOverlay_ = nullptr;
  QWidget* qaPanel_ = nullptr;
  UiRobotOverlay* robotOverlay_ = nullptr;
};

}  // namespace korvane
