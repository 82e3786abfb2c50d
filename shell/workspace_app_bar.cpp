#include "shell/workspace_app_bar.h"

#include "core/tasks.h"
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
#include <QScrollArea>
#include <QToolButton>

namespace korvane {
namespace {

constexpr int kAppBarHeight = 40;
constexpr int kTitleGap = 8;

QString columnItemText(int count) {
  return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("column") : QStringLiteral("columns"));
}

}  // namespace

QToolButton* shellToolButton(QWidget* parent, const char* tooltip) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  if (tooltip) button->setToolTip(QString::fromUtf8(tooltip));
  return button;
}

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

  // The title bar: code icon, title and workspace tabs on one horizontally scrollable row.
  auto* scroll = new QScrollArea(bar);
  scroll->setObjectName(QStringLiteral("workspaceTitleBar"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  auto* titleRow = new QWidget;
  titleRow->setAutoFillBackground(false);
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
  tabBar_ = new WorkspaceTabBar(store_, std::make_shared<HostWorkspacePlugins>(host_),
                                std::make_shared<QtWorkspaceFileDialogs>(this), titleRow);
  connect(tabBar_, &WorkspaceTabBar::noticeRequested, this, &WorkspaceShell::showNotice);
  titleLayout->addWidget(tabBar_);
  titleLayout->addStretch(1);
  scroll->setWidget(titleRow);
  row->addWidget(scroll, 1);

  buildToolbar(row);
  return bar;
}

void WorkspaceShell::buildToolbar(QHBoxLayout* row) {
  QWidget* bar = row->parentWidget();
  columnsButton_ = shellToolButton(bar, kColumnsTooltip);
  columnsButton_->setObjectName(QStringLiteral("workspaceColumnsButton"));
  columnsButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(columnsButton_);
  auto* group = new QActionGroup(menu);
  for (int count = 1; count <= 3; ++count) {
    QAction* item = menu->addAction(columnItemText(count));
    item->setCheckable(true);
    item->setData(count);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, count] {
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

  qaGridButton_ = shellToolButton(bar, kQaGridOnTooltip);
  qaGridButton_->setObjectName(QStringLiteral("qaGridButton"));
  connect(qaGridButton_, &QToolButton::clicked, this, [this] {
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
    startDetached([](QCoro::Task<Json> run) -> QCoro::Task<> { co_await std::move(run); }(runSaveCommand()),
                  QStringLiteral("runSaveCommand"));
  });
  row->addWidget(saveButton_);
}

void WorkspaceShell::refreshToolbarIcons() {
  const ThemeSetup desc = themeSetupOf(this);
  if (iconsDrawn_ && desc == iconTheme_ && qaGridOn_ == iconsQaGridOn_) return;
  iconsDrawn_ = true;
  iconTheme_ = desc;
  iconsQaGridOn_ = qaGridOn_;
  const ThemeData data = buildThemeData(desc);
  const QColor fg = data.onPrimary;
  QPalette palette = appBar_->palette();
  palette.setColor(QPalette::Window, desc.primary);
  palette.setColor(QPalette::WindowText, fg);
  palette.setColor(QPalette::ButtonText, fg);
  palette.setColor(QPalette::Text, fg);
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
  qaGridButton_->setIcon(shellIcon(qaGridOn_ ? ShellIcon::gridOff : ShellIcon::grid, fg));
  hiddenTargetsButton_->setIcon(shellIcon(ShellIcon::eye, fg));
  samplesButton_->setIcon(shellIcon(ShellIcon::puzzle, fg));
  saveButton_->setIcon(shellIcon(ShellIcon::save, fg));
  floatingButton_->setIcon(shellIcon(ShellIcon::eye, data.onSecondary));
  floatingButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
                                     .arg(desc.secondary.name()));
}

}  // namespace korvane
