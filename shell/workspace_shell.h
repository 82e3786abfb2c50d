#pragma once
// The workspace shell: the page the user works in for the whole run. It frames the studio drawn from
// the app definition with an app bar (title bar and a toolbar of built-in controls that work with no
// plugin enabled) and adapts it to the window width: one to three columns, with the left sidebar and
// the right panel moved into drawers when the window is too narrow for them. The shell keeps no state
// of its own; everything it shows is derived afresh from the current definition and the store.

#include "core/json.h"
#include "renderer/theme.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace korvane {

class PluginHost;
class StudioView;
class WorkspaceStore;
class WorkspaceShell;

constexpr char kLeftSidebarId[] = "leftSidebar";
constexpr char kRightPanelId[] = "rightPanel";
constexpr char kThemePluginManifestId[] = "live-theme-colour-picker-plugin";

constexpr char kColumnsTooltip[] = "Workspace columns";
constexpr char kToolsTooltip[] = "Open plugin tools";
constexpr char kThemeLabel[] = "Theme";
constexpr char kQaGridOnTooltip[] = "Turn QA grid on";
constexpr char kQaGridOffTooltip[] = "Turn QA grid off";
constexpr char kHiddenTargetsTooltip[] = "Show or hide UI by id";
constexpr char kInstallSamplesTooltip[] = "Install sample plugins";
constexpr char kSaveTooltip[] = "Save";
constexpr char kShowHiddenTooltip[] = "Show hidden UI";
constexpr char kThemeShownNotice[] = "Theme Studio shown";
constexpr char kThemeHiddenNotice[] = "Theme Studio hidden \u2014 theme remains active";
constexpr char kThemeFailedNotice[] = "Could not activate theme plugin: ";
constexpr char kSamplesInstalledNotice[] = "Sample plugins installed";

// --- What a build derives from the definition, the store and the width ---

// 3 from 1080 logical pixels up, 2 from 720, else 1 (a width that is not a number gives 1).
int widthClassFor(double width);
// The smaller of the configured column count and the width class.
int effectiveColumnCount(int configured, int widthClass);
// 0.88 times the window width, at most 320.
double drawerWidthFor(double windowWidth);
// The layout to show in the body: the panels that do not fit the effective column count, and the
// splitters that name them, left out of a "row" layout.
Json dropCollapsedPanels(const Json& layout, int effectiveColumns);
// A copy of the layout root's child with the panel id, its width set to the drawer width; null when
// there is none.
Json panelNodeForDrawer(const Json& layout, const std::string& panelId, double drawerWidth);
// `qaGridPlugin`.enabled is exactly true.
bool isQaGridOn(const Json& pluginData);
// `runtimeHiddenTargets` is a non-empty list.
bool hasHiddenTargets(const Json& pluginData);
// The theme plugin is installed and enabled, and its studio is not switched off in its data entry.
bool isThemeStudioVisible(const PluginHost& host);

// --- Actions of the shell that change the store ---

// Flips `qaGridPlugin`.enabled (clearing the click capture when it turns off), notifies, and asks the
// host for a debounced rebuild. Nothing is saved.
void toggleQaGrid(WorkspaceStore& store, PluginHost* host);
// Empties `runtimeHiddenTargets`, saves, notifies again and rebuilds the app definition. A store or
// host gone during the save ends it there.
QCoro::Task<> showAllHiddenTargets(QPointer<WorkspaceStore> store, QPointer<PluginHost> host);

// Runs one command for the shell's toolbar; the plugin host's router unless a test sets another.
using ShellCommandRunner = std::function<QCoro::Task<Json>(std::string commandId, Json args)>;

class PanelDrawer;

class WorkspaceShell : public QWidget {
  Q_OBJECT
 public:
  // The capture boundary is the application root's; it goes to the main studio view only.
  WorkspaceShell(WorkspaceStore* store, PluginHost* host, QWidget* captureBoundary, QWidget* parent = nullptr);
  ~WorkspaceShell() override;

  WorkspaceStore* store() const;
  PluginHost* host() const;
  QWidget* captureBoundary() const { return captureBoundary_; }

  // Takes the definition the plugin host published and rebuilds at once.
  void setAppDefinition(const Json& definition);
  const Json& appDefinition() const { return definition_; }
  // Derives everything anew from the definition, the store and the current width.
  void rebuild();

  // What the last build derived.
  int widthClass() const { return widthClass_; }
  int configuredColumns() const { return configuredColumns_; }
  int effectiveColumns() const { return effectiveColumns_; }
  QString title() const;

  StudioView* mainStudioView() const { return body_; }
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
  QWidget* buildAppBar();
  void buildToolbar(QHBoxLayout* row);
  void syncDrawer(PanelDrawer*& drawer, const Json& panel, Qt::Edge edge);
  void syncQaGrid(bool on);
  void syncFloatingButton(bool show);
  void placeOverlays();
  QCoro::Task<Json> runCommand(std::string commandId, Json args);
  void refreshToolbarIcons();

  QPointer<WorkspaceStore> store_;
  QPointer<PluginHost> host_;
  QPointer<QWidget> captureBoundary_;
  Json definition_ = Json::object();
  ShellCommandRunner commandRunner_;
  int widthClass_ = 1;
  int configuredColumns_ = 3;
  int effectiveColumns_ = 1;
  bool qaGridOn_ = false;
  bool rebuildPending_ = false;
  // The theme and grid state the app bar was last drawn with.
  bool iconsDrawn_ = false;
  bool iconsQaGridOn_ = false;
  ThemeSpec iconSpec_;

  QWidget* appBar_ = nullptr;
  QToolButton* drawerButton_ = nullptr;
  QLabel* titleLabel_ = nullptr;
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
  QWidget* qaOverlay_ = nullptr;
  QWidget* qaPanel_ = nullptr;
};

// A drawer at one edge of the shell holding a drawer studio view of one panel node.
class PanelDrawer : public QWidget {
  Q_OBJECT
 public:
  PanelDrawer(WorkspaceStore* store, PluginHost* host, Qt::Edge edge, QWidget* parent);
  Qt::Edge edge() const { return edge_; }
  StudioView* view() const { return view_; }
  void setPanel(const Json& panel, int width);
  int drawerWidth() const { return width_; }

 private:
  Qt::Edge edge_;
  StudioView* view_;
  int width_ = 0;
};

}  // namespace korvane
