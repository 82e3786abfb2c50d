#pragma once
// The one entry through which every command runs. Built-in ids ("core.*", "ui.*" and a few bare
// aliases) are answered here; every other id runs as a plugin command in the JavaScript engine and its
// answer is post-processed before it goes back to the caller.

#include "core/json.h"
#include "commands/action_origin.h"
#include "commands/command_context.h"
#include "commands/feature_unavailable.h"
#include "plugins/builtin_plugin_sync.h"  // kThemePluginId

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

namespace korvane {

inline constexpr const char* kCommandNotFound = "Command not found: ";
inline constexpr const char* kUnsafeCommandId = "Unsafe command id rejected.";
inline constexpr const char* kThemePluginNotInstalled = "The bundled theme plugin could not be installed.";
inline constexpr const char* kCreateRequestFirst = "Create or select a request first.";
inline constexpr const char* kNoGeneratedSource = "No generated plugin source was provided.";
// What a command fails with when the subsystems it reaches went away while it waited.
inline constexpr const char* kPluginHostGone = "The plugin host is no longer available.";

class CommandRouter {
 public:
  // The context's interfaces stay usable as long as `lifetime` lives (the plugin host that serves
  // them); without one, as long as the context.
  explicit CommandRouter(std::shared_ptr<const CommandContext> context, QObject* lifetime = nullptr);

  // Runs a command: null, an action map, a list of actions, or what a plugin command answered after
  // post-processing. `depth` counts nested commands (after-send commands, commands run from a
  // result); past kMaxCommandChainDepth the call fails instead of running.
  QCoro::Task<Json> executeCommand(std::string commandId, Json commandArgs = Json::object(), int depth = 0) const;

  // The same router for a chain of work from a page or a replay: every command it runs, the
  // commands that answers and after-send steps run through it included, passes that origin's gate.
  CommandRouter withOrigin(ActionOrigin origin) const;
  ActionOrigin origin() const { return origin_; }

  // The subsystems; fails with kPluginHostGone once they are gone. A coroutine asks again after
  // every await instead of keeping what it got.
  const CommandContext& context() const;
  // The same, or nothing once they are gone: for scheduling, bookkeeping and the host's own steps,
  // which have nothing left to do then.
  const CommandContext* liveContext() const;

 private:
  std::shared_ptr<const CommandContext> context_;
  QPointer<QObject> lifetime_;
  bool guarded_ = false;
  ActionOrigin origin_;
};

// A showMessage action map.
Json messageAction(const std::string& title, const std::string& message);

}  // namespace korvane
