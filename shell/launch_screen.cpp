#include "shell/launch_screen.h"

#include "core/error.h"
#include "core/tasks.h"
#include "renderer/theme.h"
#include "renderer/theme_style.h"
#include "workspace/workspace_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int kErrorColumnWidth = 520;

// Stands in for the application root: an empty page that owns the host.
QWidget* plainRoot(const StartupServices& services, QWidget* parent) {
  auto* root = new QWidget(parent);
  root->setObjectName(QStringLiteral("applicationRoot"));
  if (services.host && !services.host->parent()) services.host->setParent(root);
  return root;
}

// The launch screen's own pages wear the default theme; the application root themes itself.
void applyLaunchTheme(QWidget* page) {
  const ThemeData theme = buildThemeData(defaultThemeSetup());
  page->setPalette(theme.palette);
  page->setAutoFillBackground(true);
  page->setFont(theme.font);
  installThemeStyle(page, defaultThemeSetup());
}

QWidget* waitingPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("launchWaitingPage"));
  applyLaunchTheme(page);
  auto* column = new QVBoxLayout(page);
  column->addStretch();
  auto* progress = new QProgressBar(page);
  progress->setRange(0, 0);  // busy
  progress->setTextVisible(false);
  progress->setFixedWidth(48);
  column->addWidget(progress, 0, Qt::AlignHCenter);
  auto* text = new QLabel(QString::fromLatin1(kStartingText), page);
  text->setObjectName(QStringLiteral("launchStatus"));
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch();
  return page;
}

QWidget* failedPage(const QString& error, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("launchFailedPage"));
  applyLaunchTheme(page);
  auto* outer = new QVBoxLayout(page);
  outer->addStretch();
  auto* columnWidget = new QWidget(page);
  // As wide as the column may be (narrower in a narrow window), so the error wraps at that width and
  // the page gives it the height of all its lines.
  columnWidget->setMaximumWidth(kErrorColumnWidth);
  columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(columnWidget);
  auto* icon = new QLabel(columnWidget);
  icon->setPixmap(page->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* heading = new QLabel(QString::fromLatin1(kStartFailedHeading), columnWidget);
  heading->setObjectName(QStringLiteral("launchHeading"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  heading->setAlignment(Qt::AlignHCenter);
  column->addWidget(heading);
  auto* details = new QLabel(error, columnWidget);
  details->setObjectName(QStringLiteral("launchError"));
  details->setTextFormat(Qt::PlainText);
  details->setWordWrap(true);
  details->setAlignment(Qt::AlignHCenter);
  details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(details);
  auto* centred = new QHBoxLayout;
  centred->addStretch();
  centred->addWidget(columnWidget);
  centred->addStretch();
  outer->addLayout(centred);
  outer->addStretch();
  return page;
}

}  // namespace

// Lets the start-up coroutine reach the screen's private steps.
struct LaunchScreenAccess {
  static void done(LaunchScreen& screen, const StartupServices& services) { screen.showDone(services); }
  static void failed(LaunchScreen& screen, const QString& error) { screen.showFailed(error); }
};

namespace {

// A screen closed while the store loaded starts no plugin host: nothing would show it.
QCoro::Task<QObject*> startHostIfShown(QPointer<LaunchScreen> screen,
                                       std::function<QCoro::Task<QObject*>(WorkspaceStore*)> start,
                                       WorkspaceStore* store) {
  if (!screen) co_return nullptr;
  co_return co_await start(store);
}

// The screen may be gone when start-up ends (the window closed meanwhile); then nothing is shown, and
// what was started goes at once, so that no plugin host runs on for nobody and no quit flush of an
// orphaned store writes over the state file.
QCoro::Task<> runStartup(QPointer<LaunchScreen> screen, StartupSteps steps) {
  if (steps.startHost) {
    steps.startHost = [screen, start = std::move(steps.startHost)](WorkspaceStore* store) {
      return startHostIfShown(screen, start, store);
    };
  }
  StartupServices services;
  QString error;
  bool failed = false;
  try {
    services = co_await bootstrap(std::move(steps));
  } catch (...) {
    failed = true;
    error = QString::fromStdString(currentErrorText());
  }
  if (!screen) {
    delete services.host;
    delete services.store;
    co_return;
  }
  if (failed) LaunchScreenAccess::failed(*screen, error);
  else LaunchScreenAccess::done(*screen, services);
}

}  // namespace

LaunchScreen::LaunchScreen(StartupSteps steps, RootBuilder rootBuilder, QWidget* parent)
    : QWidget(parent), rootBuilder_(rootBuilder ? std::move(rootBuilder) : RootBuilder(plainRoot)) {
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);
  waiting_ = waitingPage(this);
  pages_->addWidget(waiting_);
  setWindowTitle(QString::fromLatin1(kLaunchTitle));
  // The sequence starts exactly once, here; however often the screen repaints, nothing restarts it.
  startDetached(runStartup(QPointer<LaunchScreen>(this), std::move(steps)), QStringLiteral("bootstrap"));
}

LaunchScreen::~LaunchScreen() {
  // The store lives as long as the screen that shows it. What was built on it goes first.
  delete root_;
  delete store_.data();
}

void LaunchScreen::showDone(const StartupServices& services) {
  store_ = services.store;
  root_ = rootBuilder_(services, this);
  pages_->addWidget(root_);
  pages_->setCurrentWidget(root_);
  releaseWaitingPage();
  setState(State::Done);
}

void LaunchScreen::showFailed(const QString& error) {
  errorText_ = error;
  QWidget* page = failedPage(error, this);
  pages_->addWidget(page);
  pages_->setCurrentWidget(page);
  releaseWaitingPage();
  if (window()) window()->setWindowTitle(QString::fromLatin1(kLaunchTitle));
  setState(State::Failed);
}

void LaunchScreen::releaseWaitingPage() {
  if (!waiting_) return;
  pages_->removeWidget(waiting_);
  waiting_->hide();
  waiting_->deleteLater();
  waiting_ = nullptr;
}

void LaunchScreen::setState(State state) {
  state_ = state;
  emit stateChanged(state);
}

}  // namespace korvane
