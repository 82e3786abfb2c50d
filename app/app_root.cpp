#include "shell/app_root.h"

#include "shell/launch_screen.h"
#include "shell/workspace_shell.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"

#include <QEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace korvane {
namespace {

AppPageFactory& pageFactory() {
  static AppPageFactory factory;
  return factory;
}

AppOverlayFactory& overlayFactory() {
  static AppOverlayFactory factory;
  return factory;
}

// Once start-up has succeeded, the launch screen shows the application root on the loaded store and
// the started host; the root owns the host from then on.
QWidget* buildApplicationRoot(const StartupServices& services, QWidget* parent) {
  auto* root = new AppRoot(services.store, qobject_cast<PluginHost*>(services.host), parent);
  root->setObjectName(QStringLiteral("applicationRoot"));
  if (services.host && !services.host->parent()) services.host->setParent(root);
  return root;
}

const bool registeredWithLaunchScreen = [] {
  setApplicationRootBuilder(&buildApplicationRoot);
  return true;
}();

}  // namespace

void setAppPageFactory(AppPageFactory factory) { pageFactory() = std::move(factory); }
void setAppOverlayFactory(AppOverlayFactory factory) { overlayFactory() = std::move(factory); }

AppRoot::AppRoot(WorkspaceStore* store, PluginHost* host, QWidget* parent)
    : ThemeScope(parent), store_(store), host_(host) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The capture boundary holds a stack: the page, and the overlay above it, both filling it.
  boundary_ = new QWidget(this);
  boundary_->setObjectName(QStringLiteral("inAppCaptureBoundary"));
  auto* stack = new QStackedLayout(boundary_);
  stack->setStackingMode(QStackedLayout::StackAll);
  outer->addWidget(boundary_);
  if (pageFactory()) {
    page_ = pageFactory()(*this, boundary_);
  } else {
    auto* shell = new WorkspaceShell(store, host, boundary_, boundary_);
    connect(this, &AppRoot::appDefinitionChanged, shell, &WorkspaceShell::setAppDefinition);
    if (host_) connect(host_, &PluginHost::pluginQuarantined, shell, &WorkspaceShell::showNotice);
    page_ = shell;
  }
  stack->addWidget(page_);
  if (overlayFactory()) {
    overlay_ = overlayFactory()(*this, boundary_);
    if (overlay_) {
      overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
      stack->addWidget(overlay_);
      overlay_->raise();
    }
  }
  stack->setCurrentWidget(page_);
  // The root follows the host's app definition notifier.
  if (host_) {
    connect(host_, &PluginHost::appDefinitionChanged, this, [this] { setAppDefinition(host_->appDefinition()); });
    setAppDefinition(host_->appDefinition());
  } else {
    setAppDefinition(Json::object());
  }
}

AppRoot::~AppRoot() {
  // The plugin host goes with the root; the store stays.
  if (host_) host_->disposePluginHost();
}

void AppRoot::applyWindowTitle() {
  if (window() && window() != this) window()->setWindowTitle(title_);
  else setWindowTitle(title_);
}

bool AppRoot::event(QEvent* event) {
  // Placed into a window later, the root still names it.
  if (event->type() == QEvent::ParentChange) applyWindowTitle();
  return ThemeScope::event(event);
}

StudioView* AppRoot::defaultStudioView() const {
  if (auto* shell = qobject_cast<WorkspaceShell*>(page_)) return shell->mainStudioView();
  return qobject_cast<StudioView*>(page_);
}

void AppRoot::setAppDefinition(const Json& definition) {
  definition_ = definition.is_object() ? definition : Json::object();
  buildThemedApp();
}

void AppRoot::buildThemedApp() {
  const Json* theme = korvane::find(definition_, "theme");
  const ThemeSpec desc = themeSpecFromMap(theme ? *theme : Json::object());
  themeData_ = buildThemeData(desc);
  // The style sheet first: setting it again restores the palette saved when the previous one was
  // applied, so a palette set before it would be lost on every later theme.
  setStyleSheet(themeData_.styleSheet);
  setPalette(themeData_.palette);
  setAutoFillBackground(true);
  setFont(themeData_.font);
  setSpec(desc);
  const QString title = appTitleOf(definition_);
  if (title != title_) {
    title_ = title;
    emit titleChanged(title_);
  }
  applyWindowTitle();
  // Every studio view below reads the new theme in its next build.
  for (auto* view : findChildren<StudioView*>()) view->scheduleRebuild();
  emit appDefinitionChanged(definition_);
}

}  // namespace korvane
