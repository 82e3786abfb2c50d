#pragma once
// The plugin host's side of workspace tabs and starter modes: which plugins are enabled, switching
// them to a tab's list or to a starter mode's built-in set.

#include "workspace/workspace_tabs.h"

#include <QPointer>

namespace korvane {

class PluginHost;

// Switches the built-in plugins to the mode's set and records the mode. An unknown mode fails with
// "Unknown starter mode: <mode>" before anything changes.
QCoro::Task<> applyStarterMode(QPointer<PluginHost> host, std::string mode);

class HostWorkspacePlugins final : public WorkspacePlugins {
 public:
  explicit HostWorkspacePlugins(PluginHost* host) : host_(host) {}

  std::vector<std::string> enabledPluginIds() const override;
  bool isPluginEnabled(const std::string& id) const override;
  bool applyEnabledPluginIds(const std::vector<std::string>& ids) override;
  QCoro::Task<> applyStarterMode(std::string mode) override;
  QCoro::Task<> rebuildAppDefinition() override;
  QCoro::Task<> savePlugins() override;

 private:
  QPointer<PluginHost> host_;
};

}  // namespace korvane
