#pragma once
// What commands read of the installed plugins: the registered command entries, the plugins with what
// a command run needs of them, the ids of the built-in plugins, and the sync that installs those.
// The plugin host serves it.

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace korvane {

// What a command run needs to know of one installed plugin.
struct CommandPluginInfo {
  std::string id;
  std::string name;
  std::string mainJs;
  bool enabled = true;
  std::vector<std::string> permissions;
  bool hasPermission(const std::string& permission) const;
};

// A registered plugin command: its id and the plugin that registered it.
struct CommandRegistryEntry {
  std::string commandId;
  std::string pluginId;
};

class PluginCatalog {
 public:
  virtual ~PluginCatalog() = default;

  // The registry entry of a command id taken as it is; nothing when the id is not registered.
  virtual std::optional<CommandRegistryEntry> commandEntry(const std::string& commandId) const = 0;
  // The installed plugins, in install order.
  virtual std::vector<CommandPluginInfo> installedPluginInfos() const = 0;
  // The ids the last built-in plugin sync found in the asset bundle.
  virtual std::vector<std::string> builtInIds() const = 0;
  // One built-in plugin sync.
  virtual QCoro::Task<> refreshCriticalPlugins() = 0;
};

}  // namespace korvane
