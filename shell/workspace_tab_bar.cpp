#include "shell/workspace_tab_bar.h"

#include "core/tasks.h"
#include "renderer/target_frame.h"
#include "workspace/workspace_store.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace korvane {
namespace {

constexpr int kBarHeight = 44;
constexpr int kFixedButtonSize = 40;
constexpr int kTabWidth = 148;
constexpr int kTabHeight = 36;
constexpr int kCloseSize = 22;
constexpr int kTabGap = 4;

QCoro::Task<> showNoticeOf(QPointer<WorkspaceTabBar> bar, QCoro::Task<std::optional<std::string>> action) {
  const std::optional<std::string> notice = co_await std::move(action);
  if (bar && notice) emit bar->noticeRequested(QString::fromStdString(*notice));
}

std::string tabIdText(const Json& tab) {
  const Json* id = find(tab, "id");
  if (!id || id->is_null()) return "null";
  return id->is_string() ? id->get<std::string>() : textForm(*id);
}

}  // namespace

WorkspaceTabBar::WorkspaceTabBar(WorkspaceStore* store, std::shared_ptr<WorkspacePlugins> plugins,
                                 std::shared_ptr<WorkspaceFileDialogs> dialogs, QWidget* parent)
    : QWidget(parent), store_(store), plugins_(std::move(plugins)), dialogs_(std::move(dialogs)) {
  setObjectName(QStringLiteral("workspaceTabBar"));
  setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  QToolButton* add = fixedButton(kNewWorkspaceTarget, kNewWorkspaceTooltip, "list-add");
  connect(add, &QToolButton::clicked, this, [this] {
    startDetached(newWorkspace(store_, plugins_), QStringLiteral("newWorkspace"));
  });
  QToolButton* save = fixedButton(kSaveWorkspaceFileTarget, kSaveWorkspaceTooltip, "document-save");
  connect(save, &QToolButton::clicked, this, [this] {
    if (!dialogs_) return;
    startDetached(showNoticeOf(this, saveWorkspaceStateFile(store_, dialogs_)), QStringLiteral("saveWorkspaceStateFile"));
  });
  QToolButton* load = fixedButton(kLoadWorkspaceFileTarget, kLoadWorkspaceTooltip, "document-open");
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
  button->setIcon(QIcon::fromTheme(QString::fromUtf8(icon)));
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
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(10, 0, 4, 0);
    inner->setSpacing(4);
    auto* text = new QLabel(button);
    QFont font = text->font();
    font.setPointSize(13);
    text->setFont(font);
    text->setText(text->fontMetrics().elidedText(label, Qt::ElideRight, kTabWidth - 10 - 4 - 4 - kCloseSize));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(text, 1);
    auto* close = new QToolButton(button);
    close->setObjectName(QString::fromStdString(kTabCloseTargetPrefix + id));
    close->setToolTip(QString::fromUtf8(kCloseTabTooltip) + label);
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    close->setText(QStringLiteral("\u00d7"));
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
}

}  // namespace korvane
