/*
 * Resolves a command id and runs it: the host's built-in commands are tried first, and an id that
 * is none of them goes to the plugin command path. Built-ins change the workspace store, then
 * schedule or await saves and app rebuilds, or return an action map for the caller to carry out.
 * The helpers take the router by value, so each coroutine holds its own copy across waits. After a
 * wait the host may be gone: `context()` then throws, while `liveContext()` gives null for steps
 * that can be skipped.
 */
#include "commands/command_router.h"

#include "commands/origin_gate.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/text_file_picker.h"
#include "workspace/collection_editing.h"
#include "workspace/workspace_saving.h"
#include "workspace/workspace_store.h"
#include "commands/action_caller.h"
#include "commands/action_vocabulary.h"
#include "commands/command_chaining.h"
#include "commands/plugin_command_runner.h"
#include "commands/target_query.h"
#include "plugins/app_definition.h"
#include "plugins/app_rebuilds.h"
#include "plugins/plugin_bus.h"
#include "plugins/plugin_catalog.h"
#include "plugins/plugin_installs.h"
#include "requests/request_sender.h"
#include "renderer/node_values.h"
#include "requests/send_pipeline.h"

#include <QString>

#include <algorithm>
#include <string_view>

namespace korvane {

namespace {

const char* kAddBodyTitle = "Add Body";
const char* kAddHeaderTitle = "Add Header";

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

template <std::size_t N>
bool among(const std::string& id, const std::string_view (&ids)[N]) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Compared with the trimmed id as written, so case matters here, unlike for the plain label "add
// body".
constexpr std::string_view kAddBodyIds[] = {"core.body.addButton", "core.button.click-add-body", "click-add-body"};
constexpr std::string_view kAddHeaderIds[] = {"core.headers.addButton", "core.button.click-add-header",
                                              "click-add-header"};
// Keep these in lower case: the id is lowercased before the comparison, so an entry with a capital
// letter would never match. The same holds for the send ids below.
constexpr std::string_view kSaveToCollectionIds[] = {
    "core.request.savetocollection", "core.request.savetocollectionbutton", "request.savetocollection",
    "requests.savetocollection",     "saverequesttocollection",             "saverequesttocollectionbutton",
    "save request to collection",    "save to collection"};
constexpr std::string_view kSendIds[] = {"core.request.send", "core.request.sendbutton", "request.send",
                                         "requests.send", "sendrequest"};
constexpr std::string_view kStarterModes[] = {"app", "game", "workflow", "device", "theme", "rest", "blank"};

// A missing payload and one that is not a map both give an empty map, so callers can look up
// members without testing first.
Json innerPayload(const Json& args) {
  const Json* payload = find(args, "payload");
  return payload && payload->is_object() ? *payload : Json::object();
}

// Key and value of a pending pair: the payload's key first, else the pending entry's.
std::pair<std::string, std::string> pendingPair(const Json& payload, const Json& pending) {
  // Key and value are taken from the same source. A payload with only the value "x" and a pending
  // entry k = "y" give k = "y", not k = "x".
  std::string key = trimmed(textFormOf(payload, "key"));
  if (!key.empty()) return {key, textFormOf(payload, "value")};
  return {trimmed(textFormOf(pending, "key")), textFormOf(pending, "value")};
}

// Numbering starts at 2: with "field" and "field2" taken, the result is "field3". The loop ends
// because a map holds finitely many names.
std::string firstFreeName(const Json& map, const std::string& base) {
  if (!has(map, base)) return base;
  for (int n = 2;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!has(map, candidate)) return candidate;
  }
}

Json addBody(const CommandContext& context, const Json& args) {
  WorkspaceStore& store = context.store;
  if (!store.activeRequest) return messageAction(kAddBodyTitle, kCreateRequestFirst);
  auto [key, value] = pendingPair(innerPayload(args), store.readPluginDataMap("pendingKeyValue"));
  RequestRecord& request = *store.activeRequest;
  Json body = Json::object();
  // The field is added to the decoded body only when that is a map; a blank body, one that does
  // not parse or one of another kind starts over as an empty map.
  if (!trimmed(request.body).empty()) {
    auto decoded = parseJson(request.body);
    if (decoded && decoded->is_object()) body = *decoded;
  }
  // A given key overwrites a field of the same name; without a key, an empty field is added under
  // a free name.
  if (!key.empty())
    body[key] = value;
  else
    body[firstFreeName(body, "field")] = "";
  // The body changes before listeners hear of the pending entry, so they never see the old body.
  request.body = dumpIndented(body);
  // The pending pair counts as used even when the key came from the payload, so it does not turn
  // up again in the next added field.
  if (!key.empty()) store.setPluginDataEntry("pendingKeyValue", nullptr);
  context.saving.scheduleSave();
  context.rebuilds.scheduleAppRebuild();
  // A null answer tells the caller that the work is done and there is no action to apply.
  return nullptr;
}

Json addHeader(const CommandContext& context, const Json& args) {
  WorkspaceStore& store = context.store;
  if (!store.activeRequest) return messageAction(kAddHeaderTitle, kCreateRequestFirst);
  // The header's own pending pair goes before the general one. Null counts as absent because a
  // used entry is set to null below.
  const Json* headerPending = find(store.pluginData, "pendingHeaderKeyValue");
  Json pending = headerPending && !headerPending->is_null() ? store.readPluginDataMap("pendingHeaderKeyValue")
                                                            : store.readPluginDataMap("pendingKeyValue");
  auto [key, value] = pendingPair(innerPayload(args), pending);
  logDebug(QStringLiteral("CORE HEADER ADD key=%1 value=%2")
               .arg(QString::fromStdString(key), QString::fromStdString(value)));
  RequestRecord& request = *store.activeRequest;
  // Headers that are not a map are replaced, since the members set below need one.
  if (!request.headers.is_object()) request.headers = Json::object();
  if (!key.empty()) {
    request.headers[key] = value;
    // Both entries are reset, whichever supplied the pair; otherwise the other one would fill the
    // next added header.
    store.setPluginDataEntry("pendingHeaderKeyValue", nullptr);
    store.setPluginDataEntry("pendingKeyValue", nullptr);
  } else {
    // Without a key nothing pending is reset; an empty header is added as "Header", then "Header2"
    // and so on.
    request.headers[firstFreeName(request.headers, "Header")] = "";
  }
  context.saving.scheduleSave();
  context.rebuilds.scheduleAppRebuild();
  return nullptr;
}

QCoro::Task<Json> send(CommandRouter router, Json args, int depth) {
  // Without a follow-up command the send is only scheduled and the answer comes at once. With one,
  // the send is awaited first, so that the follow-up runs after it.
  auto followUp = afterSendCommandOf(args);
  if (!followUp) {
    if (auto* live = router.liveContext()) live->sender.scheduleSend();
    co_return Json();
  }
  if (auto* live = router.liveContext()) co_await live->sender.sendActiveRequest();
  // Built after the send, from the store as it is then. If the host went away during the send,
  // `context()` throws and the follow-up does not run.
  Json followArgs = afterSendPayload(args, router.context().store);
  // One level deeper, so commands that keep naming follow-up sends run into the depth limit in
  // `route`.
  co_return co_await router.executeCommand(*followUp, std::move(followArgs), depth + 1);
}

QCoro::Task<Json> activateTheme(CommandRouter router) {
  // Returns a copy of the plugin's record and is called again after the refresh, which may have
  // brought the plugin in.
  auto findTheme = [&router]() -> std::optional<CommandPluginInfo> {
    for (const auto& plugin : router.context().plugins.installedPluginInfos())
      if (plugin.id == kThemePluginId) return plugin;
    return std::nullopt;
  };
  // One refresh is tried before giving up; if the plugin is still not found, the command fails.
  if (!findTheme()) {
    if (auto* live = router.liveContext()) co_await live->plugins.refreshCriticalPlugins();
  }
  auto theme = findTheme();
  if (!theme) throw AppException(std::string(kThemePluginNotInstalled));
  bool justEnabled = false;
  if (!theme->enabled) {
    co_await router.context().installs.togglePluginEnabled(theme->id);
    justEnabled = true;
  }
  WorkspaceStore& store = router.context().store;
  Json entry = store.readPluginDataMap(theme->id);
  // A theme plugin that was just switched on is shown whatever its entry said before.
  if (justEnabled) {
    entry["studioVisible"] = true;
  } else {
    const Json* visible = find(entry, "studioVisible");
    // A missing or non-boolean value counts as shown, so the first toggle hides: missing gives
    // false, true gives false, and false gives true.
    entry["studioVisible"] = visible && visible->is_boolean() && !visible->get<bool>();
  }
  const bool shown = entry["studioVisible"].get<bool>();
  // Stored before the rebuild, so the rebuild can already read the new visibility.
  store.setPluginDataEntry(theme->id, entry);
  if (auto* live = router.liveContext()) co_await live->rebuilds.rebuildAppDefinition();
  if (shown) co_return messageAction("Theme Studio shown", "The Theme Studio is open. The theme plugin remains active.");
  co_return messageAction("Theme Studio hidden", "The Theme Studio is hidden. Your active theme is unchanged.");
}

// The plugin that asks for an install: only the host's mark names it, and only an installed plugin.
std::optional<PluginAsker> installAskerOf(const CommandRouter& router, const Json& args) {
  if (const auto caller = callerPluginOf(args))
    for (const auto& plugin : router.context().plugins.installedPluginInfos())
      if (plugin.id == *caller) return PluginAsker{plugin.id, plugin.name.empty() ? plugin.id : plugin.name};
  return std::nullopt;
}

// The install's own arguments: the payload when it is a map (as a runCommand gives them), else the
// arguments themselves.
const Json& installArgumentsOf(const Json& args) {
  // The result refers into `args` and must not outlive it; callers that keep it across a wait need
  // `args` in their own frame.
  const Json* payload = find(args, "payload");
  return payload && payload->is_object() ? *payload : args;
}

QCoro::Task<Json> installFromSource(CommandRouter router, Json args) {
  std::string source = textFormOf(installArgumentsOf(args), "mainJs");
  // Blank source is answered with a message and nothing is installed. The trimming is for this
  // test only; the source is installed as given.
  if (trimmed(source).empty()) co_return messageAction("Load Plugin", kNoGeneratedSource);
  std::string id = co_await router.context().installs.installPluginSource(source, installAskerOf(router, args));
  // Fetched after the install and not before it, so a host that went away meanwhile leads to an
  // exception here.
  const CommandContext& context = router.context();
  context.store.pluginData["lastLoadedPluginId"] = id;
  context.saving.scheduleSave();
  Json loaded = messageAction("Plugin loaded", "The generated app was saved, enabled, and added to Installed Plugins.");
  // The message is taken out and put back last, which can affect only the order of the members.
  loaded.erase("message");
  loaded["pluginId"] = id;
  loaded["message"] = "The generated app was saved, enabled, and added to Installed Plugins.";
  co_return loaded;
}

Json busInspectorAction(const CommandContext& context) {
  Json snapshot = context.bus.buildBusState();
  // A bus state that is not a map becomes an empty one, so the time can be set as a member. The
  // snapshot is not written here: the answer is a `setPluginData` action for the caller.
  if (!snapshot.is_object()) snapshot = Json::object();
  snapshot["updatedAt"] = isoLocal(now());
  return Json{{"__action", "setPluginData"}, {"key", "pluginBusInspector"}, {"value", snapshot}};
}

QCoro::Task<Json> setColumns(CommandRouter router, Json args) {
  Json value = args.is_object() && args.contains("payload") ? args["payload"] : Json();
  // Two forms are accepted: a payload of 2 and a payload map with columns 2 both hand 2 to
  // `parseColumnCount`. A missing value arrives there as null.
  if (value.is_object()) value = value.contains("columns") ? value["columns"] : Json();
  Json layout = Json::object();
  layout["columns"] = parseColumnCount(value);
  router.context().store.setPluginDataEntry("workspaceLayout", std::move(layout));
  // The layout is stored first, then the app is rebuilt, then saved. A host that is gone skips the
  // rebuild, but the save after it throws.
  if (auto* live = router.liveContext()) co_await live->rebuilds.rebuildAppDefinition();
  co_await router.context().saving.saveNow();
  co_return Json();
}

QCoro::Task<Json> installSamples(CommandRouter router) {
  const PluginCatalog& catalog = router.context().plugins;
  std::vector<std::string> installed;
  for (const auto& plugin : catalog.installedPluginInfos()) installed.push_back(plugin.id);
  const auto builtIn = catalog.builtInIds();
  const bool allInstalled = std::all_of(builtIn.begin(), builtIn.end(), [&](const std::string& id) {
    return std::find(installed.begin(), installed.end(), id) != installed.end();
  });
  // `all_of` is true for an empty list, so a catalog without built-in plugins is excluded
  // explicitly.
  if (!builtIn.empty() && allInstalled)
    co_return messageAction("Sample plugins ready",
                            std::to_string(builtIn.size()) +
                                " sample plugins are installed. Existing enabled and disabled choices were preserved.");
  if (auto* live = router.liveContext()) co_await live->plugins.refreshCriticalPlugins();
  co_return messageAction("Install Sample Plugins", "Sample plugins were installed. Existing choices were preserved.");
}

Json namedAction(const char* name) {
  Json action = Json::object();
  action["__action"] = name;
  return action;
}

// Null stands for both a missing and a null argument; other values are handed on in their text
// form.
Json optionalText(const Json& args, const char* key) {
  const Json* value = find(args, key);
  return value && !value->is_null() ? Json(textForm(*value)) : Json();
}

// The exact built-in ids (case-sensitive); std::nullopt when the id is none of them.
QCoro::Task<std::optional<Json>> exactBuiltIn(CommandRouter router, std::string id, Json args) {
  static const std::string starterPrefix = "core.starterMode.";
  // "core.starterMode.game" applies the mode "game". An unlisted mode matches nothing below either
  // and ends as no built-in command.
  if (id.starts_with(starterPrefix) && among(id.substr(starterPrefix.size()), kStarterModes)) {
    co_await router.context().installs.applyStarterMode(id.substr(starterPrefix.size()));
    co_return Json();
  }
  if (id == "core.plugin.activateTheme") co_return co_await activateTheme(router);
  if (id == "core.plugin.scanDirectory")
    co_return co_await router.context().installs.scanDirectoryForPlugins(optionalText(args, "directoryPath"));
  if (id == kInstallFromPathCommandId) {
    // Refers into this coroutine's own `args`, which stays in its frame while the install is
    // awaited.
    const Json& from = installArgumentsOf(args);
    co_return co_await router.context().installs.installPluginFromPath(optionalText(from, "mainJs"),
                                                                       optionalText(from, "path"),
                                                                       installAskerOf(router, args));
  }
  if (id == "core.plugin.installFromSource") co_return co_await installFromSource(router, args);
  if (id == "core.pluginBus.inspect") co_return busInspectorAction(router.context());
  if (id == "core.pluginBus.clearTrace") {
    Json clear = Json::object();
    clear["__action"] = "pluginBus.clearTrace";
    // Awaited before the snapshot is built, so the returned inspector data shows the bus after the
    // clearing.
    co_await router.context().bus.applyBusAction(std::move(clear), std::nullopt);
    co_return busInspectorAction(router.context());
  }
  if (id == "core.request.new") {
    router.context().collections.addRequestToActiveCollection();
    co_return Json();
  }
  if (id == "core.plugin.upload") {
    co_await router.context().installs.installPluginFromPickedFiles();
    co_return Json();
  }
  if (id == "core.plugin.scanDirectoryPicker") co_return namedAction("scanDirectoryPicker");
  if (id == "core.collection.new") {
    router.context().collections.addDefaultCollection();
    co_return Json();
  }
  if (id == "core.layout.setColumns") co_return co_await setColumns(router, args);
  if (id == "core.save") {
    co_await router.context().saving.saveNow();
    co_return Json();
  }
  if (id == "core.plugin.installSample") co_return co_await installSamples(router);
  // The two empty results differ: a null Json means the command was handled without an answer,
  // while `std::nullopt` sends the id on to the plugin command path.
  co_return std::nullopt;
}

// Everything up to the plugin command path; std::nullopt when the id is no built-in command.
QCoro::Task<std::optional<Json>> builtInCommand(CommandRouter router, std::string id, Json args, int depth) {
  // Two forms of the id are used below: the trimmed one where case matters and the lowercased one
  // where it does not.
  const std::string t = trimmed(id);
  const std::string l = lower(t);

  if (auto name = runtimeUiActionForCommand(t)) {
    Json action = namedAction(name->c_str());
    const Json payload = innerPayload(args);
    // The payload's members are placed directly beside the action name, not under a "payload"
    // member.
    for (auto it = payload.begin(); it != payload.end(); ++it) action[it.key()] = it.value();
    co_return action;
  }
  // The bare id names no target to look for. Answering with null counts it as handled and keeps it
  // off the plugin command path.
  if (t == "triggerTarget" || t == "ui.triggerTarget") {
    logDebug(QStringLiteral("IGNORING BARE TRIGGER TARGET COMMAND"));
    co_return Json();
  }
  if (among(t, kAddBodyIds) || l == "add body")
    co_return addBody(router.context(), args);
  if (among(t, kAddHeaderIds) || l == "add header")
    co_return addHeader(router.context(), args);
  static const std::string queryPrefix = "core.ui.triggerTarget:";
  static const std::string shortQueryPrefix = "ui.triggerTarget:";
  // What follows the colon is the query: "core.ui.triggerTarget:Save" asks for "Save". The
  // untrimmed id is used, so spaces at the end of the query are kept.
  if (id.starts_with(queryPrefix))
    co_return co_await router.context().targets.queryUiTarget(id.substr(queryPrefix.size()));
  if (id.starts_with(shortQueryPrefix))
    co_return co_await router.context().targets.queryUiTarget(id.substr(shortQueryPrefix.size()));
  if (among(l, kSaveToCollectionIds))
    co_return namedAction("saveActiveRequestToCollection");
  if (among(l, kSendIds))
    co_return co_await send(router, args, depth);
  // Comes last, so the name lists and prefixes above win over an exact id.
  co_return co_await exactBuiltIn(router, t, args);
}

QCoro::Task<Json> route(CommandRouter router, std::string id, Json args, int depth) {
  if (!args.is_object()) args = Json::object();
  const std::string t = trimmed(id);
  // A depth equal to the limit still runs; only a greater one is refused. Both this and the origin
  // check come before the command has any effect.
  if (depth > kMaxCommandChainDepth) throw AppException(commandChainTooDeepSentence(t));
  checkCommandOrigin(router.origin(), t);
  logDebug(QStringLiteral("PLUGIN RUN COMMAND: ") + QString::fromStdString(t));
  try {
    // Only a missing feature turns into a message here; other exceptions go to the caller. The
    // plugin command path below lies outside the try, so its exceptions pass through unchanged.
    if (auto answer = co_await builtInCommand(router, id, args, depth)) co_return std::move(*answer);
  } catch (const FeatureUnavailable& unavailable) {
    co_return messageAction(kNotAvailableTitle, unavailable.sentence());
  }
  co_return co_await runPluginCommand(router, id, std::move(args), depth);
}

}  // namespace

Json messageAction(const std::string& title, const std::string& message) {
  return Json{{"__action", "showMessage"}, {"title", title}, {"message", message}};
}

// Whether a lifetime object was given is remembered apart from the pointer, because a null pointer
// alone could mean "never given" or "gone by now".
CommandRouter::CommandRouter(std::shared_ptr<const CommandContext> context, QObject* lifetime)
    : context_(std::move(context)), lifetime_(lifetime), guarded_(lifetime != nullptr) {}

// For work that cannot go on without the host. Don't keep the reference across a wait; ask again,
// so that a host that has gone is noticed.
const CommandContext& CommandRouter::context() const {
  if (const CommandContext* live = liveContext()) return *live;
  throw AppException(kPluginHostGone);
}

const CommandContext* CommandRouter::liveContext() const {
  // A router made without a lifetime object is not guarded and always hands out its context.
  if (guarded_ && !lifetime_) return nullptr;
  return context_.get();
}

QCoro::Task<Json> CommandRouter::executeCommand(std::string commandId, Json commandArgs, int depth) const {
  // `route` takes its own copy of the router, so the task does not depend on this object staying
  // alive.
  return route(*this, std::move(commandId), std::move(commandArgs), depth);
}

CommandRouter CommandRouter::withOrigin(ActionOrigin origin) const {
  // This router keeps its origin. Copies made from the returned one, such as those the built-in
  // commands hand on, carry the new origin, so follow-up commands are checked against it too.
  CommandRouter router = *this;
  router.origin_ = origin;
  return router;
}

}  // namespace korvane
