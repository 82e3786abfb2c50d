#pragma once
// Changes to the set of installed plugins that commands ask for: enabling and disabling, installs
// from source, a path or picked files, the directory scan and the starter modes.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <string>

namespace korvane {

class PluginInstalls {
 public:
  virtual ~PluginInstalls() = default;

  virtual QCoro::Task<> togglePluginEnabled(std::string pluginId) = 0;
  // The id of the plugin installed from the source.
  virtual QCoro::Task<std::string> installPluginSource(std::string source) = 0;
  // The action answering "core.plugin.installFromPath"; both arguments are texts or null.
  virtual QCoro::Task<Json> installPluginFromPath(Json mainJs, Json path) = 0;
  virtual QCoro::Task<> installPluginFromPickedFiles() = 0;
  // The action answering "core.plugin.scanDirectory"; the path is a text or null.
  virtual QCoro::Task<Json> scanDirectoryForPlugins(Json directoryPath) = 0;
  virtual QCoro::Task<> applyStarterMode(std::string mode) = 0;
};

}  // namespace korvane
