#pragma once
// The one entry through which every command runs. Built-in ids ("core.*", "ui.*" and a few bare
// aliases) are answered here; every other id runs as a plugin command in the JavaScript engine and its
// answer is post-processed before it goes back to the caller.

#include "core/json.h"
#include "commands/command_services.h"
#include "plugins/builtin_plugin_sync.h"  // kThemePluginId

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace korvane {

inline constexpr const char* kCommandNotFound = "Command not found: ";
inline constexpr const char* kUnsafeCommandId = "Unsafe command id rejected.";
inline constexpr const char* kThemePluginNotInstalled = "The bundled theme plugin could not be installed.";
inline constexpr const char* kCreateRequestFirst = "Create or select a request first.";
inline constexpr const char* kNoGeneratedSource = "No generated plugin source was provided.";

class CommandRouter {
 public:
  explicit CommandRouter(std::shared_ptr<CommandServices> services);

  // Runs a command: null, an action map, a list of actions, or what a plugin command answered after
  // post-processing. `depth` counts nested commands (after-send commands, commands run from a
  // result); past kMaxCommandChainDepth the call fails instead of running.
  QCoro::Task<Json> executeCommand(std::string commandId, Json commandArgs = Json::object(), int depth = 0) const;

  CommandServices& services() const { return *services_; }
  const std::shared_ptr<CommandServices>& servicesPtr() const { return services_; }

 private:
  std::shared_ptr<CommandServices> services_;
};

// A showMessage action map.
Json messageAction(const std::string& title, const std::string& message);

}  // namespace korvane
