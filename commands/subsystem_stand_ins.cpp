#include "commands/subsystem_stand_ins.h"

#include "workspace/workspace_store.h"

namespace korvane {

QCoro::Task<> PluginInstallsStandIn::togglePluginEnabled(std::string) {
  throw FeatureUnavailable("Enabling and disabling plugins");
  co_return;
}

QCoro::Task<std::string> PluginInstallsStandIn::installPluginSource(std::string) {
  throw FeatureUnavailable("Installing plugins from source");
  co_return std::string();
}

QCoro::Task<Json> PluginInstallsStandIn::installPluginFromPath(Json, Json) {
  throw FeatureUnavailable("Installing plugins from a path");
  co_return Json();
}

QCoro::Task<> PluginInstallsStandIn::installPluginFromPickedFiles() {
  throw FeatureUnavailable("Plugin upload");
  co_return;
}

QCoro::Task<Json> PluginInstallsStandIn::scanDirectoryForPlugins(Json) {
  throw FeatureUnavailable("The plugin directory scan");
  co_return Json();
}

QCoro::Task<> PluginInstallsStandIn::applyStarterMode(std::string) {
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
