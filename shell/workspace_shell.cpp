/*
 * Assembles the workspace page and keeps it in step with the app definition, the store and the
 * window width. The constructor creates the fixed widgets, and rebuild() then derives the columns,
 * drawers, toolbar state, body and overlays in one pass. Store notifications are gathered into one
 * deferred rebuild, while a new definition rebuilds at once. A resize rebuilds only when it
 * changes the width class or a drawer's width, and otherwise just moves the overlays. The layers
 * over the page are in no layout, so placeOverlays sets their geometry and stacking by hand.
 */
#include "shell/workspace_shell.h"

#include "core/tasks.h"
#include "shell/input_diagnostics_filter.h"
#include "shell/qa_grid_overlay.h"
#include "shell/ui_robot_overlay.h"
#include "renderer/theme.h"
#include "workspace/workspace_store.h"
#include "commands/command_router.h"
#include "commands/host_command_context.h"
#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"
#include "plugins/app_definition.h"
#include "plugins/plugin_host.h"
#include "renderer/node_values.h"
#include "renderer/studio_view.h"
#include "shell/shell_icons.h"
#include "workspace/workspace_store.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

constexpr int kFloatingMargin = 16;
constexpr int kQaPanelInset = 8;

}  // namespace

// The order matters: rebuild() comes last because it uses the app bar, body, scrim, floating
// button and robot overlay without checking them.
WorkspaceShell::WorkspaceShell(WorkspaceStore* store, PluginHost* host, QWidget* captureBoundary, QWidget* parent)
    : QWidget(parent), store_(store), host_(host), captureBoundary_(captureBoundary) {
  setObjectName(QStringLiteral("workspaceShell"));
  // Parented to the shell, which destroys it; no pointer needs to be kept.
  if (store_) new InputDiagnosticsFilter(*store_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  appBar_ = buildAppBar();
  column->addWidget(appBar_);
  page_ = new QWidget(this);
  page_->setObjectName(QStringLiteral("workspacePage"));
  auto* pageLayout = new QVBoxLayout(page_);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  body_ = new StudioView(store, host, StudioViewRole::main, page_);
  body_->setObjectName(QStringLiteral("mainStudioView"));
  pageLayout->addWidget(body_);
  column->addWidget(page_, 1);

  scrim_ = new QWidget(this);
  scrim_->setObjectName(QStringLiteral("workspaceDrawerScrim"));
  scrim_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 82);"));
  scrim_->setAttribute(Qt::WA_StyledBackground);
  // Lets eventFilter see presses on the scrim and close the drawers.
  scrim_->installEventFilter(this);
  scrim_->hide();

  floatingButton_ = shellToolButton(this, kShowHiddenTooltip);
  floatingButton_->setObjectName(QStringLiteral("showAllHiddenUiButton"));
  floatingButton_->setAutoRaise(false);
  floatingButton_->setFixedSize(40, 40);
  floatingButton_->setIconSize(QSize(20, 20));
  floatingButton_->hide();
  connect(floatingButton_, &QToolButton::clicked, this, [this] {
    startDetached(showAllHiddenTargets(store_, host_), QStringLiteral("showAllHiddenTargets"));
  });

  // The robot overlay, topmost of all; it follows the store itself.
  robotOverlay_ = new UiRobotOverlay(store_, this);

  // Several notifications in one turn of the event loop lead to a single rebuild. If rebuild() is
  // called directly in the meantime it clears the flag, and the waiting timer then does nothing.
  if (store_) store_->addListener([this] {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
      if (rebuildPending_) rebuild();
    });
  }, this);
  rebuild();
}

WorkspaceShell::~WorkspaceShell() = default;

WorkspaceStore* WorkspaceShell::store() const { return store_; }

PluginHost* WorkspaceShell::host() const { return host_; }

// A null or non-object definition is replaced by an empty object, so definition_ is never null and
// title() and rebuild() can dereference it.
void WorkspaceShell::setAppDefinition(std::shared_ptr<const Json> definition) {
  definition_ = definition && definition->is_object() ? std::move(definition) : std::make_shared<const Json>(Json::object());
  rebuild();
}

void WorkspaceShell::setAppDefinition(const Json& definition) {
  setAppDefinition(std::make_shared<const Json>(definition));
}

QString WorkspaceShell::title() const { return appTitleOf(*definition_); }

// Safe to repeat, since it derives everything again. The pending flag is cleared first, so a store
// notification arriving during the work schedules another pass.
void WorkspaceShell::rebuild() {
  rebuildPending_ = false;
  const Json* layoutValue = korvane::find(*definition_, "layout");
  // Static, so that the reference taken below stays valid when the definition has no usable
  // layout.
  static const Json noLayout = Json::object();
  const Json& layout = layoutValue && layoutValue->is_object() ? *layoutValue : noLayout;
  const Json* columns = korvane::find(layout, "columns");
  configuredColumns_ = parseColumnCount(columns ? *columns : Json(), 3);
  widthClass_ = widthClassFor(width());
  effectiveColumns_ = effectiveColumnCount(configuredColumns_, widthClass_);
  const double drawerWidth = drawerWidthFor(width());
  static const Json noPluginData = Json::object();
  const Json& pluginData = store_ ? store_->pluginData : noPluginData;

  // With two effective columns only the right panel goes to a drawer; with one, the left sidebar
  // does too. An empty Json makes syncDrawer remove the drawer for that edge.
  const Json startPanel = effectiveColumns_ <= 1 ? panelNodeForDrawer(layout, kLeftSidebarId, drawerWidth) : Json();
  const Json endPanel = effectiveColumns_ <= 2 ? panelNodeForDrawer(layout, kRightPanelId, drawerWidth) : Json();
  syncDrawer(startDrawer_, startPanel, Qt::LeftEdge);
  syncDrawer(endDrawer_, endPanel, Qt::RightEdge);
  // An open drawer may just have been removed, and a scrim left behind would keep covering the
  // page.
  if (scrim_->isVisible() && !(startDrawer_ && startDrawer_->isVisible()) && !(endDrawer_ && endDrawer_->isVisible()))
    scrim_->hide();

  titleLabel_->setText(title());
  drawerButton_->setVisible(startDrawer_ != nullptr);
  toolsButton_->setVisible(endDrawer_ != nullptr);
  // The tick follows the configured count and not the effective one, so a choice of three stays
  // ticked in a window too narrow to show three.
  for (QAction* item : columnsButton_->menu()->actions())
    item->setChecked(item->data().toInt() == configuredColumns_);
  // Must be set before refreshToolbarIcons, which picks the grid icon from it.
  qaGridOn_ = isQaGridOn(pluginData);
  qaGridButton_->setToolTip(QString::fromUtf8(qaGridOn_ ? kQaGridOffTooltip : kQaGridOnTooltip));
  refreshToolbarIcons();

  body_->setRoot(dropCollapsedPanels(layout, effectiveColumns_));
  syncFloatingButton(hasHiddenTargets(pluginData));
  syncQaGrid(qaGridOn_);
  // Plugin commands write `uiRobot` without a notification and refresh the app; the robot follows.
  robotOverlay_->follow();
  // Comes after the sync calls, because drawers and grid layers created there have no position or
  // stacking yet.
  placeOverlays();
  emit rebuilt();
}

void WorkspaceShell::syncFloatingButton(bool show) { floatingButton_->setVisible(show); }

// Turning the grid off destroys both layers and clears the pointers, so repeated calls do no harm
// and the next "on" creates them anew. While it stays on, the existing layers are reused.
void WorkspaceShell::syncQaGrid(bool on) {
  if (!on) {
    delete qaOverlay_;
    qaOverlay_ = nullptr;
    delete qaPanel_;
    qaPanel_ = nullptr;
    return;
  }
  if (!qaOverlay_) {
    qaOverlay_ = new QaGridOverlay(store_, this);
    qaOverlay_->show();
  }
  // The painter follows the entry (repainting only when it changed); the rectangle is reported again
  // after every rebuild.
  if (store_) qaOverlay_->setConfig(qaGridConfig(store_->pluginData));
  qaOverlay_->scheduleRectReport();
  if (!qaPanel_) {
    qaPanel_ = new QFrame(this);
    qaPanel_->setObjectName(QStringLiteral("qaGridPanel"));
    qaPanel_->setStyleSheet(QStringLiteral("#qaGridPanel { background: rgba(0, 0, 0, 140); border-radius: 8px; }"
                                           " QToolButton { border: none; background: transparent; }"));
    auto* layout = new QHBoxLayout(qaPanel_);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* off = shellToolButton(qaPanel_, kQaGridOffTooltip);
    off->setObjectName(QStringLiteral("qaGridOffButton"));
    off->setIcon(shellIcon(ShellIcon::gridOff, Qt::white));
    connect(off, &QToolButton::clicked, this, [this] {
      if (store_) toggleQaGrid(*store_, host_);
    });
    layout->addWidget(off);
    // No layout manages the panel, so it must take its size here before placeOverlays uses its
    // width.
    qaPanel_->adjustSize();
    qaPanel_->show();
  }
}

// Needed after every change of size or set of layers. Each raise() puts its widget on top, so the
// order of the calls is the stacking order.
void WorkspaceShell::placeOverlays() {
  const QRect area = rect();
  const QRect page = page_->geometry();
  scrim_->setGeometry(area);
  for (PanelDrawer* drawer : {startDrawer_, endDrawer_}) {
    if (!drawer) continue;
    // A drawer is never wider than the shell: a stored width of 304 in a 280-pixel window gives
    // 280.
    const int w = std::min(drawer->drawerWidth(), area.width());
    drawer->setGeometry(drawer->edge() == Qt::LeftEdge ? QRect(0, 0, w, area.height())
                                                       : QRect(area.width() - w, 0, w, area.height()));
  }
  // QRect::right() is the last pixel inside, hence the +1. For a page 800 wide starting at 0, 799
  // - 16 - 40 + 1 = 744, so the 40-pixel button ends at 784, 16 short of the edge.
  floatingButton_->move(page.right() - kFloatingMargin - floatingButton_->width() + 1,
                        page.bottom() - kFloatingMargin - floatingButton_->height() + 1);
  // Stacking, bottom to top: page, floating button, drawers over their scrim, QA grid layers, robot.
  floatingButton_->raise();
  scrim_->raise();
  if (startDrawer_) startDrawer_->raise();
  if (endDrawer_) endDrawer_->raise();
  if (qaOverlay_) {
    qaOverlay_->setGeometry(area);
    qaOverlay_->raise();
  }
  if (qaPanel_) {
    qaPanel_->move(area.width() - kQaPanelInset - qaPanel_->width(), kQaPanelInset);
    qaPanel_->raise();
  }
  if (robotOverlay_) {
    robotOverlay_->setGeometry(area);
    robotOverlay_->raise();
  }
}

void WorkspaceShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Panels move between the body and the drawers as the width crosses a class boundary; the drawers'
  // width follows the window's below 364 pixels.
  const int drawerWidth = static_cast<int>(std::lround(drawerWidthFor(width())));
  const bool drawerResized = (startDrawer_ && startDrawer_->drawerWidth() != drawerWidth) ||
                             (endDrawer_ && endDrawer_->drawerWidth() != drawerWidth);
  // rebuild() stores the new width class, so further resizing within that class takes the cheaper
  // path.
  if (widthClassFor(width()) != widthClass_ || drawerResized) rebuild();
  else placeOverlays();
}

// Returning true stops the event there, so a press that closes a drawer does not also act on the
// page beneath.
bool WorkspaceShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrim_ && event->type() == QEvent::MouseButtonPress) {
    closeDrawers();
    return true;
  }
  // The type is tested before titleBarWheel is called, which makes the cast valid. A wheel that
  // the title bar cannot use goes on to the base class.
  if (titleScroll_ && watched == titleScroll_->viewport() && event->type() == QEvent::Wheel &&
      titleBarWheel(static_cast<QWheelEvent*>(event)))
    return true;
  return QWidget::eventFilter(watched, event);
}

void WorkspaceShell::showNotice(const QString& text) {
  body_->showNotice(text);
  emit noticeShown(text);
}

}  // namespace korvane
