#pragma once
// The root of everything on screen once start-up has succeeded. It follows the plugin host's app
// definition: every new definition rebuilds the application with the definition's title and theme
// (the ThemeSetup handed down through the ThemeScope, the Qt palette and font built from it, and the
// ThemeStyle that draws the controls; a theme with the same values as the current one is not applied
// again). Around the page it
// keeps the capture boundary that marks the whole content.

#include "core/json.h"
#include "renderer/theme.h"
#include "renderer/theme_scope.h"

#include <QPointer>

#include <memory>

class QStackedLayout;

namespace korvane {

class PluginHost;
class StudioView;
class ThemeStyle;
class WorkspaceStore;

struct StartupServices;

// The launch screen's root builder: the application root on the loaded store and the started host,
// which the root owns from then on.
QWidget* buildApplicationRoot(const StartupServices& services, QWidget* parent);

class AppRoot : public ThemeScope {
  Q_OBJECT
 public:
  AppRoot(WorkspaceStore* store, PluginHost* host, QWidget* parent = nullptr);
  ~AppRoot() override;

  WorkspaceStore* store() const { return store_; }
  PluginHost* host() const { return host_; }

  // Takes the host's current definition and rebuilds the themed application with it. The root and the
  // shell keep the host's read-only definition itself; a definition given by value is kept as one.
  void setAppDefinition(std::shared_ptr<const Json> definition);
  void setAppDefinition(const Json& definition);
  const Json& appDefinition() const { return *definition_; }

  QString title() const { return title_; }
  const ThemeData& themeData() const { return themeData_; }
  // The boundary around the whole content ("inAppCaptureBoundary"), handed to the shell and the
  // main studio view, which measure the content's origin and size through it.
  QWidget* captureBoundary() const { return boundary_; }
  QWidget* page() const { return page_; }
  // The main studio view of the workspace shell.
  StudioView* defaultStudioView() const;

 signals:
  // Emitted after every rebuild, with the definition the page is to show.
  void appDefinitionChanged(const Json& definition);
  void titleChanged(const QString& title);

 protected:
  bool event(QEvent* event) override;

 private:
  void buildThemedApp();
  void applyWindowTitle();

  WorkspaceStore* store_;
  PluginHost* host_;
  std::shared_ptr<const Json> definition_;
  QString title_;
  ThemeData themeData_;
  ThemeStyle* themeStyle_ = nullptr;
  bool themeApplied_ = false;
  QWidget* boundary_ = nullptr;
  QWidget* page_ = nullptr;
};

}  // namespace korvane
