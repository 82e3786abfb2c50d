// The application root and the workspace shell show the plugin host's published definition itself:
// a definition holding a large state is kept once, not once more by each of them.
#include "shell/app_root.h"
#include "shell/workspace_shell.h"
#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "plugins/app_definition.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(SharedAppDefinition, RootAndShellKeepThePublishedDefinitionItself) {
  TargetRegistry::instance().clear();
  WorkspaceStore store;
  auto* host = new PluginHost(store);
  QWidget window;
  window.resize(1380, 900);
  auto* root = new AppRoot(&store, host, &window);
  host->setParent(root);
  auto* shell = root->findChild<WorkspaceShell*>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(&root->appDefinition(), &host->appDefinition());
  EXPECT_EQ(&shell->appDefinition(), &host->appDefinition());

  Json definition = defaultAppDefinition();
  definition["title"] = "Large";
  definition["state"] = Json{{"collections", Json::array({Json{{"body", std::string(1 << 20, 'b')}}})}};
  host->publishAppDefinition(std::move(definition));
  EXPECT_EQ(&root->appDefinition(), &host->appDefinition());
  EXPECT_EQ(&shell->appDefinition(), &host->appDefinition());
  EXPECT_EQ(root->title(), QStringLiteral("Large"));
  EXPECT_EQ(shell->title(), QStringLiteral("Large"));

  // A definition given by value, or one that is not a map, is still shown.
  root->setAppDefinition(Json{{"title", "Given"}});
  EXPECT_EQ(shell->title(), QStringLiteral("Given"));
  EXPECT_EQ(&shell->appDefinition(), &root->appDefinition());
  root->setAppDefinition(Json::array());
  EXPECT_EQ(root->appDefinition(), Json::object());
  EXPECT_EQ(shell->appDefinition(), Json::object());
  TargetRegistry::instance().clear();
}

}  // namespace
}  // namespace korvane
