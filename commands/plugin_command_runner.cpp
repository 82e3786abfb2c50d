#include "commands/plugin_command_runner.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "workspace/workspace_store.h"
#include "commands/command_post_processing.h"
#include "commands/command_router.h"
#include "commands/plugin_command_script.h"
#include "plugins/app_rebuilds.h"
#include "plugins/plugin_bus.h"
#include "plugins/plugin_catalog.h"
#include "plugins/plugin_data_texts.h"
#include "plugins/plugin_quarantine.h"
#include "plugins/plugin_state.h"
#include "plugins/script_runner.h"
#include "workspace/workspace_saving.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <iterator>

namespace korvane {

namespace {

const char* kPluginMissing = "The plugin of this command is no longer installed: ";
const char* kInvalidEnvelope = "Plugin command returned an unreadable result.";

QString jsonText(const Json& value) { return QString::fromStdString(dumpCompact(value)); }

bool safeCommandId(const std::string& id) {
  static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._:-]{1,120}$"));
  return pattern.match(QString::fromStdString(id)).hasMatch();
}

// The state without its plugin data, which crosses apart (see plugin_data_texts.h): an empty map
// keeps its place.
Json stateFor(const WorkspaceStore& store, const CommandPluginInfo& plugin, const Json& args, const Json& requestJson) {
  const bool full = textOf(args, "stateScope") == "full" || boolOf(args, "includeCollections").value_or(false) ||
                    plugin.hasPermission("collections.read");
  Json activeCollectionId = store.activeCollection ? Json(store.activeCollection->id) : Json();
  return stateSnapshotForPlugins(full ? collectionsToJson(store.collections) : Json::array(), activeCollectionId,
                                 requestJson, responseToJson(store.response), store.loading, Json::object());
}

// The value a command's write of one entry leaves in the store. The command made it from the entry
// it was handed (`seen`). When the entry changed while the command ran (a platform or MCP result
// landing in the plugin's slot, a bound input, another command), or the command was handed the
// truncation marker, a map keeps the store's current members where the command left them as it saw
// them: only what the command changed, added or removed is written.
Json entryAfterWrite(const Json* seen, const Json* current, const Json& written) {
  if (!current || !seen || *seen == *current) return written;
  if (!seen->is_object() || !current->is_object() || !written.is_object()) return written;
  Json result = *current;
  for (auto it = written.begin(); it != written.end(); ++it) {
    const Json* before = find(*seen, it.key());
    if (!before || *before != it.value()) result[it.key()] = it.value();
  }
  for (auto it = seen->begin(); it != seen->end(); ++it)
    if (!written.contains(it.key())) result.erase(it.key());
  return result;
}

// Applies the envelope's plugin data writes and text updates; true when anything changed. `seen` is
// the plugin data the script was handed. Writes schedule a save: a command run by a timer has no
// dispatcher after it that would save them.
bool applyEnvelope(const CommandContext& context, const Json& envelope, const PluginDataHandOver& seen) {
  WorkspaceStore& store = context.store;
  bool changed = false;
  const Json updates = mapOf(envelope, "pluginDataUpdates");
  if (!updates.empty()) {
    Json next = store.pluginData.is_object() ? store.pluginData : Json::object();
    for (auto& [key, value] : updates.items()) next[key] = entryAfterWrite(seen.seenValue(key), find(next, key), value);
    store.pluginData = std::move(next);
    context.saving.scheduleSave();
    changed = true;
  }
  const Json uiUpdates = listOf(envelope, "uiUpdates");
  if (!uiUpdates.empty()) {
    for (const Json& item : uiUpdates) {
      const Json* id = find(item, "id");
      if (textOf(item, "type") != "setText" || !id || id->is_null()) continue;
      const Json* value = find(item, "value");
      store.pluginData["uiText." + textForm(*id)] = value ? textForm(*value) : std::string();
      changed = true;
    }
    context.saving.scheduleSave();
  }
  if (boolOf(envelope, "needsRefresh").value_or(false)) changed = true;
  return changed;
}

}  // namespace

std::string pluginModuleKey(const std::string& pluginId, const std::string& source) {
  QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(source), QCryptographicHash::Sha1).toHex();
  return pluginId + ":" + hash.left(16).toStdString();
}

QCoro::Task<Json> runPluginCommand(CommandRouter router, std::string commandId, Json args, int depth) {
  const QString trimmedId = QString::fromStdString(commandId).trimmed();

  const PluginCatalog& catalog = router.context().plugins;
  auto entry = catalog.commandEntry(commandId);
  if (!entry) throw AppException(kCommandNotFound + commandId);
  if (!safeCommandId(entry->commandId)) throw AppException(std::string(kUnsafeCommandId));
  std::optional<CommandPluginInfo> plugin;
  for (auto& candidate : catalog.installedPluginInfos())
    if (candidate.id == entry->pluginId) {
      plugin = std::move(candidate);
      break;
    }
  if (!plugin) throw AppException(kPluginMissing + commandId);
  // A plugin switched off runs nothing: its UI is gone, and its timers and chained commands stop here.
  if (!plugin->enabled) throw AppException(kPluginCommandDisabled + commandId);

  const QString moduleKey = QString::fromStdString(pluginModuleKey(plugin->id, plugin->mainJs));
  const bool testEnvironment = router.context().scripts.isTestEnvironment();
  if (!testEnvironment)
    co_await router.context().scripts.ensurePluginModuleCached(moduleKey, QString::fromStdString(plugin->mainJs));

  const CommandContext& subsystems = router.context();
  WorkspaceStore& store = subsystems.store;
  RequestPtr activeBefore = store.activeRequest;
  Json requestJson = activeBefore ? requestToJson(*activeBefore) : Json();
  Json state = stateFor(store, *plugin, args, requestJson);
  Json bus = subsystems.bus.buildBusState();
  if (bus.is_object() && !boolOf(args, "includePluginBusTrace").value_or(false)) bus.erase("trace");

  PluginCommandScriptInputs inputs;
  inputs.commandId = QString::fromStdString(entry->commandId);
  inputs.moduleKey = moduleKey;
  // The state, the largest of the values, crosses as a text of its own rather than as script source,
  // and its plugin data as the kept parts of the plugin data texts.
  ScriptRun run;
  inputs.stateGlobal = QStringLiteral("__kvCommandState");
  inputs.pluginDataPrefix = QStringLiteral("__kvCommandPluginData");
  run.texts.push_back(ScriptText{*inputs.stateGlobal, std::make_shared<const std::string>(dumpCompact(state))});
  state = Json();
  PluginDataHandOver seenPluginData =
      sharedPluginDataTexts().handOver(store.pluginData, PluginDataView::commands, *inputs.pluginDataPrefix);
  std::move(seenPluginData.texts.begin(), seenPluginData.texts.end(), std::back_inserter(run.texts));
  seenPluginData.texts.clear();
  run.heldTexts = std::move(seenPluginData.heldTexts);
  inputs.requestJson = jsonText(requestJson);
  inputs.busJson = jsonText(bus);
  inputs.argsJson = jsonText(args);
  if (testEnvironment) inputs.inlineSource = QString::fromStdString(plugin->mainJs);
  run.code = buildPluginCommandScript(inputs);
  run.sourceUrl = QStringLiteral("plugin-command:") + moduleKey;

  QElapsedTimer stopwatch;
  stopwatch.start();
  subsystems.rebuilds.noteCommandStarted();
  QString completion;
  try {
    completion = co_await subsystems.scripts.evaluateRun(std::move(run));
  } catch (const AppException& failure) {
    if (auto* live = router.liveContext()) live->rebuilds.noteCommandFinished();
    // A time-out names this plugin, whoever's work reached its command.
    if (isTimeLimitFailure(failure.sentence()) && !dynamic_cast<const PluginCodeTimedOut*>(&failure))
      throw PluginCodeTimedOut(failure.sentence(), plugin->id, plugin->name);
    throw;
  } catch (...) {
    if (auto* live = router.liveContext()) live->rebuilds.noteCommandFinished();
    throw;
  }
  if (auto* live = router.liveContext()) live->rebuilds.noteCommandFinished();
  const qint64 elapsedMs = stopwatch.elapsed();
  if (elapsedMs > 5)
    logDebug(QStringLiteral("PLUGIN COMMAND WORKER DONE command=%1 elapsedMs=%2").arg(trimmedId).arg(elapsedMs));

  auto decoded = parseJson(completion.toStdString());
  if (!decoded) throw AppException(std::string(kInvalidEnvelope));
  Json result = *decoded;
  bool changed = false;
  if (result.is_object() && result.contains("request")) {
    changed = applyEnvelope(router.context(), result, seenPluginData);
    result = Json(result["request"]);
  }
  if (!result.is_object()) {
    if (changed) scheduleRefreshAfterCommand(router, *plugin);
    co_return result;
  }
  PostProcessContext postProcess{*plugin, changed, requestJson, activeBefore, depth, mapOf(*decoded, "pluginDataUpdates")};
  co_return co_await postProcessCommandResult(router, std::move(result), std::move(postProcess));
}

}  // namespace korvane
