#pragma once
// The command router's services over the plugin host and the subsystems built so far. Entry points
// whose subsystem is not built yet keep the base class's "not available yet" answer.

#include "commands/command_router.h"
#include "commands/command_services.h"

#include <QPointer>

#include <memory>

namespace korvane {

class PluginHost;

// What a command that outlived its plugin host fails with.
constexpr char kPluginHostGone[] = "The plugin host is no longer available.";

class HostCommandServices : public CommandServices {
 public:
  explicit HostCommandServices(PluginHost& host);

  WorkspaceStore& store() override;
  std::optional<CommandRegistryEntry> commandEntry(const std::string& commandId) override;
  std::vector<CommandPluginInfo> installedPlugins() override;
  std::vector<std::string> builtInPluginIds() override;
  QCoro::Task<> refreshCriticalPlugins() override;
  QCoro::Task<> rebuildAppDefinition() override;
  void scheduleAppRebuild() override;
  void schedulePluginRefresh(const std::string& pluginId) override;
  void noteCommandStarted() override;
  void noteCommandFinished() override;

  bool isTestEnvironment() override;
  QCoro::Task<> ensurePluginModuleCached(QString key, QString source) override;
  QCoro::Task<QString> evaluateScript(QString script, QString sourceUrl) override;

  void scheduleSave() override;
  QCoro::Task<> saveNow() override;

  void addRequestToActiveCollection() override;
  void addDefaultCollection() override;
  void addCollectionFromJson(Json collection) override;
  void scheduleSend() override;
  QCoro::Task<> sendActiveRequest() override;
  QCoro::Task<std::optional<ResponseRecord>> sendRequestById(std::string requestId) override;

  Json buildBusState() override;

 private:
  // The host; fails with kPluginHostGone once it is destroyed (a command may outlive it across an await).
  PluginHost& host();

  QPointer<PluginHost> alive_;
};

// The router of a plugin host, made on first use; it also becomes the host's command executor, so
// plugin timers run their commands through it.
CommandRouter commandRouterFor(PluginHost& host);

}  // namespace korvane
