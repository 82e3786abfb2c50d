/*
 * Builds the shell's app bar once and repaints it when the theme or the QA grid state changes.
 * buildAppBar lays out the drawer button, the scrolling title row and its two arrows, then hands
 * the same row to buildToolbar for the remaining buttons. The arrows and the wheel both move the
 * title row through scrollTitleBar, and the scroll bar's own signals bring the arrows back in
 * step. Buttons with asynchronous work start it detached, so a click returns at once. Icons and
 * colours come only from refreshToolbarIcons, which needs the bar and the shell's floating button
 * to exist already.
 */
#include "shell/workspace_app_bar.h"

#include "core/tasks.h"
#include "renderer/icon_set.h"
#include "renderer/node_values.h"
#include "renderer/theme.h"
#include "shell/shell_icons.h"
#include "shell/workspace_file_dialogs.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_tab_bar.h"
#include "plugins/workspace_plugin_set.h"
#include "plugins/plugin_host.h"
#include "workspace/workspace_store.h"
#include "shell/workspace_toolbar_actions.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace korvane {
namespace {

constexpr int kAppBarHeight = 40;
constexpr int kTitleGap = 8;
constexpr int kTitleScrollStep = 152;  // one tab and its gap
constexpr char kTitleScrollBackName[] = "workspaceTabsScrollBack";
constexpr char kTitleScrollForwardName[] = "workspaceTabsScrollForward";
constexpr char kTitleScrollBackTooltip[] = "Scroll workspace tabs left";
constexpr char kTitleScrollForwardTooltip[] = "Scroll workspace tabs right";

QString columnItemText(int count) {
  return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("column") : QStringLiteral("columns"));
}

}  // namespace

// The parent owns the button. A null tooltip is skipped, which the drawer and theme buttons rely
// on.
QToolButton* shellToolButton(QWidget* parent, const char* tooltip) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  if (tooltip) button->setToolTip(QString::fromUtf8(tooltip));
  return button;
}

// Runs once, early in the shell's constructor, before the page, scrim and floating button exist,
// so nothing here may touch them. It fills the button and label members that rebuild() later uses
// without null checks.
QWidget* WorkspaceShell::buildAppBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("workspaceAppBar"));
  bar->setFixedHeight(kAppBarHeight);
  bar->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 0, 6, 0);
  row->setSpacing(2);

  drawerButton_ = shellToolButton(bar, nullptr);
  drawerButton_->setObjectName(QStringLiteral("workspaceDrawerButton"));
  connect(drawerButton_, &QToolButton::clicked, this, &WorkspaceShell::openStartDrawer);
  row->addWidget(drawerButton_);

  // The title bar: code icon, title and workspace tabs on one horizontally scrollable row. It has no
  // scroll bar (which would cover the bar); arrows after it show while its content is wider.
  auto* scroll = new QScrollArea(bar);
  titleScroll_ = scroll;
  scroll->setObjectName(QStringLiteral("workspaceTitleBar"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The row stretches to fill the viewport when there is room, and keeps its size hint and
  // overflows when there is not.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // This hides the bar only. The QScrollBar object still holds the range and value that the arrows
  // and the wheel work on.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* titleRow = new QWidget;
  titleRow->setAutoFillBackground(false);
  // Never narrower than its content: the bar scrolls instead of pressing the tabs together.
  titleRow->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(4, 0, 4, 0);
  titleLayout->setSpacing(kTitleGap);
  auto* codeIcon = new QLabel(titleRow);
  codeIcon->setObjectName(QStringLiteral("workspaceTitleIcon"));
  titleLayout->addWidget(codeIcon);
  titleLabel_ = new QLabel(titleRow);
  titleLabel_->setObjectName(QStringLiteral("workspaceTitle"));
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setWordWrap(false);
  QFont titleFont = titleLabel_->font();
  titleFont.setPointSize(13);
  titleFont.setWeight(QFont::DemiBold);
  titleLabel_->setFont(titleFont);
  titleLayout->addWidget(titleLabel_);
  // The shell is passed as the owner of the file dialogs, so they open over it.
  tabBar_ = new WorkspaceTabBar(store_, std::make_shared<HostWorkspacePlugins>(host_),
                                std::make_shared<QtWorkspaceFileDialogs>(this), titleRow);
  connect(tabBar_, &WorkspaceTabBar::noticeRequested, this, &WorkspaceShell::showNotice);
  titleLayout->addWidget(tabBar_);
  // Takes up spare width so that the icon, title and tabs stay together at the left.
  titleLayout->addStretch(1);
  scroll->setWidget(titleRow);
  titleBack_ = titleScrollButton(bar, kTitleScrollBackName, kTitleScrollBackTooltip, -1);
  titleForward_ = titleScrollButton(bar, kTitleScrollForwardName, kTitleScrollForwardTooltip, 1);
  // Both arrows after the bar, so that showing them moves nothing the user is about to press.
  row->addWidget(scroll, 1);
  row->addWidget(titleBack_);
  row->addWidget(titleForward_);
  QScrollBar* along = scroll->horizontalScrollBar();
  // Both signals are needed: the range decides whether the arrows show, the value decides which of
  // them is enabled. The range changes when the tabs or the window change size.
  connect(along, &QScrollBar::rangeChanged, this, &WorkspaceShell::updateTitleScrollButtons);
  connect(along, &QScrollBar::valueChanged, this, &WorkspaceShell::updateTitleScrollButtons);
  // A wheel over the title bar moves it sideways.
  scroll->viewport()->installEventFilter(this);
  // A new or switched tab is scrolled into view once the row has its new size.
  connect(tabBar_, &WorkspaceTabBar::tabsRebuilt, this, [this] {
    QPointer<WorkspaceShell> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self || !self->tabBar_ || !self->titleScroll_) return;
      // There may be no active tab button, and then the row stays where it is. The 8 keeps a small
      // horizontal margin between the tab and the edge of the viewport.
      if (QWidget* active = self->tabBar_->activeTabButton()) self->titleScroll_->ensureWidgetVisible(active, 8, 0);
    });
  });
  // Sets the arrows' first state without waiting for a scroll bar signal; with an empty range both
  // are hidden.
  updateTitleScrollButtons();

  buildToolbar(row);
  return bar;
}

// The direction is -1 for back and 1 for forward, and is multiplied by the step on each click.
QToolButton* WorkspaceShell::titleScrollButton(QWidget* bar, const char* name, const char* tooltip, int direction) {
  QToolButton* button = shellToolButton(bar, tooltip);
  button->setObjectName(QString::fromLatin1(name));
  // Holding the arrow down repeats the clicked signal, so the row keeps scrolling until release.
  button->setAutoRepeat(true);
  connect(button, &QToolButton::clicked, this, [this, direction] {
    if (titleScroll_) scrollTitleBar(direction * kTitleScrollStep);
  });
  return button;
}

// QScrollBar clamps the value to its range, so callers need no limit checks: with a range of 0 to
// 200 and a value of 100, a step of 152 stops at 200. Callers must have checked that titleScroll_
// is set.
void WorkspaceShell::scrollTitleBar(int pixels) {
  QScrollBar* along = titleScroll_->horizontalScrollBar();
  along->setValue(along->value() + pixels);
}

// For a range of 0 to 200 at value 0, both arrows show, back is disabled and forward is enabled.
// Visible arrows take width from the scroll area, so they go away only once the content fits
// beside them, which keeps them from flickering on and off near the limit.
void WorkspaceShell::updateTitleScrollButtons() {
  if (!titleScroll_ || !titleBack_ || !titleForward_) return;
  const QScrollBar* along = titleScroll_->horizontalScrollBar();
  const bool overflows = along->maximum() > along->minimum();
  titleBack_->setVisible(overflows);
  titleForward_->setVisible(overflows);
  titleBack_->setEnabled(along->value() > along->minimum());
  titleForward_->setEnabled(along->value() < along->maximum());
}

// Returns true when the wheel was used, which makes eventFilter swallow the event, and false to
// leave it to normal handling. A horizontal delta wins over a vertical one.
bool WorkspaceShell::titleBarWheel(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int steps = delta.x() != 0 ? delta.x() : delta.y();
  if (steps == 0 || titleScroll_->horizontalScrollBar()->maximum() == 0) return false;
  // One wheel notch is 120 units, so turning down by one notch (-120) scrolls forward by 152
  // pixels. Multiplying before dividing keeps the small deltas of fine-grained devices: 30 units
  // give -38 pixels instead of rounding to nothing.
  scrollTitleBar(-steps * kTitleScrollStep / 120);
  return true;
}

// The buttons are parented to the widget that carries the row, so the row must already be
// installed on the bar. They are created without icons; refreshToolbarIcons adds them on the first
// rebuild.
void WorkspaceShell::buildToolbar(QHBoxLayout* row) {
  QWidget* bar = row->parentWidget();
  columnsButton_ = shellToolButton(bar, kColumnsTooltip);
  columnsButton_->setObjectName(QStringLiteral("workspaceColumnsButton"));
  // A press opens the menu directly, so this button has no clicked handler.
  columnsButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(columnsButton_);
  // The group is exclusive, so checking one count unchecks the others.
  auto* group = new QActionGroup(menu);
  for (int count = 1; count <= 3; ++count) {
    QAction* item = menu->addAction(columnItemText(count));
    item->setCheckable(true);
    // rebuild() reads this number back to tick the item that matches the configured column count.
    item->setData(count);
    group->addAction(item);
    // The triggered signal comes from user activation and not from setChecked, so rebuild() can
    // update the tick without running the command again.
    connect(item, &QAction::triggered, this, [this, count] {
      // The wrapper awaits the task and drops its JSON result, giving startDetached a task without
      // a value. The task is passed as a parameter rather than captured, so it lives in the
      // coroutine's frame after the lambda object is gone.
      startDetached([](QCoro::Task<Json> run) -> QCoro::Task<> { co_await std::move(run); }(setWorkspaceColumns(count)),
                    QStringLiteral("setWorkspaceColumns"));
    });
  }
  columnsButton_->setMenu(menu);
  row->addWidget(columnsButton_);

  toolsButton_ = shellToolButton(bar, kToolsTooltip);
  toolsButton_->setObjectName(QStringLiteral("workspaceToolsButton"));
  connect(toolsButton_, &QToolButton::clicked, this, &WorkspaceShell::openEndDrawer);
  row->addWidget(toolsButton_);

  themeButton_ = shellToolButton(bar, nullptr);
  themeButton_->setObjectName(QStringLiteral("themePluginButton"));
  themeButton_->setText(QString::fromUtf8(kThemeLabel));
  themeButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(themeButton_, &QToolButton::clicked, this,
          [this] { startDetached(activateThemeStudio(), QStringLiteral("activateThemeStudio")); });
  row->addWidget(themeButton_);

  // Starts with the "on" tooltip; rebuild() swaps it to match the grid's state.
  qaGridButton_ = shellToolButton(bar, kQaGridOnTooltip);
  qaGridButton_->setObjectName(QStringLiteral("qaGridButton"));
  connect(qaGridButton_, &QToolButton::clicked, this, [this] {
    // store_ is a QPointer and becomes null if the store is destroyed before the shell.
    if (store_) toggleQaGrid(*store_, host_);
  });
  row->addWidget(qaGridButton_);

  hiddenTargetsButton_ = shellToolButton(bar, kHiddenTargetsTooltip);
  hiddenTargetsButton_->setObjectName(QStringLiteral("hiddenTargetsButton"));
  connect(hiddenTargetsButton_, &QToolButton::clicked, this,
          [this] { startDetached(openHiddenTargetsDialog(), QStringLiteral("showHiddenTargetsDialog")); });
  row->addWidget(hiddenTargetsButton_);

  samplesButton_ = shellToolButton(bar, kInstallSamplesTooltip);
  samplesButton_->setObjectName(QStringLiteral("installSamplePluginsToolbarButton"));
  connect(samplesButton_, &QToolButton::clicked, this,
          [this] { startDetached(installSamplePlugins(), QStringLiteral("installSamplePlugins")); });
  row->addWidget(samplesButton_);

  saveButton_ = shellToolButton(bar, kSaveTooltip);
  saveButton_->setObjectName(QStringLiteral("workspaceSaveButton"));
  connect(saveButton_, &QToolButton::clicked, this, [this] {
    // Drops the JSON result in the same way as the column items do.
    startDetached([](QCoro::Task<Json> run) -> QCoro::Task<> { co_await std::move(run); }(runSaveCommand()),
                  QStringLiteral("runSaveCommand"));
  });
  row->addWidget(saveButton_);
}

// Called on every rebuild, but does its work only when the theme setup or the grid state differs
// from the last drawing. iconsDrawn_ forces the first pass even if the theme happens to equal the
// default-constructed iconTheme_. Anything new that affects the bar's look must join this
// comparison, or it will not be repainted.
void WorkspaceShell::refreshToolbarIcons() {
  const ThemeSetup desc = themeSetupOf(this);
  if (iconsDrawn_ && desc == iconTheme_ && qaGridOn_ == iconsQaGridOn_) return;
  iconsDrawn_ = true;
  iconTheme_ = desc;
  iconsQaGridOn_ = qaGridOn_;
  const ThemeData data = buildThemeData(desc);
  const QColor fg = data.onPrimary;
  QPalette palette = appBar_->palette();
  // The bar fills its background automatically, and that fill uses the Window role.
  palette.setColor(QPalette::Window, desc.primary);
  palette.setColor(QPalette::WindowText, fg);
  palette.setColor(QPalette::ButtonText, fg);
  palette.setColor(QPalette::Text, fg);
  // The single argument replaces both %1 markers, and HexArgb keeps the colour's alpha. The last
  // selector reaches the scroll area, its viewport and the title row inside it, so the bar's
  // colour shows through.
  appBar_->setStyleSheet(QStringLiteral("#workspaceAppBar QToolButton { color: %1; background: transparent; border: none;"
                                        " border-radius: 6px; padding: 2px 4px; }"
                                        " #workspaceAppBar QToolButton:hover { background: rgba(255, 255, 255, 40); }"
                                        " #workspaceAppBar QToolButton::menu-indicator { image: none; width: 0; }"
                                        " #workspaceTitle { color: %1; font-weight: 600; }"
                                        " #workspaceTitleBar, #workspaceTitleBar > QWidget > QWidget { background: transparent; }")
                              .arg(fg.name(QColor::HexArgb)));
  // After the style sheet, which would otherwise put back the palette of the first theme.
  appBar_->setPalette(palette);
  if (auto* icon = appBar_->findChild<QLabel*>(QStringLiteral("workspaceTitleIcon")))
    icon->setPixmap(shellIcon(ShellIcon::code, fg).pixmap(QSize(16, 16)));
  drawerButton_->setIcon(shellIcon(ShellIcon::menu, fg));
  columnsButton_->setIcon(shellIcon(ShellIcon::columns, fg));
  toolsButton_->setIcon(shellIcon(ShellIcon::sliders, fg));
  themeButton_->setIcon(shellIcon(ShellIcon::palette, fg));
  // The icon shows what a click will do, so it is the "off" icon while the grid is on.
  qaGridButton_->setIcon(shellIcon(qaGridOn_ ? ShellIcon::gridOff : ShellIcon::grid, fg));
  hiddenTargetsButton_->setIcon(shellIcon(ShellIcon::eye, fg));
  samplesButton_->setIcon(shellIcon(ShellIcon::puzzle, fg));
  saveButton_->setIcon(shellIcon(ShellIcon::save, fg));
  // This button floats over the page and not in the bar, hence the secondary colours here and in
  // its style sheet below.
  floatingButton_->setIcon(shellIcon(ShellIcon::eye, data.onSecondary));
  titleBack_->setIcon(setIcon(kIconChevronLeft, fg));
  titleForward_->setIcon(setIcon(kIconChevronRight, fg));
  tabBar_->setTheme(desc, fg);
  floatingButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
                                     .arg(desc.secondary.name()));
}

}  // namespace korvane
