#pragma once
// The workspace tab bar in the shell's title row: New workspace, save and load of workspace state
// files, then one button per workspace tab with its close button. It redraws whenever the workspace
// revision changes and registers its controls as UI targets at each drawing. Every tab is a target
// from the start, but only the tabs near the visible part of the title bar have buttons; the others
// are kept as data until they are scrolled into view.

#include "renderer/theme.h"
#include "workspace/workspace_files.h"
#include "workspace/workspace_tabs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class QToolButton;

namespace korvane {

class WorkspaceTabStrip;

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
  // The theme the tabs are coloured from and the colour of the bar's own icons (the ink on the bar).
  void setTheme(const ThemeSetup& theme, const QColor& ink);
  // The button of the active tab, when one is drawn.
  QWidget* activeTabButton() const { return activeTab_; }

 signals:
  // A file action finished with this notice; the shell shows it.
  void noticeRequested(const QString& text);
  // The tabs were drawn again (the active one may have changed).
  void tabsRebuilt();

 private:
  // A tab as the bar shows it.
  struct TabEntry {
    std::string id;
    QString label;
    bool active = false;
  };

  QToolButton* fixedButton(const char* targetId, const char* tooltip, const char* icon);
  // Makes the buttons of the tabs read last again (the active one and those near the screen).
  void redrawTabs();
  // Gives the tabs first .. last-1 their buttons (now, or in the next event-loop turn).
  void buildTabs(int first, int last);
  void buildTabsLater(int first, int last);
  QPushButton* makeTabButton(int index);
  // What a press of the control of a target id does, for trigger by id; empty when the id is not the
  // bar's.
  void switchToTab(const std::string& id);
  void closeTab(const std::string& id);

  QPointer<WorkspaceStore> store_;
  std::shared_ptr<WorkspacePlugins> plugins_;
  std::shared_ptr<WorkspaceFileDialogs> dialogs_;
  WorkspaceTabStrip* strip_ = nullptr;
  std::vector<TabEntry> tabs_;
  std::vector<QPointer<QPushButton>> buttons_;  // by tab; null where a tab has no button yet
  std::pair<int, int> wanted_{0, 0};             // the tabs last asked for by the strip
  bool buildPending_ = false;
  QPointer<QWidget> activeTab_;
  ThemeSetup theme_ = defaultThemeSetup();
  QColor ink_ = Qt::black;
};

// Colours of one workspace tab: the active one on the theme's primary container with a primary
// border, the others on the surface with a muted border; the text always reads at 4.5:1 or better.
struct WorkspaceTabColours {
  QColor background;
  QColor text;
  QColor border;
};
WorkspaceTabColours workspaceTabColours(const ThemeSetup& theme, bool active);
// The contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace korvane
