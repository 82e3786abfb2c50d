#pragma once
// Installs a plugin from its source on a wired plugin host through the router's install command, as
// a user who agrees to the install question (the host's consent is replaced by one that agrees).

#include "commands/command_router.h"
#include "commands/host_command_context.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_install_service.h"
#include "support/wait_task.h"

#include <QString>

#include <memory>
#include <string>

namespace korvane::test {

class AgreeingInstallConsent final : public PluginInstallConsent {
 public:
  QCoro::Task<bool> confirmInstall(QString, QString) override { co_return true; }
};

// The id of the installed plugin.
inline std::string installAgreed(PluginHost& host, const QString& source) {
  pluginInstallsFor(host).setConsent(std::make_shared<AgreeingInstallConsent>());
  const Json answer = waitForTask(commandRouterFor(host).executeCommand(
      "core.plugin.installFromSource", Json{{"payload", Json{{"mainJs", source.toStdString()}}}}));
  return textOf(answer, "pluginId");
}

}  // namespace korvane::test
