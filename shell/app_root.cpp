#include "shell/app_root.h"

#include "core/heap_release.h"
#include "shell/startup.h"
#include "shell/workspace_shell.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/theme_style.h"

#include <QEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace korvane {

QWidget* buildApplicationRoot(const StartupServices& services, QWidget* parent) {
  auto* root = new AppRoot(services.store, qobject_cast<PluginHost*>(services.host), parent);
  root->setObjectName(QStringLiteral("applicationRoot"));
  if (services.host && !services.host->parent()) services.host->setParent(root);
  return root;
}

AppRoot::AppRoot(WorkspaceStore* store, PluginHost* host, QWidget* parent)
    : ThemeScope(parent), store_(store), host_(host) {
  themeStyle_ = installThemeStyle(this, desc());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The capture boundary holds the page, filling it.
  boundary_ = new QWidget(this);
  boundary_->setObjectName(QStringLiteral("inAppCaptureBoundary"));
  auto* stack = new QStackedLayout(boundary_);
  stack->setStackingMode(QStackedLayout::StackAll);
  outer->addWidget(boundary_);
  auto* shell = new WorkspaceShell(store, host, boundary_, boundary_);
  // The shell takes the root's definition itself, not a copy of it.
  connect(this, &AppRoot::appDefinitionChanged, shell, [this, shell] { shell->setAppDefinition(definition_); });
  if (host_) connect(host_, &PluginHost::pluginQuarantined, shell, &WorkspaceShell::showNotice);
  page_ = shell;
  stack->addWidget(page_);
  stack->setCurrentWidget(page_);
  // The root follows the host's app definition notifier.
  if (host_) {
    connect(host_, &PluginHost::appDefinitionChanged, this, [this] { setAppDefinition(host_->sharedAppDefinition()); });
    setAppDefinition(host_->sharedAppDefinition());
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
  auto* shell = qobject_cast<WorkspaceShell*>(page_);
  return shell ? shell->mainStudioView() : nullptr;
}

void AppRoot::setAppDefinition(std::shared_ptr<const Json> definition) {
  definition_ = definition && definition->is_object() ? std::move(definition) : std::make_shared<const Json>(Json::object());
  buildThemedApp();
}

void AppRoot::setAppDefinition(const Json& definition) { setAppDefinition(std::make_shared<const Json>(definition)); }

void AppRoot::buildThemedApp() {
  const Json* theme = korvane::find(*definition_, "theme");
  const ThemeSetup desc = themeSetupFromMap(theme ? *theme : Json::object());
  // A new theme is a new palette and font for the root and new colours for its style: the style sheet
  // stays, so no control below is restyled. An equal theme is not applied again.
  const bool themeChanged = !themeApplied_ || desc != this->desc();
  if (themeChanged) {
    themeData_ = buildThemeData(desc);
    themeStyle_->setSetup(desc);
    setPalette(themeData_.palette);
    setAutoFillBackground(true);
    setFont(themeData_.font);
    setSetup(desc);
    update();  // what the style draws from its own colours (corners, borders) repaints too
    themeApplied_ = true;
  }
  const QString title = appTitleOf(*definition_);
  if (title != title_) {
    title_ = title;
    emit titleChanged(title_);
  }
  applyWindowTitle();
  // Every studio view below reads a new theme in its next build; with the same theme only the views
  // whose root node changed build again (they schedule that themselves).
  if (themeChanged)
    for (auto* view : findChildren<StudioView*>()) view->scheduleRebuild();
  emit appDefinitionChanged(*definition_);
  // A definition over a large workspace leaves the copies of its build free behind it.
  releaseFreeHeapLater();
}

}  // namespace korvane
