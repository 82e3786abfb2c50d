#pragma once
// Changes to the set of installed plugins that commands ask for: enabling and disabling, installs
// from source, a path or picked files, the directory scan and the starter modes.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace korvane {

// The installed plugin that asks for an install, as the host marked it.
struct PluginAsker {
  std::string id;
  std::string name;
};

class PluginInstalls {
 public:
  virtual ~PluginInstalls() = default;

  virtual QCoro::Task<> togglePluginEnabled(std::string pluginId) = 0;
  // The id of the plugin installed from the source; the question names the asker when one is known.
  virtual QCoro::Task<std::string> installPluginSource(std::string source,
                                                       std::optional<PluginAsker> asker = std::nullopt) = 0;
  // The action answering "core.plugin.installFromPath"; both arguments are texts or null. The
  // question names the asker when one is known.
  virtual QCoro::Task<Json> installPluginFromPath(Json mainJs, Json path,
                                                  std::optional<PluginAsker> asker = std::nullopt) = 0;
  virtual QCoro::Task<> installPluginFromPickedFiles() = 0;
  // The action answering "core.plugin.scanDirectory"; the path is a text or null.
  virtual QCoro::Task<Json> scanDirectoryForPlugins(Json directoryPath) = 0;
  virtual QCoro::Task<> applyStarterMode(std::string mode) = 0;
};

}  // namespace korvane
