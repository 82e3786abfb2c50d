#pragma once
// The plugin bus over a workspace store: named variables, channels with their last message and a
// trace of the last writes, kept in the plugin data entry "pluginBus" and saved on every write.
//
// Values under private names (see isPrivateBusName) and private keys inside values never reach the
// stored entry, so they are never written to the workspace file: the bus keeps those values in
// memory only, and plugins never see them. Trace values are capped to a small size so that 200
// entries cannot make every save megabytes long.

#include "plugins/plugin_bus.h"
#include "requests/http_variables.h"

#include <cstddef>
#include <string_view>

namespace korvane {

class WorkspaceStore;
class WorkspaceSaving;

inline constexpr std::string_view kBusVariableNameRequired = "pluginBus output requires a variable name.";
inline constexpr std::string_view kBusChannelRequired = "pluginBus publish requires a channel.";
// What the trace shows in place of a private name's value.
inline constexpr std::string_view kBusPrivateValue = "[private]";
inline constexpr std::size_t kBusTraceLimit = 200;
// The cap on one trace entry's value text, in UTF-16 code units.
inline constexpr std::size_t kBusTraceValueLimit = 2048;

class PluginBusState final : public PluginBus {
 public:
  PluginBusState(WorkspaceStore& store, WorkspaceSaving& saving) : store_(store), saving_(saving) {}

  Json buildBusState() const override;
  QCoro::Task<Json> applyBusAction(Json action, std::optional<std::string> pluginId) override;

  // Values written under private names, by variable and by channel: memory only.
  const Json& privateVariables() const { return privateVariables_; }
  const Json& privateChannels() const { return privateChannels_; }

 private:
  // The stored bus; private names a stored file still holds move to memory.
  Json readBus();

  WorkspaceStore& store_;
  WorkspaceSaving& saving_;
  Json privateVariables_ = Json::object();
  Json privateChannels_ = Json::object();
};

}  // namespace korvane
