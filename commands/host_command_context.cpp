#include "commands/host_command_context.h"

#include "commands/plugin_bus_state.h"
#include "commands/dialog_text_file_picker.h"
#include "core/error.h"
#include "commands/ui_target_query.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "plugins/script_runner.h"
#include "workspace/collection_editing.h"
#include "workspace/workspace_saving.h"

#include <QPointer>

#include <memory>

namespace korvane {

namespace {

// The host's current app definition (none once the host is gone).
UiTargetQuery::DefinitionSource definitionOf(PluginHost& host) {
  return [host = QPointer<PluginHost>(&host)] { return host ? host->sharedAppDefinition() : nullptr; };
}

// Runs a command through the host's router, as the query's matches do.
UiTargetQuery::CommandRunner commandsOf(PluginHost& host) {
  return [host = QPointer<PluginHost>(&host)](std::string command) -> QCoro::Task<Json> {
    if (!host) throw AppException(kPluginHostGone);
    return commandRouterFor(*host).executeCommand(std::move(command));
  };
}

// The parts of a host's command context that the host does not serve itself, next to the context.
struct HostCommandWiring {
  explicit HostCommandWiring(PluginHost& host)
      : saving(host.store()),
        collections(host.store()),
        installs(pluginInstallsFor(host)),
        targets(definitionOf(host), commandsOf(host)),
        bus(host.store(), saving),
        context{host.store(), host,     host,    commandWorkerScripts(), saving, collections,
                sendPipelineFor(host), installs, targets, bus,           files} {}

  StoreSaving saving;
  StoreCollectionEditing collections;
  PluginInstalls& installs;
  UiTargetQuery targets;
  PluginBusState bus;
  DialogTextFilePicker files;
  CommandContext context;
};

// Keeps a host's router alive as long as the host.
class RouterHolder : public QObject {
 public:
  RouterHolder(PluginHost& host, CommandRouter router) : QObject(&host), router(std::move(router)) {}
  CommandRouter router;
};

RouterHolder* holderOf(PluginHost& host) {
  for (QObject* child : host.children())
    if (auto* holder = dynamic_cast<RouterHolder*>(child)) return holder;
  return nullptr;
}

}  // namespace

CommandRouter wireHostCommandRouter(PluginHost& host) {
  if (RouterHolder* holder = holderOf(host)) return holder->router;
  auto services = std::make_shared<HostCommandWiring>(host);
  // The request hooks write the same bus as commands (its private values live in that one object).
  sendHooksFor(host).setPluginBus(&services->bus);
  // The router may outlive the host inside a command that awaits; the host is its lifetime.
  CommandRouter router(std::shared_ptr<const CommandContext>(services, &services->context), &host);
  new RouterHolder(host, router);
  host.setCommandExecutor([router](PluginHost*, QString commandId) {
    return router.executeCommand(commandId.toStdString());
  });
  return router;
}

CommandRouter commandRouterFor(PluginHost& host) { return wireHostCommandRouter(host); }

}  // namespace korvane
