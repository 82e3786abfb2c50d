// Command registration of PluginHost: the plugin's exported `commands` names, filtered through the
// command id rule, entered into the registry under the plugin's id.
#include "core/debug_log.h"
#include "core/error.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_script.h"

#include <QPointer>
#include <QRegularExpression>

namespace korvane {

bool isSafeCommandId(const std::string& trimmedId) {
  static const QRegularExpression rule(QString::fromLatin1(kCommandIdRule));
  return rule.match(QString::fromStdString(trimmedId)).hasMatch();
}

QString commandRegistrationScript(const std::string& mainJs) {
  return assemblePluginScript(QString::fromStdString(mainJs), QStringLiteral("var result = {};\n"
                                                                             "if (module.exports.commands) {\n"
                                                                             "  result = module.exports.commands;\n"
                                                                             "}\n"
                                                                             "\n"
                                                                             "JSON.stringify(Object.keys(result));\n"));
}

QCoro::Task<> PluginHost::registerPluginCommands(InstalledPluginPtr plugin) {
  QPointer<PluginHost> self(this);
  const std::string pluginId = canonicalPluginId(plugin->manifest.id);
  // A plugin set aside for the session keeps what it registered; its module is not evaluated again.
  if (appRebuild().quarantine().isQuarantined(pluginId)) co_return;
  QString completion;
  std::string failure;
  try {
    completion = co_await evaluatePluginScript(commandRegistrationScript(plugin->mainJs), pluginSourceUrl(pluginId));
  } catch (...) {
    failure = currentErrorText();
  }
  if (!self) co_return;
  appRebuild().quarantine().noteOutcome(pluginId, plugin->manifest.name, failure);
  if (!failure.empty()) {
    logDebug(QStringLiteral("Command registration failed: ") + QString::fromStdString(failure));
    co_return;
  }
  const auto names = parseJson(completion.toStdString());
  if (!names || !names->is_array()) {
    logDebug(QStringLiteral("Command registration failed: ") + completion);
    co_return;
  }
  // The copy is taken after the evaluation, so concurrent registrations keep each other's entries.
  CommandRegistry copy = commandRegistry_;
  for (const Json& name : *names) {
    const std::string id = QString::fromStdString(name.is_string() ? name.get<std::string>() : textForm(name))
                               .trimmed()
                               .toStdString();
    if (!isSafeCommandId(id)) {
      logDebug(QStringLiteral("Skipping unsafe plugin command id: ") + QString::fromStdString(id));
      continue;
    }
    copy[id] = PluginCommandEntry{id, pluginId};
  }
  setCommandRegistry(std::move(copy));
}

}  // namespace korvane
