#pragma once
// The stand-ins for subsystems that are not built yet: each fails with FeatureUnavailable, which the
// router answers with a "not available yet" message.

#include "commands/feature_unavailable.h"
#include "commands/target_query.h"
#include "core/text_file_picker.h"
#include "plugins/plugin_installs.h"

namespace korvane {

class WorkspaceStore;

// The plugin installs of the host with the starter modes still standing in: everything else goes to
// the installs given.
class StarterModesStandIn final : public PluginInstalls {
 public:
  explicit StarterModesStandIn(PluginInstalls& installs) : installs_(installs) {}
  QCoro::Task<> togglePluginEnabled(std::string pluginId) override;
  QCoro::Task<std::string> installPluginSource(std::string source) override;
  QCoro::Task<Json> installPluginFromPath(Json mainJs, Json path) override;
  QCoro::Task<> installPluginFromPickedFiles() override;
  QCoro::Task<Json> scanDirectoryForPlugins(Json directoryPath) override;
  QCoro::Task<> applyStarterMode(std::string mode) override;

 private:
  PluginInstalls& installs_;
};

class TargetQueryStandIn final : public TargetQuery {
 public:
  QCoro::Task<Json> queryUiTarget(std::string query) override;
};

class TextFilePickerStandIn final : public TextFilePicker {
 public:
  QCoro::Task<std::optional<PickedTextFile>> pickTextFile() override;
};

}  // namespace korvane
