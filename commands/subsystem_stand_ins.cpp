#include "commands/subsystem_stand_ins.h"

#include "workspace/workspace_store.h"

namespace korvane {

QCoro::Task<> StarterModesStandIn::togglePluginEnabled(std::string pluginId) {
  return installs_.togglePluginEnabled(std::move(pluginId));
}

QCoro::Task<std::string> StarterModesStandIn::installPluginSource(std::string source) {
  return installs_.installPluginSource(std::move(source));
}

QCoro::Task<Json> StarterModesStandIn::installPluginFromPath(Json mainJs, Json path) {
  return installs_.installPluginFromPath(std::move(mainJs), std::move(path));
}

QCoro::Task<> StarterModesStandIn::installPluginFromPickedFiles() { return installs_.installPluginFromPickedFiles(); }

QCoro::Task<Json> StarterModesStandIn::scanDirectoryForPlugins(Json directoryPath) {
  return installs_.scanDirectoryForPlugins(std::move(directoryPath));
}

QCoro::Task<> StarterModesStandIn::applyStarterMode(std::string) {
  throw FeatureUnavailable("Switching starter modes");
  co_return;
}

QCoro::Task<Json> TargetQueryStandIn::queryUiTarget(std::string) {
  throw FeatureUnavailable("The UI target query");
  co_return Json();
}

QCoro::Task<std::optional<PickedTextFile>> TextFilePickerStandIn::pickTextFile() {
  throw FeatureUnavailable("Picking a file");
  co_return std::nullopt;
}

}  // namespace korvane
