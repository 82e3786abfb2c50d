#include "shell/workspace_shell.h"

#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "shell/shell_icons.h"
#include "core/tasks.h"
#include "renderer/theme.h"
#include "workspace/workspace_store.h"
#include "commands/command_router.h"
#include "commands/host_command_services.h"
#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"
#include "plugins/app_definition.h"
#include "renderer/node_values.h"
#include "renderer/studio_view.h"

#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace korvane {
namespace {

constexpr int kAppBarHeight = 40;
constexpr int kTitleGap = 8;
constexpr int kFloatingMargin = 16;
constexpr int kQaPanelInset = 8;
constexpr char kNoHostSentence[] = "The plugin host is not available.";

// The QA grid overlay: a light measuring grid over the whole shell that lets every pointer event
// through.
class PlainQaGrid : public QWidget {
 public:
  explicit PlainQaGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qaGridOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    constexpr int step = 24;
    p.setPen(QColor(229, 57, 53, 46));
    for (int x = step; x < width(); x += step) p.drawLine(x, 0, x, height());
    for (int y = step; y < height(); y += step) p.drawLine(0, y, width(), y);
  }
};

QToolButton* toolButton(QWidget* parent, const char* tooltip) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  if (tooltip) button->setToolTip(QString::fromUtf8(tooltip));
  return button;
}

QString columnItemText(int count) {
  return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("column") : QStringLiteral("columns"));
}

}  // namespace

// --- derived values ---

int widthClassFor(double width) {
  if (std::isnan(width)) return 1;
  if (width >= 1080) return 3;
  if (width >= 720) return 2;
  return 1;
}

int effectiveColumnCount(int configured, int widthClass) { return std::min(configured, widthClass); }

double drawerWidthFor(double windowWidth) { return std::min(windowWidth * 0.88, 320.0); }

Json dropCollapsedPanels(const Json& layout, int effectiveColumns) {
  const Json* type = find(layout, "type");
  const Json* children = find(layout, "children");
  if (!type || *type != "row" || !children || !children->is_array()) return layout;
  std::set<std::string> dropped;
  if (effectiveColumns < 3) dropped.insert(kRightPanelId);
  if (effectiveColumns < 2) dropped.insert(kLeftSidebarId);
  const auto names = [&dropped](const Json& child, const char* key) {
    const Json* id = find(child, key);
    return id && id->is_string() && dropped.count(id->get<std::string>());
  };
  Json kept = Json::array();
  for (const Json& child : *children) {
    if (child.is_object()) {
      const Json* childType = find(child, "type");
      const bool splitter = childType && *childType == "splitter";
      if (names(child, "id") || (splitter && (names(child, "previousId") || names(child, "nextId")))) continue;
    }
    kept.push_back(child);
  }
  Json copy = layout;
  copy["children"] = std::move(kept);
  return copy;
}

Json panelNodeForDrawer(const Json& layout, const std::string& panelId, double drawerWidth) {
  const Json* children = find(layout, "children");
  if (!children || !children->is_array()) return nullptr;
  for (const Json& child : *children) {
    if (!child.is_object()) continue;
    const Json* id = find(child, "id");
    if (!id || !id->is_string() || id->get<std::string>() != panelId) continue;
    Json copy = child;
    copy["width"] = drawerWidth;
    return copy;
  }
  return nullptr;
}

bool isQaGridOn(const Json& pluginData) {
  const Json* entry = find(pluginData, "qaGridPlugin");
  const Json* enabled = entry && entry->is_object() ? find(*entry, "enabled") : nullptr;
  return enabled && enabled->is_boolean() && enabled->get<bool>();
}

bool hasHiddenTargets(const Json& pluginData) {
  const Json* hidden = find(pluginData, "runtimeHiddenTargets");
  return hidden && hidden->is_array() && !hidden->empty();
}

bool isThemeStudioVisible(const PluginHost& host) {
  const InstalledPluginPtr plugin = host.findPlugin(kThemePluginManifestId);
  if (!plugin || !plugin->enabled) return false;
  const Json* entry = find(host.store().pluginData, kThemePluginManifestId);
  if (!entry || !entry->is_object()) return true;
  const Json* visible = find(*entry, "studioVisible");
  return !(visible && visible->is_boolean() && !visible->get<bool>());
}

// --- store actions ---

void toggleQaGrid(WorkspaceStore& store, PluginHost* host) {
  Json entry = store.readPluginDataMap("qaGridPlugin");
  const bool wasOn = isQaGridOn(Json{{"qaGridPlugin", entry}});
  entry["enabled"] = !wasOn;
  if (wasOn) {
    entry["captureClicks"] = false;
    entry["hidden"] = Json::object();
    entry["lastClick"] = nullptr;
  }
  store.setPluginDataEntry("qaGridPlugin", std::move(entry));
  if (host && !host->isDisposed()) host->rebuildScheduler().scheduleAppRebuild();
}

QCoro::Task<> showAllHiddenTargets(QPointer<WorkspaceStore> store, QPointer<PluginHost> host) {
  if (!store) co_return;
  store->setPluginDataEntry("runtimeHiddenTargets", Json::array());
  co_await saveNow(*store);
  if (!store) co_return;
  store->notify();
  if (host && !host->isDisposed()) co_await host->rebuildAppDefinition();
}

// --- the drawer ---

PanelDrawer::PanelDrawer(WorkspaceStore* store, PluginHost* host, Qt::Edge edge, QWidget* parent)
    : QWidget(parent), edge_(edge) {
  setObjectName(edge == Qt::LeftEdge ? QStringLiteral("workspaceStartDrawer") : QStringLiteral("workspaceEndDrawer"));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_ = new StudioView(store, host, StudioViewRole::drawer);
  scroll->setWidget(view_);
  layout->addWidget(scroll);
  hide();
}

void PanelDrawer::setPanel(const Json& panel, int width) {
  width_ = width;
  view_->setRoot(panel);
}

// --- the shell ---

WorkspaceShell::WorkspaceShell(WorkspaceStore* store, PluginHost* host, QWidget* captureBoundary, QWidget* parent)
    : QWidget(parent), store_(store), host_(host), captureBoundary_(captureBoundary) {
  setObjectName(QStringLiteral("workspaceShell"));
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
  scrim_->installEventFilter(this);
  scrim_->hide();

  floatingButton_ = toolButton(this, kShowHiddenTooltip);
  floatingButton_->setObjectName(QStringLiteral("showAllHiddenUiButton"));
  floatingButton_->setAutoRaise(false);
  floatingButton_->setFixedSize(40, 40);
  floatingButton_->setIconSize(QSize(20, 20));
  floatingButton_->hide();
  connect(floatingButton_, &QToolButton::clicked, this, [this] {
    startDetached(showAllHiddenTargets(store_, host_), QStringLiteral("showAllHiddenTargets"));
  });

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

QWidget* WorkspaceShell::buildAppBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("workspaceAppBar"));
  bar->setFixedHeight(kAppBarHeight);
  bar->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 0, 6, 0);
  row->setSpacing(2);

  drawerButton_ = toolButton(bar, nullptr);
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
  titleLayout->addStretch(1);
  scroll->setWidget(titleRow);
  row->addWidget(scroll, 1);

  buildToolbar(row);
  return bar;
}

PluginHost* WorkspaceShell::host() const { return host_; }

void WorkspaceShell::buildToolbar(QHBoxLayout* row) {
  QWidget* bar = row->parentWidget();
  columnsButton_ = toolButton(bar, kColumnsTooltip);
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

  toolsButton_ = toolButton(bar, kToolsTooltip);
  toolsButton_->setObjectName(QStringLiteral("workspaceToolsButton"));
  connect(toolsButton_, &QToolButton::clicked, this, &WorkspaceShell::openEndDrawer);
  row->addWidget(toolsButton_);

  themeButton_ = toolButton(bar, nullptr);
  themeButton_->setObjectName(QStringLiteral("themePluginButton"));
  themeButton_->setText(QString::fromUtf8(kThemeLabel));
  themeButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(themeButton_, &QToolButton::clicked, this,
          [this] { startDetached(activateThemeStudio(), QStringLiteral("activateThemeStudio")); });
  row->addWidget(themeButton_);

  qaGridButton_ = toolButton(bar, kQaGridOnTooltip);
  qaGridButton_->setObjectName(QStringLiteral("qaGridButton"));
  connect(qaGridButton_, &QToolButton::clicked, this, [this] {
    if (store_) toggleQaGrid(*store_, host_);
  });
  row->addWidget(qaGridButton_);

  hiddenTargetsButton_ = toolButton(bar, kHiddenTargetsTooltip);
  hiddenTargetsButton_->setObjectName(QStringLiteral("hiddenTargetsButton"));
  row->addWidget(hiddenTargetsButton_);

  samplesButton_ = toolButton(bar, kInstallSamplesTooltip);
  samplesButton_->setObjectName(QStringLiteral("installSamplePluginsToolbarButton"));
  connect(samplesButton_, &QToolButton::clicked, this,
          [this] { startDetached(installSamplePlugins(), QStringLiteral("installSamplePlugins")); });
  row->addWidget(samplesButton_);

  saveButton_ = toolButton(bar, kSaveTooltip);
  saveButton_->setObjectName(QStringLiteral("workspaceSaveButton"));
  connect(saveButton_, &QToolButton::clicked, this, [this] {
    startDetached([](QCoro::Task<Json> run) -> QCoro::Task<> { co_await std::move(run); }(runSaveCommand()),
                  QStringLiteral("runSaveCommand"));
  });
  row->addWidget(saveButton_);
}

void WorkspaceShell::refreshToolbarIcons() {
  const ThemeSpec desc = themeSpecOf(this);
  if (iconsDrawn_ && desc == iconSpec_ && qaGridOn_ == iconsQaGridOn_) return;
  iconsDrawn_ = true;
  iconSpec_ = desc;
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

void WorkspaceShell::setAppDefinition(const Json& definition) {
  definition_ = definition.is_object() ? definition : Json::object();
  rebuild();
}

QString WorkspaceShell::title() const { return appTitleOf(definition_); }

void WorkspaceShell::rebuild() {
  rebuildPending_ = false;
  const Json* layoutValue = korvane::find(definition_, "layout");
  static const Json noLayout = Json::object();
  const Json& layout = layoutValue && layoutValue->is_object() ? *layoutValue : noLayout;
  const Json* columns = korvane::find(layout, "columns");
  configuredColumns_ = parseColumnCount(columns ? *columns : Json(), 3);
  widthClass_ = widthClassFor(width());
  effectiveColumns_ = effectiveColumnCount(configuredColumns_, widthClass_);
  const double drawerWidth = drawerWidthFor(width());
  static const Json noPluginData = Json::object();
  const Json& pluginData = store_ ? store_->pluginData : noPluginData;

  const Json startPanel = effectiveColumns_ <= 1 ? panelNodeForDrawer(layout, kLeftSidebarId, drawerWidth) : Json();
  const Json endPanel = effectiveColumns_ <= 2 ? panelNodeForDrawer(layout, kRightPanelId, drawerWidth) : Json();
  syncDrawer(startDrawer_, startPanel, Qt::LeftEdge);
  syncDrawer(endDrawer_, endPanel, Qt::RightEdge);
  if (scrim_->isVisible() && !(startDrawer_ && startDrawer_->isVisible()) && !(endDrawer_ && endDrawer_->isVisible()))
    scrim_->hide();

  titleLabel_->setText(title());
  drawerButton_->setVisible(startDrawer_ != nullptr);
  toolsButton_->setVisible(endDrawer_ != nullptr);
  for (QAction* item : columnsButton_->menu()->actions())
    item->setChecked(item->data().toInt() == configuredColumns_);
  qaGridOn_ = isQaGridOn(pluginData);
  qaGridButton_->setToolTip(QString::fromUtf8(qaGridOn_ ? kQaGridOffTooltip : kQaGridOnTooltip));
  refreshToolbarIcons();

  body_->setRoot(dropCollapsedPanels(layout, effectiveColumns_));
  syncFloatingButton(hasHiddenTargets(pluginData));
  syncQaGrid(qaGridOn_);
  placeOverlays();
  emit rebuilt();
}

void WorkspaceShell::syncDrawer(PanelDrawer*& drawer, const Json& panel, Qt::Edge edge) {
  if (!panel.is_object()) {
    if (drawer) {
      drawer->hide();
      drawer->deleteLater();
      drawer = nullptr;
    }
    return;
  }
  if (!drawer) drawer = new PanelDrawer(store_, host_, edge, this);
  drawer->setPanel(panel, static_cast<int>(std::lround(korvane::find(panel, "width")->get<double>())));
}

void WorkspaceShell::syncFloatingButton(bool show) { floatingButton_->setVisible(show); }

void WorkspaceShell::syncQaGrid(bool on) {
  if (!on) {
    delete qaOverlay_;
    qaOverlay_ = nullptr;
    delete qaPanel_;
    qaPanel_ = nullptr;
    return;
  }
  if (!qaOverlay_) {
    qaOverlay_ = new PlainQaGrid(this);
    qaOverlay_->show();
  }
  if (!qaPanel_) {
    qaPanel_ = new QFrame(this);
    qaPanel_->setObjectName(QStringLiteral("qaGridPanel"));
    qaPanel_->setStyleSheet(QStringLiteral("#qaGridPanel { background: rgba(0, 0, 0, 140); border-radius: 8px; }"
                                           " QToolButton { border: none; background: transparent; }"));
    auto* layout = new QHBoxLayout(qaPanel_);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* off = toolButton(qaPanel_, kQaGridOffTooltip);
    off->setObjectName(QStringLiteral("qaGridOffButton"));
    off->setIcon(shellIcon(ShellIcon::gridOff, Qt::white));
    connect(off, &QToolButton::clicked, this, [this] {
      if (store_) toggleQaGrid(*store_, host_);
    });
    layout->addWidget(off);
    qaPanel_->adjustSize();
    qaPanel_->show();
  }
}

void WorkspaceShell::placeOverlays() {
  const QRect area = rect();
  const QRect page = page_->geometry();
  scrim_->setGeometry(area);
  for (PanelDrawer* drawer : {startDrawer_, endDrawer_}) {
    if (!drawer) continue;
    const int w = std::min(drawer->drawerWidth(), area.width());
    drawer->setGeometry(drawer->edge() == Qt::LeftEdge ? QRect(0, 0, w, area.height())
                                                       : QRect(area.width() - w, 0, w, area.height()));
  }
  floatingButton_->move(page.right() - kFloatingMargin - floatingButton_->width() + 1,
                        page.bottom() - kFloatingMargin - floatingButton_->height() + 1);
  // Stacking, bottom to top: page, floating button, drawers over their scrim, QA grid layers.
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
}

void WorkspaceShell::openStartDrawer() {
  if (!startDrawer_) return;
  closeDrawers();
  scrim_->show();
  startDrawer_->show();
  placeOverlays();
}

void WorkspaceShell::openEndDrawer() {
  if (!endDrawer_) return;
  closeDrawers();
  scrim_->show();
  endDrawer_->show();
  placeOverlays();
}

void WorkspaceShell::closeDrawers() {
  scrim_->hide();
  if (startDrawer_) startDrawer_->hide();
  if (endDrawer_) endDrawer_->hide();
}

void WorkspaceShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Panels move between the body and the drawers as the width crosses a class boundary; the drawers'
  // width follows the window's below 364 pixels.
  const int drawerWidth = static_cast<int>(std::lround(drawerWidthFor(width())));
  const bool drawerResized = (startDrawer_ && startDrawer_->drawerWidth() != drawerWidth) ||
                             (endDrawer_ && endDrawer_->drawerWidth() != drawerWidth);
  if (widthClassFor(width()) != widthClass_ || drawerResized) rebuild();
  else placeOverlays();
}

bool WorkspaceShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrim_ && event->type() == QEvent::MouseButtonPress) {
    closeDrawers();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// --- toolbar actions ---

QCoro::Task<Json> WorkspaceShell::runCommand(std::string commandId, Json args) {
  if (commandRunner_) {
    ShellCommandRunner runner = commandRunner_;
    co_return co_await runner(std::move(commandId), std::move(args));
  }
  if (!host_ || host_->isDisposed()) throw AppException(kNoHostSentence);
  CommandRouter router = commandRouterFor(*host_);
  co_return co_await router.executeCommand(std::move(commandId), std::move(args));
}

QCoro::Task<Json> WorkspaceShell::setWorkspaceColumns(int count) {
  return runCommand("core.layout.setColumns", Json{{"payload", Json{{"columns", count}}}});
}

QCoro::Task<Json> WorkspaceShell::runSaveCommand() { return runCommand("core.save", Json::object()); }

QCoro::Task<> WorkspaceShell::installSamplePlugins() {
  QPointer<WorkspaceShell> self(this);
  co_await runCommand("core.plugin.installSample", Json::object());
  if (self) self->showNotice(QString::fromUtf8(kSamplesInstalledNotice));
}

QCoro::Task<> WorkspaceShell::activateThemeStudio() {
  QPointer<WorkspaceShell> self(this);
  QString notice;
  try {
    co_await runCommand("core.plugin.activateTheme", Json::object());
    if (!self) co_return;
    const bool visible = self->host_ && isThemeStudioVisible(*self->host_);
    notice = QString::fromUtf8(visible ? kThemeShownNotice : kThemeHiddenNotice);
  } catch (...) {
    notice = QString::fromUtf8(kThemeFailedNotice) + QString::fromStdString(currentErrorText());
  }
  if (self) self->showNotice(notice);
}

void WorkspaceShell::showNotice(const QString& text) {
  body_->showNotice(text);
  emit noticeShown(text);
}

}  // namespace korvane
