#include "shell/workspace_tab_bar.h"

#include "core/tasks.h"
#include "renderer/icon_set.h"
#include "renderer/target_frame.h"
#include "workspace/workspace_store.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace korvane {
namespace {

constexpr int kBarHeight = 44;
constexpr int kFixedButtonSize = 40;
constexpr int kTabWidth = 148;
constexpr int kTabHeight = 36;
constexpr int kCloseSize = 22;
constexpr int kTabGap = 4;
constexpr double kMinTextContrast = 4.5;

QCoro::Task<> showNoticeOf(QPointer<WorkspaceTabBar> bar, QCoro::Task<std::optional<std::string>> action) {
  const std::optional<std::string> notice = co_await std::move(action);
  if (bar && notice) emit bar->noticeRequested(QString::fromStdString(*notice));
}

QColor mixed(const QColor& a, const QColor& b, double towardB) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * towardB, a.greenF() + (b.greenF() - a.greenF()) * towardB,
                          a.blueF() + (b.blueF() - a.blueF()) * towardB);
}

// The preferred colour when it reads well enough on the background, else black or white, whichever
// reads better.
QColor readableOn(const QColor& background, const QColor& preferred) {
  if (contrastRatio(preferred, background) >= kMinTextContrast) return preferred;
  return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                       : QColor(Qt::white);
}

QString tabStyleSheet(const WorkspaceTabColours& c) {
  return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 6px; padding: 0; }"
                        " QPushButton:hover { border-color: %3; }"
                        " QLabel { color: %3; background: transparent; }"
                        " QToolButton { background: transparent; border: none; border-radius: 4px; padding: 0; }"
                        " QToolButton:hover { background: %4; }")
      .arg(c.background.name(), c.border.name(), c.text.name(), mixed(c.background, c.text, 0.12).name());
}

std::string tabIdText(const Json& tab) {
  const Json* id = find(tab, "id");
  if (!id || id->is_null()) return "null";
  return id->is_string() ? id->get<std::string>() : textForm(*id);
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

WorkspaceTabColours workspaceTabColours(const ThemeSetup& theme, bool active) {
  const bool dark = relativeLuminance(theme.surface) < 0.5;
  WorkspaceTabColours c;
  if (active) {
    c.background = mixed(theme.primary, dark ? QColor(Qt::black) : QColor(Qt::white), dark ? 0.55 : 0.78);
    c.text = readableOn(c.background, mixed(theme.primary, dark ? QColor(Qt::white) : QColor(Qt::black), 0.7));
    c.border = theme.primary;
  } else {
    c.background = theme.surface;
    c.text = readableOn(c.background, theme.text);
    c.border = mixed(theme.surface, theme.text, 0.3);
  }
  return c;
}

WorkspaceTabBar::WorkspaceTabBar(WorkspaceStore* store, std::shared_ptr<WorkspacePlugins> plugins,
                                 std::shared_ptr<WorkspaceFileDialogs> dialogs, QWidget* parent)
    : QWidget(parent), store_(store), plugins_(std::move(plugins)), dialogs_(std::move(dialogs)) {
  setObjectName(QStringLiteral("workspaceTabBar"));
  setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  QToolButton* add = fixedButton(kNewWorkspaceTarget, kNewWorkspaceTooltip, kIconAddBox);
  connect(add, &QToolButton::clicked, this, [this] {
    startDetached(newWorkspace(store_, plugins_), QStringLiteral("newWorkspace"));
  });
  QToolButton* save = fixedButton(kSaveWorkspaceFileTarget, kSaveWorkspaceTooltip, kIconSave);
  connect(save, &QToolButton::clicked, this, [this] {
    if (!dialogs_) return;
    startDetached(showNoticeOf(this, saveWorkspaceStateFile(store_, dialogs_)), QStringLiteral("saveWorkspaceStateFile"));
  });
  QToolButton* load = fixedButton(kLoadWorkspaceFileTarget, kLoadWorkspaceTooltip, kIconFolder);
  connect(load, &QToolButton::clicked, this, [this] {
    if (!dialogs_) return;
    startDetached(showNoticeOf(this, loadWorkspaceStateFile(store_, dialogs_)), QStringLiteral("loadWorkspaceStateFile"));
  });
  for (QToolButton* button : {add, save, load}) {
    row->addWidget(button);
    wrapShellTarget(store_.data(), button->objectName().toStdString(), button);
  }

  auto* tabs = new QWidget(this);
  tabRow_ = new QHBoxLayout(tabs);
  tabRow_->setContentsMargins(0, 0, 0, 0);
  tabRow_->setSpacing(kTabGap);
  row->addSpacing(kTabGap);
  row->addWidget(tabs);

  connect(&WorkspaceRevision::instance(), &WorkspaceRevision::changed, this, &WorkspaceTabBar::rebuildTabs);
  rebuildTabs();
}

QToolButton* WorkspaceTabBar::fixedButton(const char* targetId, const char* tooltip, const char* icon) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromUtf8(targetId));
  button->setToolTip(QString::fromUtf8(tooltip));
  button->setIcon(setIcon(QString::fromUtf8(icon), ink_));
  button->setAutoRaise(true);
  button->setFixedSize(kFixedButtonSize, kFixedButtonSize);
  return button;
}

void WorkspaceTabBar::rebuildTabs() {
  if (!store_) return;
  while (QLayoutItem* item = tabRow_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  activeTab_ = nullptr;
  const Json labelled = labelAppStateTabs(readAppStateTabs(*store_));
  const std::optional<std::string> activeId = activeAppStateTabId(*store_);
  registerAppStateTargets(*store_, labelled);

  for (const auto& tab : labelled) {
    const std::string id = tabIdText(tab);
    const QString label = QString::fromStdString(textOf(tab, "name"));
    const bool active = activeId && korvane::find(tab, "id") && *activeId == id;

    auto* button = new QPushButton(tabRow_->parentWidget());
    button->setObjectName(QString::fromStdString(kTabTargetPrefix + id));
    button->setFixedSize(kTabWidth, kTabHeight);
    button->setCheckable(true);
    button->setChecked(active);
    button->setProperty("activeTab", active);
    const WorkspaceTabColours colours = workspaceTabColours(theme_, active);
    button->setStyleSheet(tabStyleSheet(colours));
    if (active) activeTab_ = button;
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(10, 0, 4, 0);
    inner->setSpacing(4);
    auto* text = new QLabel(button);
    QFont font = text->font();
    font.setPointSize(13);
    font.setWeight(active ? QFont::DemiBold : QFont::Normal);
    text->setFont(font);
    text->setText(text->fontMetrics().elidedText(label, Qt::ElideRight, kTabWidth - 10 - 4 - 4 - kCloseSize));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(text, 1);
    auto* close = new QToolButton(button);
    close->setObjectName(QString::fromStdString(kTabCloseTargetPrefix + id));
    close->setToolTip(QString::fromUtf8(kCloseTabTooltip) + label);
    close->setIcon(setIcon(kIconClose, colours.text));
    close->setAutoRaise(true);
    close->setFixedSize(kCloseSize, kCloseSize);
    inner->addWidget(close);

    connect(button, &QPushButton::clicked, this, [this, id, button, active] {
      button->setChecked(active);
      startDetached(switchAppStateTab(store_, plugins_, id), QStringLiteral("switchAppStateTab"));
    });
    connect(close, &QToolButton::clicked, this, [this, id] {
      startDetached(closeAppStateTab(store_, plugins_, id), QStringLiteral("closeAppStateTab"));
    });
    tabRow_->addWidget(button);
    wrapShellTarget(store_.data(), kTabTargetPrefix + id, button);
    wrapShellTarget(store_.data(), kTabCloseTargetPrefix + id, close);
  }
  emit tabsRebuilt();
}

void WorkspaceTabBar::setTheme(const ThemeSetup& theme, const QColor& ink) {
  const bool recolour = theme != theme_;
  theme_ = theme;
  ink_ = ink;
  for (auto [name, icon] : {std::pair{kNewWorkspaceTarget, kIconAddBox}, {kSaveWorkspaceFileTarget, kIconSave},
                            {kLoadWorkspaceFileTarget, kIconFolder}})
    if (auto* button = findChild<QToolButton*>(QString::fromUtf8(name)))
      button->setIcon(setIcon(QString::fromUtf8(icon), ink_));
  if (recolour) rebuildTabs();
}

}  // namespace korvane
